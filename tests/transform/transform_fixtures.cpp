// The transform tests' profiles, built field by field.
#include "transform_fixtures.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint16_t word(double v) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
}

Bytes table_of(std::size_t n, double gamma) {
  Bytes out;
  for (std::size_t k = 0; k < n; ++k) {
    append(out, be16(word(65535 * std::pow(static_cast<double>(k) / (n - 1), gamma))));
  }
  return out;
}

// The CLUT's entries over a grid of `grid` points, CIELAB as `encode` makes it 16-bit.
template <typename Encode> Bytes lab_clut(int grid, Encode encode) {
  Bytes out;
  for (int i = 0; i < grid; ++i) {
    for (int j = 0; j < grid; ++j) {
      for (int k = 0; k < grid; ++k) {
        double lab[3];
        fixture_lab(i / (grid - 1.0), j / (grid - 1.0), k / (grid - 1.0), lab);
        append(out, be16(word(encode(0, lab[0]))) + be16(word(encode(1, lab[1]))) +
                        be16(word(encode(2, lab[2]))));
      }
    }
  }
  return out;
}

void pad(Bytes &data) {
  while (data.size() % 4 != 0) {
    data.push_back(0);
  }
}

} // namespace

void fixture_lab(double r, double g, double b, double lab[3]) {
  lab[0] = 100 * (0.3 * r + 0.55 * g + 0.15 * b);
  lab[1] = 80 * (r - g) * (0.5 + 0.5 * b);
  lab[2] = 70 * (g - b) - 10 * r;
}

Bytes matrix_trc_profile() {
  ProfileLayout layout;
  layout.tags = {
      {sig4("desc"), text_description_type("Transform test matrix/TRC")},
      {sig4("wtpt"), xyz_type(0.9505, 1.0, 1.089)},
      {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), para_type(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})},
      {sig4("gTRC"), any_type(sig4("curv"), be32(1024) + table_of(1024, 2.2))},
      {sig4("bTRC"), curve_type(1, {0x01CD})}, // gamma 1.8 as u8Fixed8
  };
  return build_profile(layout);
}

Bytes grey_profile() {
  ProfileLayout layout;
  layout.header.colour_space = sig4("GRAY");
  layout.tags = {
      {sig4("desc"), text_description_type("Transform test grey")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("kTRC"), any_type(sig4("curv"), be32(256) + table_of(256, 2.2))},
  };
  return build_profile(layout);
}

Bytes mft2_profile() {
  constexpr int grid = 9;
  constexpr std::uint16_t entries = 256;
  Bytes body = Bytes{3, 3, grid, 0};
  for (int k = 0; k < 9; ++k) {
    append(body, s15f16(k % 4 == 0 ? 1.0 : 0.0));
  }
  append(body, be16(entries) + be16(entries));
  for (int c = 0; c < 3; ++c) {
    append(body, table_of(entries, 0.8 + 0.2 * c));
  }
  append(body, lab_clut(grid, [](int channel, double v) {
           return channel == 0 ? v / 100 * 65280 : (v + 128) * 256;
         }));
  for (int c = 0; c < 3; ++c) {
    append(body, table_of(entries, 1.0));
  }
  ProfileLayout layout;
  layout.header.device_class = sig4("prtr");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Transform test mft2")},
      {sig4("wtpt"), xyz_type(0.95, 1.0, 0.85)},
      {sig4("A2B0"), any_type(sig4("mft2"), body)},
  };
  return build_profile(layout);
}

Bytes mab_profile() {
  constexpr int grid = 7;
  Bytes data = be32(sig4("mAB ")) + be32(0) + Bytes{3, 3, 0, 0} + Bytes(20, 0);
  const auto put = [&](std::size_t field) {
    const Bytes offset = be32(static_cast<std::uint32_t>(data.size()));
    std::copy(offset.begin(), offset.end(), data.begin() + static_cast<std::ptrdiff_t>(field));
  };
  put(12); // B curves: gammas
  for (const std::uint16_t gamma : {0x0100, 0x0120, 0x00E0}) {
    append(data, curve_type(1, {gamma}));
    pad(data);
  }
  put(16); // matrix, mixing a little, with offsets
  for (const double m : {0.9, 0.05, 0.05, 0.02, 0.95, 0.03, 0.0, 0.1, 0.9, 0.01, -0.01, 0.02}) {
    append(data, s15f16(m));
  }
  put(20); // M curves: tables
  for (int c = 0; c < 3; ++c) {
    append(data, any_type(sig4("curv"), be32(64) + table_of(64, 0.9 + 0.1 * c)));
    pad(data);
  }
  put(24); // CLUT
  Bytes points(16, 0);
  points[0] = points[1] = points[2] = grid;
  append(data, points + Bytes{2, 0, 0, 0});
  append(data, lab_clut(grid, [](int channel, double v) {
           return channel == 0 ? v / 100 * 65535 : (v + 128) * 257;
         }));
  pad(data);
  put(28); // A curves: para
  append(data, para_type(0, {2.2}));
  pad(data);
  append(data, para_type(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}));
  pad(data);
  append(data, para_type(1, {1.8, 1.1, -0.05}));
  pad(data);
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x30;
  layout.header.device_class = sig4("scnr");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Transform test mAB")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("A2B0"), data},
  };
  return build_profile(layout);
}
