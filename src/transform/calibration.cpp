// The video card gamma decoded: a table's entries or a formula's curve, each channel sampled
// as the record samples curves, and the white at the calibration's full drive.
#include "transform/calibration.h"

#include "colour/colour.h"
#include "decode/signature.h"
#include "record/power.h"
#include "record/tag_data.h"
#include "transform/transform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <variant>

namespace {

const VcgtData *vcgt_of(const ProfileRecord &record) {
  for (std::uint32_t k = 0; k < record.tags.size(); ++k) {
    if (record.tags[k].signature == sig4("vcgt")) {
      const TagData *data = typed_of(record, k);
      return data ? std::get_if<VcgtData>(&data->value) : nullptr;
    }
  }
  return nullptr;
}

// The output of channel c at `in` (0..1) of a formula: min + (max - min) in^gamma.
double formula_at(const VcgtData &vcgt, std::size_t c, double in) {
  const double gamma = vcgt.formula[3 * c];
  const double low = vcgt.formula[3 * c + 1];
  const double high = vcgt.formula[3 * c + 2];
  return low + (high - low) * portable_pow(in, gamma);
}

} // namespace

CalibrationRecord calibration(const ProfileRecord &record, const Extent &profile) {
  CalibrationRecord out;
  const VcgtData *vcgt = vcgt_of(record);
  if (!vcgt) {
    return out;
  }
  std::array<double, 3> full{};
  if (vcgt->form == 0) {
    const std::uint32_t entries = vcgt->entries;
    const double scale = vcgt->entry_size == 1 ? 1.0 / 255 : 1.0 / 65535;
    if (vcgt->channels != 3 || entries < 2 || (vcgt->entry_size != 1 && vcgt->entry_size != 2) ||
        vcgt->table.count < std::uint64_t{3} * entries) {
      return out;
    }
    const std::uint32_t shown = std::min<std::uint32_t>(entries, record_curve_points);
    for (std::size_t c = 0; c < 3; ++c) {
      std::vector<std::array<double, 2>> &points = out.channels[c];
      points.reserve(shown);
      for (std::uint32_t p = 0; p < shown; ++p) {
        // Every entry where they are few, else evenly spaced ones, the last always.
        const std::uint64_t k = std::uint64_t{p} * (entries - 1) / (shown - 1);
        const Field<std::uint64_t> value = entry_at(profile, vcgt->table, c * entries + k);
        if (!value) {
          return {};
        }
        points.push_back(
            {static_cast<double>(k) / (entries - 1), static_cast<double>(*value) * scale});
      }
      full[c] = points.back()[1];
    }
  } else if (vcgt->form == 1) {
    for (std::size_t c = 0; c < 3; ++c) {
      std::vector<std::array<double, 2>> &points = out.channels[c];
      points.reserve(record_curve_points);
      for (std::uint32_t p = 0; p < record_curve_points; ++p) {
        const double in = static_cast<double>(p) / (record_curve_points - 1);
        points.push_back({in, formula_at(*vcgt, c, in)});
      }
      full[c] = points.back()[1];
    }
  } else {
    return out;
  }
  out.present = true;
  out.table = vcgt->form == 0;
  // The display's white at the calibration's full drive: through the matrix/TRC to XYZ (D50
  // adapted), and back through chad's inverse to the display's own terms where there is one.
  TransformRequest request;
  request.pcs = PcsForm::Xyz;
  const TransformBuild built = build_transform(record, profile, request);
  if (built.error.empty() && built.tag == sig4("rXYZ")) {
    Colour drive{};
    std::copy(full.begin(), full.end(), drive.begin());
    const Colour xyz = run_transform(built.transform, drive);
    Xyz white{xyz[0], xyz[1], xyz[2]};
    if (record.chad_inverse) {
      white = apply_matrix(*record.chad_inverse, white);
    }
    out.white = white;
  }
  return out;
}
