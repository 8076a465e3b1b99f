// The gamut's boundary as the views draw it: on a matrix/TRC profile against the matrix's
// exact solid (the outline's corners are the primaries, the slices and the surface lie on the
// unit cube's image), on LUT and CMYK profiles, for a grey one (none) and hostile values
// (finite and bounded).
#include "transform/gamut_boundary.h"

#include "../support/json.h"
#include "colour/colour.h"
#include "loaded_profile.h"
#include "profile_builder.h"
#include "record/record_json.h"
#include "transform/gamut_solid.h"
#include "transform/transform.h"
#include "transform_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// sRGB's primaries adapted to D50, TRCs of gamma `gamma` (a curv of one entry).
Bytes matrix_profile(double red_x = 0.4361, double gamma = 2.2) {
  const auto trc = curve_type(1, {static_cast<std::uint16_t>(std::lround(gamma * 256))});
  ProfileLayout layout;
  layout.tags = {
      {sig4("desc"), text_description_type("Boundary test matrix/TRC")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rXYZ"), xyz_type(red_x, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), trc},
      {sig4("gTRC"), trc},
      {sig4("bTRC"), trc},
  };
  return build_profile(layout);
}

// The linear RGB of a CIELAB colour through the inverse of the primaries' matrix.
std::array<double, 3> linear_rgb(const Primaries &p, const std::array<double, 3> &lab) {
  const Matrix3 m{p.red->X,  p.green->X, p.blue->X,  p.red->Y, p.green->Y,
                  p.blue->Y, p.red->Z,   p.green->Z, p.blue->Z};
  const std::optional<Matrix3> inverse = invert(m);
  EXPECT_TRUE(inverse);
  const std::array<double, 3> xyz = xyz_from_lab(lab);
  std::array<double, 3> rgb{};
  for (std::size_t r = 0; r < 3; ++r) {
    rgb[r] = (*inverse)[3 * r] * xyz[0] + (*inverse)[3 * r + 1] * xyz[1] +
             (*inverse)[3 * r + 2] * xyz[2];
  }
  return rgb;
}

// How far a linear RGB value lies from the unit cube's surface: 0 on it.
double off_the_cube(const std::array<double, 3> &rgb) {
  const double outside =
      std::max({0.0, -rgb[0], -rgb[1], -rgb[2], rgb[0] - 1, rgb[1] - 1, rgb[2] - 1});
  const double inside = std::min({rgb[0], rgb[1], rgb[2], 1 - rgb[0], 1 - rgb[1], 1 - rgb[2]});
  return std::max(outside, inside);
}

double cross(const std::array<double, 2> &o, const std::array<double, 2> &a,
             const std::array<double, 2> &b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

TEST(GamutBoundary, MatrixOutlineIsThePrimariesTriangle) {
  const Loaded loaded = load(matrix_profile());
  ASSERT_TRUE(loaded.record.gamut.boundary);
  const std::vector<std::array<double, 2>> &outline = loaded.record.gamut.boundary->outline;
  ASSERT_GE(outline.size(), 3U);
  ASSERT_LE(outline.size(), outline_angles);
  const Primaries &p = loaded.record.primaries.stored;
  std::vector<std::array<double, 2>> corners;
  for (const std::optional<Xyz> *primary : {&p.red, &p.green, &p.blue}) {
    const Chromaticity xy = *chromaticity_of(**primary);
    corners.push_back({xy.x, xy.y});
    double nearest = 1;
    for (const auto &point : outline) {
      nearest = std::min(nearest, std::hypot(point[0] - xy.x, point[1] - xy.y));
    }
    EXPECT_LT(nearest, 1e-3) << xy.x << " " << xy.y;
  }
  // Counter-clockwise, each point on the triangle's edges or inside them.
  double area = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    area += cross({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
    for (std::size_t e = 0; e < 3; ++e) {
      const auto &a = corners[e];
      const auto &b = corners[(e + 1) % 3];
      EXPECT_GE(cross(a, b, outline[i]) / std::hypot(b[0] - a[0], b[1] - a[1]), -1e-4);
    }
  }
  EXPECT_GT(area, 0);
}

// Each slice's points and each point of the surface lie on the image of the unit cube: in
// linear RGB, on the cube's surface within what the 8-step faces' triangles allow. The
// poles are black and white, straight below and above the centre.
TEST(GamutBoundary, MatrixSlicesAndSurfaceLieOnTheCube) {
  const Loaded loaded = load(matrix_profile());
  ASSERT_TRUE(loaded.record.gamut.boundary);
  const GamutBoundary &boundary = *loaded.record.gamut.boundary;
  const Primaries &p = loaded.record.primaries.stored;
  for (const GamutSlice &slice : boundary.slices) {
    SCOPED_TRACE(slice.l);
    ASSERT_EQ(slice.points.size(), slice_hues);
    double worst = 0;
    for (std::size_t k = 0; k < slice.points.size(); ++k) {
      const auto &[a, b] = slice.points[k];
      worst = std::max(worst, off_the_cube(linear_rgb(p, {slice.l, a, b})));
      // By hue angle, 4 degrees apart.
      const double hue = std::atan2(b, a) * 180 / 3.14159265358979323846;
      EXPECT_NEAR(std::remainder(hue - 4.0 * static_cast<double>(k), 360), 0, 0.05) << k;
    }
    EXPECT_LT(worst, 0.005);
  }
  ASSERT_EQ(boundary.rows, boundary_rows);
  ASSERT_EQ(boundary.columns, boundary_columns);
  ASSERT_EQ(boundary.surface.size(), boundary_rays);
  for (std::size_t j = 0; j < boundary.columns; ++j) {
    const auto &bottom = boundary.surface[j];
    const auto &top = boundary.surface[(boundary.rows - 1) * boundary.columns + j];
    EXPECT_NEAR(bottom[0], 0, 0.01);
    EXPECT_NEAR(std::hypot(bottom[1], bottom[2]), 0, 0.01);
    EXPECT_NEAR(top[0], 100, 0.01);
    EXPECT_NEAR(std::hypot(top[1], top[2]), 0, 0.01);
  }
  double worst = 0;
  for (const auto &point : boundary.surface) {
    worst = std::max(worst, off_the_cube(linear_rgb(p, point)));
  }
  EXPECT_LT(worst, 0.006);
}

// The L* 50 cut against the matrix's exact one: at every tenth ray, the chroma where the ray
// leaves the cube's image, by bisection through the matrix's inverse.
TEST(GamutBoundary, SliceAtFiftyMeetsTheMatrixExactly) {
  const Loaded loaded = load(matrix_profile());
  ASSERT_TRUE(loaded.record.gamut.boundary);
  const GamutSlice &slice = loaded.record.gamut.boundary->slices[1];
  ASSERT_EQ(slice.l, 50);
  const Primaries &p = loaded.record.primaries.stored;
  for (std::size_t k = 0; k < slice.points.size(); k += 9) {
    const double angle = 4.0 * static_cast<double>(k) * 3.14159265358979323846 / 180;
    double low = 0;
    double high = 400;
    for (int i = 0; i < 60; ++i) {
      const double mid = (low + high) / 2;
      const std::array<double, 3> rgb =
          linear_rgb(p, {50, mid * std::cos(angle), mid * std::sin(angle)});
      const bool inside =
          std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= 0 && v <= 1; });
      (inside ? low : high) = mid;
    }
    EXPECT_NEAR(std::hypot(slice.points[k][0], slice.points[k][1]), low, 0.3) << k;
  }
}

TEST(GamutBoundary, GreyHasNone) {
  const Loaded loaded = load(grey_profile());
  ASSERT_TRUE(loaded.record.gamut.line);
  EXPECT_FALSE(loaded.record.gamut.boundary);
  std::string out;
  write_record_json(loaded.record, "grey.icc", out);
  EXPECT_NE(out.find(R"("shape":"line")"), std::string::npos);
  EXPECT_NE(out.find(R"("boundary":null)"), std::string::npos);
}

// Only the views pay for it: a record made without them has the gamut, not its boundary.
TEST(GamutBoundary, OnlyForTheViews) {
  const Bytes bytes = matrix_profile();
  for (const Bytes &profile : {bytes, mft2_profile()}) {
    const Loaded loaded = load(profile);
    RecordNeeds needs;
    needs.views = false;
    const ProfileRecord record =
        read_record(loaded.image, loaded.record.declared_size, profile.size(), {}, needs);
    EXPECT_TRUE(record.gamut.computed);
    EXPECT_FALSE(record.gamut.boundary);
    EXPECT_TRUE(loaded.record.gamut.boundary);
  }
}

// A CMYK mft2 of a 2-point grid: each ink takes a share of L*, and C and Y pull a* and b*.
Bytes cmyk_profile() {
  Bytes body = Bytes{4, 3, 2, 0};
  for (int k = 0; k < 9; ++k) {
    append(body, s15f16(k % 4 == 0 ? 1.0 : 0.0));
  }
  append(body, be16(2) + be16(2));
  for (int c = 0; c < 4; ++c) {
    append(body, be16(0) + be16(65535));
  }
  for (int i = 0; i < 16; ++i) {
    const double c = i >> 3 & 1, m = i >> 2 & 1, y = i >> 1 & 1, k = i & 1;
    const double l = 100 * (1 - 0.3 * c) * (1 - 0.4 * m) * (1 - 0.1 * y) * (1 - 0.8 * k);
    const double a = (-40 * c + 60 * m) * (1 - 0.8 * k);
    const double b = (-30 * c - 10 * m + 80 * y) * (1 - 0.8 * k);
    const auto word = [](double v) {
      return be16(static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))));
    };
    append(body, word(l / 100 * 65280) + word((a + 128) * 256) + word((b + 128) * 256));
  }
  for (int c = 0; c < 3; ++c) {
    append(body, be16(0) + be16(65535));
  }
  ProfileLayout layout;
  layout.header.device_class = sig4("prtr");
  layout.header.colour_space = sig4("CMYK");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Boundary test CMYK")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("A2B0"), any_type(sig4("mft2"), body)},
  };
  return build_profile(layout);
}

// Through LUTs: the boundary converges as the faces' grids halve (each ray's meeting with the
// surface and each slice's, a grid point against its own at twice the resolution); the CMYK
// fixture's paper is neutral, so the lightest pole is its white, and the darkest pole sits
// at about the darkest colour's L*.
TEST(GamutBoundary, LutsAndInksConverge) {
  const struct {
    const char *name;
    Bytes bytes;
  } cases[] = {{"mft2", mft2_profile()}, {"mab", mab_profile()}, {"cmyk", cmyk_profile()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = load(c.bytes);
    const GamutRecord &gamut = loaded.record.gamut;
    ASSERT_TRUE(gamut.computed);
    ASSERT_TRUE(gamut.boundary);
    SolidResolution finer;
    finer.rgb_steps *= 2;
    finer.cmyk_steps *= 2;
    finer.boundary_steps *= 2;
    finer.boundary = true;
    const GamutRecord fine = solid_gamut(loaded.record, loaded.extent, finer);
    ASSERT_TRUE(fine.boundary);
    const GamutBoundary &coarse = *gamut.boundary;
    ASSERT_EQ(coarse.surface.size(), boundary_rays);
    ASSERT_EQ(fine.boundary->surface.size(), coarse.surface.size());
    double worst = 0;
    for (std::size_t k = 0; k < coarse.surface.size(); ++k) {
      const auto &p = coarse.surface[k];
      const auto &q = fine.boundary->surface[k];
      worst = std::max(worst, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
    EXPECT_LT(worst, 1);
    for (std::size_t level = 0; level < 3; ++level) {
      const auto &p = coarse.slices[level].points;
      const auto &q = fine.boundary->slices[level].points;
      ASSERT_EQ(p.size(), slice_hues);
      ASSERT_EQ(q.size(), slice_hues);
      double farthest = 0;
      for (std::size_t k = 0; k < p.size(); ++k) {
        farthest = std::max(farthest, std::hypot(p[k][0] - q[k][0], p[k][1] - q[k][1]));
      }
      EXPECT_LT(farthest, 0.5) << slice_levels[level];
    }
    EXPECT_GE(coarse.outline.size(), 3U);
  }
  const Loaded cmyk = load(cmyk_profile());
  const GamutBoundary &boundary = *cmyk.record.gamut.boundary;
  EXPECT_NEAR(boundary.surface.back()[0], 100, 0.01);
  EXPECT_NEAR(std::hypot(boundary.surface.back()[1], boundary.surface.back()[2]), 0, 0.01);
  EXPECT_NEAR(boundary.surface.front()[0], (*cmyk.record.gamut.darkest)[0], 3);
}

// The references' cubes as the page draws them: sRGB's cut at L* 50 on its own cube.
TEST(GamutBoundary, References) {
  for (const Reference which :
       {Reference::Srgb, Reference::AdobeRgb, Reference::DisplayP3, Reference::Rec2020}) {
    const std::optional<GamutBoundary> boundary = reference_boundary(which);
    ASSERT_TRUE(boundary);
    EXPECT_TRUE(boundary->outline.empty());
    EXPECT_EQ(boundary->slices[1].points.size(), slice_hues);
    EXPECT_NEAR(boundary->surface.front()[0], 0, 0.01);
    EXPECT_NEAR(boundary->surface.back()[0], 100, 0.01);
    const RgbPrimaries p = *reference_primaries(which, d50_pcs);
    const Primaries as_stored{p.red, p.green, p.blue};
    double worst = 0;
    for (const auto &[a, b] : boundary->slices[1].points) {
      worst = std::max(worst, off_the_cube(linear_rgb(as_stored, {50, a, b})));
    }
    EXPECT_LT(worst, 0.01);
  }
}

bool bounded(const GamutBoundary &boundary) {
  bool ok = boundary.outline.size() <= outline_angles;
  for (const auto &p : boundary.outline) {
    ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]) && std::abs(p[0]) <= 10 &&
         std::abs(p[1]) <= 10;
  }
  for (const GamutSlice &slice : boundary.slices) {
    ok = ok && slice.points.size() <= slice_hues;
    for (const auto &p : slice.points) {
      ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]) && std::abs(p[0]) <= 1000 &&
           std::abs(p[1]) <= 1000;
    }
  }
  ok = ok && boundary.surface.size() == std::size_t{boundary.rows} * boundary.columns;
  for (const auto &p : boundary.surface) {
    ok = ok && p[0] >= -100 && p[0] <= 200 && std::abs(p[1]) <= 1000 && std::abs(p[2]) <= 1000;
  }
  return ok;
}

// Hostile values: colorants at the format's largest, and samples that are no number or
// infinite (left out), give a boundary of finite values in the clamped ranges.
TEST(GamutBoundary, HostileValuesStayBounded) {
  const Loaded huge = load(matrix_profile(32767.99));
  ASSERT_TRUE(huge.record.gamut.boundary);
  EXPECT_TRUE(bounded(*huge.record.gamut.boundary));
  std::string out;
  write_record_json(huge.record, "huge.icc", out);
  EXPECT_TRUE(parse_json(out));
  EXPECT_EQ(out.find("\"boundary\":null"), std::string::npos);

  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  BoundaryBins bins;
  const std::array<double, 3> samples[] = {{nan, 0, 0},   {50, inf, 0},
                                           {50, 0, -inf}, {1e300, 1e300, -1e300},
                                           {-1e9, 3, 4},  {60, 1e308, 2}};
  for (const auto &a : samples) {
    add_boundary_point(bins, boundary_sample(a));
    for (const auto &b : samples) {
      for (const std::array<double, 3> c : {std::array<double, 3>{50, 0, 0}, {0, 1e200, -1e200}}) {
        add_boundary_triangle(bins, boundary_sample(a), boundary_sample(b), boundary_sample(c));
      }
    }
  }
  const std::optional<GamutBoundary> boundary = boundary_of(bins, true);
  ASSERT_TRUE(boundary);
  EXPECT_TRUE(bounded(*boundary));
  // Nothing at all: no boundary.
  BoundaryBins none;
  add_boundary_point(none, boundary_sample({nan, nan, nan}));
  EXPECT_FALSE(boundary_of(none, true));
}

} // namespace
