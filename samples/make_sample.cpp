// Writes velunor-srgb.icc: a version 2 display profile with the sRGB colorants, white point
// and tone curves, so the project has a realistic profile whose every byte is explained.
#include "../tests/support/profile_builder.h"

#include <cmath>
#include <cstdio>

namespace {

// The sRGB tone curve sampled at 1024 points, as 16-bit values.
std::vector<std::uint16_t> srgb_curve() {
  std::vector<std::uint16_t> entries;
  for (int i = 0; i < 1024; ++i) {
    const double v = i / 1023.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    entries.push_back(static_cast<std::uint16_t>(std::lround(linear * 65535)));
  }
  return entries;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample OUTPUT.icc\n", stderr);
    return 1;
  }
  ProfileLayout layout;
  layout.header.cmm = 0;
  layout.header.version_major = 0x02;
  layout.header.version_minor = 0x10;
  layout.header.device_class = sig4("mntr");
  layout.header.colour_space = sig4("RGB ");
  layout.header.connection_space = sig4("XYZ ");
  layout.header.year = 2026;
  layout.header.month = 12;
  layout.header.day = 22;
  layout.header.hours = 12;
  layout.header.minutes = 0;
  layout.header.seconds = 0;
  layout.header.platform = 0;
  layout.header.manufacturer = 0;
  layout.header.model = 0;
  layout.header.intent = 0; // perceptual
  layout.header.creator = sig4("VELU");
  // D50, the connection space's illuminant, in the header and as the media white point.
  layout.tags = {
      {sig4("desc"), text_description_type("Velunor sRGB display profile")},
      {sig4("cprt"), text_type("No copyright: use freely.")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      // The sRGB primaries adapted to D50 (Bradford), as the ICC's sRGB profiles hold them.
      {sig4("rXYZ"), xyz_type(0.4360747, 0.2225045, 0.0139322)},
      {sig4("gXYZ"), xyz_type(0.3850649, 0.7168786, 0.0971045)},
      {sig4("bXYZ"), xyz_type(0.1430804, 0.0606169, 0.7141733)},
      {sig4("rTRC"), curve_type(1024, srgb_curve())},
      {sig4("gTRC"), {}, 6}, // the three channels share one curve
      {sig4("bTRC"), {}, 6},
  };
  return write_bytes(argv[1], build_profile(layout)) ? 0 : 1;
}
