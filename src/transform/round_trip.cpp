// The round trip of a device profile's relative colorimetric transforms over a device grid,
// and its CIEDE2000 figures.
#include "transform/round_trip.h"

#include "colour/colour.h"
#include "decode/signature.h"
#include "transform/transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

std::array<double, 3> lab_of(const Transform &forward, const Colour &device) {
  const Colour out = run_transform(forward, device);
  return {out[0], out[1], out[2]};
}

} // namespace

RoundTripRecord round_trip(const ProfileRecord &record, const DeviceTransforms &transforms) {
  RoundTripRecord trip;
  if (!record.header) {
    return trip;
  }
  const TransformBuild &forward = transforms.forward;
  const TransformBuild &inverse = transforms.inverse;
  // Matrix/TRC and grey invert exactly: only LUTs have a round trip worth its time.
  const auto lut = [](std::uint32_t tag) { return tag != sig4("rXYZ") && tag != sig4("kTRC"); };
  if (!forward.error.empty() || !inverse.error.empty() || !lut(forward.tag) || !lut(inverse.tag) ||
      forward.device_in_coded || inverse.device_out_coded ||
      forward.transform.inputs != inverse.transform.outputs) {
    return trip;
  }
  const std::uint8_t channels = forward.transform.inputs;
  if (channels < 1 || channels > 4) {
    return trip;
  }
  const std::uint32_t steps = channels == 4 ? 6 : 9;
  std::uint32_t points = 1;
  for (std::uint8_t c = 0; c < channels; ++c) {
    points *= steps;
  }
  std::vector<double> differences;
  differences.reserve(points);
  double sum = 0;
  for (std::uint32_t n = 0; n < points; ++n) {
    Colour device{};
    std::uint32_t rest = n;
    for (std::uint8_t c = channels; c-- > 0;) {
      device[c] = static_cast<double>(rest % steps) / (steps - 1);
      rest /= steps;
    }
    const std::array<double, 3> first = lab_of(forward.transform, device);
    Colour pcs{};
    std::copy(first.begin(), first.end(), pcs.begin());
    const std::array<double, 3> last =
        lab_of(forward.transform, run_transform(inverse.transform, pcs));
    // A difference that is no number counts as the worst (and is written as null).
    const double found = ciede2000(first, last);
    const double d = std::isnan(found) ? std::numeric_limits<double>::infinity() : found;
    if (differences.empty() || d > trip.max) {
      trip.max = d;
      trip.worst = {};
      std::copy(device.begin(), device.begin() + channels, trip.worst.begin());
    }
    differences.push_back(d);
    sum += d;
  }
  trip.computed = true;
  trip.forward = forward.tag;
  trip.inverse = inverse.tag;
  trip.channels = channels;
  trip.points = points;
  trip.mean = sum / points;
  // The 95th percentile by nearest rank: the smallest value at or above 95 % of them.
  std::sort(differences.begin(), differences.end());
  trip.p95 = differences[(95 * static_cast<std::size_t>(points) + 99) / 100 - 1];
  return trip;
}
