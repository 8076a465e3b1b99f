// The gamut's figures of bench/transforms.py: the record's volume, solid_gamut's at its default
// resolution and at double, its time (median of 5), and for three channels the exact surface volume
// (the cube's surface through the transform at a fine grid, by the divergence theorem).
//   gamut_figures FILE...   (a line of tab-separated fields for each)
//   gamut_figures --fixtures FOLDER   (writes the tests' LUT profiles, mft2.icc and mab.icc,
//                                      and cmyk_mab.icc, whose transform only is of use)
#include "../tests/transform/transform_fixtures.h"
#include "driver/check.h"
#include "driver/platform.h"
#include "record/record.h"
#include "transform/gamut_solid.h"
#include "transform/transform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;

// The volume the image of the unit cube's surface encloses, `steps` squares a side of each
// face, two triangles a square, each with the origin a tetrahedron.
double surface_volume(const Transform &transform, std::uint32_t steps) {
  const std::size_t side = steps + 1;
  std::vector<Point> grid(side * side);
  double volume = 0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::size_t u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    for (const double level : {0.0, 1.0}) {
      for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
          Colour in{};
          in[axis] = level;
          in[u] = static_cast<double>(i) / steps;
          in[v] = static_cast<double>(j) / steps;
          const Colour out = run_transform(transform, in);
          grid[i * side + j] = {out[0], out[1], out[2]};
        }
      }
      // Outward: e_u x e_v is +e_axis for axes 0 and 2, -e_axis for axis 1.
      const double sign = (level == 1 ? 1 : -1) * (axis == 1 ? -1 : 1);
      double face = 0;
      const auto tetra = [](const Point &a, const Point &b, const Point &c) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
      };
      for (std::size_t i = 0; i < steps; ++i) {
        for (std::size_t j = 0; j < steps; ++j) {
          const Point &p00 = grid[i * side + j], &p10 = grid[(i + 1) * side + j];
          const Point &p01 = grid[i * side + j + 1], &p11 = grid[(i + 1) * side + j + 1];
          face += tetra(p00, p10, p11) + tetra(p00, p11, p01);
        }
      }
      volume += sign * face / 6;
    }
  }
  return std::fabs(volume);
}

std::string signature_text(std::uint32_t sig) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(sig >> shift & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

void figures_of(const char *path) {
  std::FILE *in = open_profile(path);
  LoadedFile file;
  if (!in || load_file(in, file) != LoadFailure::None) {
    if (in) {
      std::fclose(in);
    }
    std::printf("%s\tunreadable\n", path);
    return;
  }
  std::fclose(in);
  const ProfileRecord record = read_record(file.image, file.declared_size, file.file_size, {});
  const std::uint64_t limit =
      std::min<std::uint64_t>({file.image.size, file.declared_size, file.file_size});
  const Extent profile{&file.image, file.declared_size, limit};
  const SolidResolution normal;
  SolidResolution fine = normal;
  fine.rgb_steps *= 2;
  fine.cmyk_steps *= 2;
  fine.reference_steps *= 2;
  fine.column_step /= 2;
  // The median of five runs' times.
  std::array<double, 5> times{};
  GamutRecord gamut;
  for (double &ms : times) {
    const auto start = std::chrono::steady_clock::now();
    gamut = solid_gamut(record, profile, normal);
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(times.begin(), times.end());
  const double ms = times[times.size() / 2];
  if (!gamut.computed || gamut.line) {
    std::printf("%s\t%s\n", path, gamut.computed ? "line" : "none");
    return;
  }
  const GamutRecord doubled = solid_gamut(record, profile, fine);
  TransformRequest request; // relative colorimetric to CIELAB, as solid_gamut takes it
  const TransformBuild built = build_transform(record, profile, request);
  const std::uint8_t channels = built.transform.inputs;
  double exact = 0, coarser = 0;
  if (channels == 3) {
    coarser = surface_volume(built.transform, 256);
    exact = surface_volume(built.transform, 512);
  }
  std::printf("%s\t%s\t%u\t%.1f\t%.1f\t%.1f\t%.3f\t%.1f\t%.1f\t%s\n", path,
              signature_text(gamut.source).c_str(), channels, record.gamut.volume, gamut.volume,
              doubled.volume, ms, exact, coarser, record.gamut.imaginary ? "imaginary" : "real");
}

// A CMYK output profile whose A2B0 is an mAB of every kind of step a CMYK one has: A curves
// (tables of 256), a 9-point CLUT (every entry 0) and B curves; for the cost of a lookup.
Bytes cmyk_mab_profile() {
  std::vector<std::uint16_t> table(256);
  for (std::size_t k = 0; k < table.size(); ++k) {
    table[k] = static_cast<std::uint16_t>(std::lround(65535 * std::pow(k / 255.0, 1.8)));
  }
  LutSets sets;
  sets.a.assign(4, curve_type(256, table));
  sets.b.assign(3, curve_type(0));
  sets.grid = {9, 9, 9, 9};
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x30;
  layout.header.device_class = sig4("prtr");
  layout.header.colour_space = sig4("CMYK");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("CMYK mAB")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("A2B0"), lut_ab_sets_type(sig4("mAB "), 4, 3, sets)},
  };
  return build_profile(layout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--fixtures") {
    const std::string folder = argv[2];
    return write_bytes(folder + "/mft2.icc", mft2_profile()) &&
                   write_bytes(folder + "/mab.icc", mab_profile()) &&
                   write_bytes(folder + "/cmyk_mab.icc", cmyk_mab_profile())
               ? 0
               : 1;
  }
  std::printf(
      "file\tsource\tchannels\trecord\tvolume\tvolume_doubled\tms\tsurface_512\tsurface_256\t"
      "imaginary\n");
  for (int k = 1; k < argc; ++k) {
    figures_of(argv[k]);
  }
  return 0;
}
