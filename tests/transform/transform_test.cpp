// The transform engine on small profiles: curves and their inverses, matrix/TRC and grey
// round trips, LUTs with every element, the tag each intent takes, absolute colorimetric.
#include "transform/transform.h"

#include "loaded_profile.h"
#include "profile_builder.h"
#include "transform_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

TransformBuild build(const Loaded &loaded, TransformRequest request = {}) {
  return build_transform(loaded.record, loaded.extent, request);
}

Colour colour(std::initializer_list<double> values) {
  Colour c{};
  std::copy(values.begin(), values.end(), c.begin());
  return c;
}

void expect_near3(const Colour &got, const std::array<double, 3> &want, double tolerance) {
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(got[k], want[k], tolerance) << "channel " << k;
  }
}

TEST(Transform, CubeRootAgreesWithTheLibrary) {
  for (const double x : {8.0, 27.0, 1.0, 0.001, 0.5, 3.0, 1e-300, 1e300, 0.008856, 123456.789}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(portable_cbrt(x), std::cbrt(x), 4e-16 * std::cbrt(x));
  }
  EXPECT_EQ(portable_cbrt(8.0), 2.0);
  EXPECT_EQ(portable_cbrt(-27.0), -3.0);
  EXPECT_EQ(portable_cbrt(0.0), 0.0);
}

TEST(Transform, LabOfTheWhiteAndBack) {
  const std::array<double, 3> white = lab_from_xyz(pcs_white);
  EXPECT_NEAR(white[0], 100, 1e-12);
  EXPECT_NEAR(white[1], 0, 1e-12);
  EXPECT_NEAR(white[2], 0, 1e-12);
  for (const std::array<double, 3> xyz :
       {std::array<double, 3>{0.2, 0.3, 0.1}, std::array<double, 3>{0.001, 0.002, 0.003},
        std::array<double, 3>{0.9, 0.5, 0.7}}) {
    const std::array<double, 3> back = xyz_from_lab(lab_from_xyz(xyz));
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(back[k], xyz[k], 1e-12);
    }
  }
}

TEST(Transform, ParaInverseOfEveryType) {
  struct Case {
    std::uint16_t type;
    std::array<double, 7> params;
  } cases[] = {
      {0, {2.2}},
      {1, {1.8, 1.1, -0.05}},
      {2, {2.0, 0.9, 0.05, 0.1}},
      {3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
      {4, {2.4, 0.9, 0.1, 0.5, 0.08, 0.02, 0.01}},
      {3, {2.4, 0, 0, 0, 0.5}}, // a = 0: bisection
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Curve curve;
    curve.shape = CurveShape::Para;
    curve.para_type = c.type;
    curve.params = c.params;
    const Curve inverse = invert_curve(curve);
    for (double x = 0.1; x <= 1.0; x += 0.05) {
      const double y = eval_curve(curve, x);
      EXPECT_NEAR(eval_curve(curve, eval_curve(inverse, y)), y, 1e-9) << x;
    }
  }
}

TEST(Transform, TableInverses) {
  struct Case {
    const char *name;
    std::vector<double> table;
    double y, x;
  } cases[] = {
      {"rising", {0, 0.25, 0.5, 0.75, 1}, 0.6, 0.6},
      {"falling", {1, 0.75, 0.5, 0.25, 0}, 0.6, 0.4},
      {"flat start: its middle", {0, 0, 0, 0.5, 1}, 0, 0.25},
      {"flat end: its middle", {0, 0.5, 1, 1, 1}, 1, 0.75},
      {"a dip made flat", {0, 0.5, 0.4, 1}, 0.5, 0.5},
      {"below the first", {0.2, 0.6, 1}, 0.1, 0},
      {"above the last", {0, 0.6, 0.8}, 0.9, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Curve curve;
    curve.shape = CurveShape::Table;
    curve.table = c.table;
    EXPECT_NEAR(eval_curve(invert_curve(curve), c.y), c.x, 1e-12);
  }
}

TEST(Transform, MatrixTrcForwardAndBack) {
  const Loaded loaded = load(matrix_trc_profile());
  for (const PcsForm pcs : {PcsForm::Lab, PcsForm::Xyz}) {
    const TransformBuild forward = build(loaded, {Intent::Relative, false, pcs});
    const TransformBuild inverse = build(loaded, {Intent::Relative, true, pcs});
    ASSERT_EQ(forward.error, "");
    ASSERT_EQ(inverse.error, "");
    EXPECT_EQ(forward.tag, sig4("rXYZ"));
    for (const Colour &rgb : {colour({0.2, 0.5, 0.8}), colour({1, 0, 0}), colour({0.01, 0.3, 1}),
                              colour({0.5, 0.5, 0.5})}) {
      // Where the table is flat (its first entries are 0) the inverse takes the run's middle:
      // the colour is the same, the device value need not be.
      const Colour pcs = run_transform(forward.transform, rgb);
      const Colour back = run_transform(inverse.transform, pcs);
      expect_near3(run_transform(forward.transform, back), {pcs[0], pcs[1], pcs[2]}, 1e-6);
      if (rgb[0] > 0 && rgb[1] > 0 && rgb[2] > 0) {
        expect_near3(back, {rgb[0], rgb[1], rgb[2]}, 1e-6);
      }
    }
  }
  // White: the colorants' sum, as XYZ.
  const Colour white = run_transform(
      build(loaded, {Intent::Relative, false, PcsForm::Xyz}).transform, colour({1, 1, 1}));
  expect_near3(white, {0.4361 + 0.3851 + 0.1431, 1.0, 0.0139 + 0.0971 + 0.7141}, 1e-4);
}

TEST(Transform, GreyOntoD50AndLStar) {
  const Loaded loaded = load(grey_profile());
  const TransformBuild xyz = build(loaded, {Intent::Relative, false, PcsForm::Xyz});
  ASSERT_EQ(xyz.error, "");
  EXPECT_EQ(xyz.tag, sig4("kTRC"));
  expect_near3(run_transform(xyz.transform, colour({1})), pcs_white, 1e-9);
  const double y = std::pow(0.5, 2.2);
  expect_near3(run_transform(xyz.transform, colour({0.5})),
               {pcs_white[0] * y, pcs_white[1] * y, pcs_white[2] * y}, 1e-4);
  const TransformBuild back = build(loaded, {Intent::Relative, true, PcsForm::Lab});
  ASSERT_EQ(back.error, "");
  const Colour lab = run_transform(build(loaded).transform, colour({0.3}));
  EXPECT_NEAR(run_transform(back.transform, lab)[0], 0.3, 1e-6);
}

TEST(Transform, Mft2AtItsCorners) {
  const Loaded loaded = load(mft2_profile());
  const TransformBuild forward = build(loaded);
  ASSERT_EQ(forward.error, "");
  EXPECT_EQ(forward.tag, sig4("A2B0"));
  for (const Colour &rgb : {colour({0, 0, 0}), colour({1, 1, 1}), colour({1, 0, 0}),
                            colour({0, 1, 0}), colour({0, 0, 1}), colour({1, 0, 1})}) {
    double lab[3];
    fixture_lab(rgb[0], rgb[1], rgb[2], lab);
    // The legacy encoding: a* and b* in steps of 1/256.
    expect_near3(run_transform(forward.transform, rgb), {lab[0], lab[1], lab[2]}, 0.005);
  }
}

std::vector<StepKind> kinds(const Transform &transform) {
  std::vector<StepKind> out;
  for (const Step &step : transform.steps) {
    out.push_back(step.kind);
  }
  return out;
}

TEST(Transform, LutAbElementsInTheirOrders) {
  const Bytes gamma = curve_type(1, {0x0200});
  const LutSets sets{
      {gamma, gamma, gamma}, {gamma, gamma, gamma}, {gamma, gamma, gamma}, {3, 3, 3}};
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {{sig4("A2B0"), lut_ab_sets_type(sig4("mAB "), 3, 3, sets)},
                 {sig4("B2A0"), lut_ab_sets_type(sig4("mBA "), 3, 3, sets)}};
  const Loaded loaded = load(build_profile(layout));
  using K = StepKind;
  const TransformBuild forward = build(loaded);
  ASSERT_EQ(forward.error, "");
  // Device clamp, A, CLUT, M, matrix, B (each curve set clamped), the PCS decoded.
  EXPECT_EQ(kinds(forward.transform),
            (std::vector<K>{K::Clamp, K::Curves, K::Clamp, K::Clut, K::Curves, K::Clamp, K::Matrix,
                            K::Clamp, K::Curves, K::Clamp, K::Matrix}));
  const TransformBuild inverse = build(loaded, {Intent::Relative, true});
  ASSERT_EQ(inverse.error, "");
  // The PCS encoded, B, matrix, M, CLUT, A, the device clamp.
  EXPECT_EQ(kinds(inverse.transform),
            (std::vector<K>{K::Matrix, K::Curves, K::Clamp, K::Matrix, K::Clamp, K::Curves,
                            K::Clamp, K::Clut, K::Curves, K::Clamp, K::Clamp}));
  // The CLUT's entries are all 0: L* 0, a* and b* -128 whatever the device.
  expect_near3(run_transform(forward.transform, colour({0.3, 0.6, 0.9})), {0, -128, -128}, 1e-9);
}

TEST(Transform, MabFixtureAtBlack) {
  const Loaded loaded = load(mab_profile());
  const TransformBuild forward = build(loaded);
  ASSERT_EQ(forward.error, "");
  const Colour lab = run_transform(forward.transform, colour({0, 0, 0}));
  // CLUT (0, 0, 0) is L* 0, a* b* 0: 0 and 32896 of 65535; then M tables, the matrix and its
  // offsets, and B gammas.
  const double mid = 32896 / 65535.0;
  const double m[3] = {0, std::pow(mid, 1.0), std::pow(mid, 1.1)};
  const double row[3] = {0.9 * m[0] + 0.05 * m[1] + 0.05 * m[2] + 0.01,
                         0.02 * m[0] + 0.95 * m[1] + 0.03 * m[2] - 0.01,
                         0.0 * m[0] + 0.1 * m[1] + 0.9 * m[2] + 0.02};
  const double b[3] = {row[0], std::pow(row[1], 0x120 / 256.0), std::pow(row[2], 0xE0 / 256.0)};
  expect_near3(lab, {100 * b[0], 255 * b[1] - 128, 255 * b[2] - 128}, 0.02);
}

TEST(Transform, TagChoicePerIntent) {
  const Bytes gamma = curve_type(1, {0x0100});
  const auto lut = [&](std::uint8_t grid) {
    return lut_ab_sets_type(sig4("mAB "), 3, 3,
                            LutSets{{}, {}, {gamma, gamma, gamma}, {grid, grid, grid}});
  };
  ProfileLayout layout = ProfileLayout{};
  layout.header.version_major = 0x04;
  const Bytes matrix = matrix_trc_profile();
  layout.tags = {
      {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), gamma},
      {sig4("gTRC"), gamma},
      {sig4("bTRC"), gamma},
      {sig4("B2A0"), lut_ab_sets_type(sig4("mBA "), 3, 3, LutSets{{}, {}, {gamma, gamma, gamma}})}};
  const Loaded shaper = load(build_profile(layout));
  layout.tags.push_back({sig4("A2B0"), lut(2)});
  layout.tags.push_back({sig4("A2B1"), lut(3)});
  const Loaded both = load(build_profile(layout));
  struct Case {
    const Loaded *profile;
    Intent intent;
    bool inverse;
    std::uint32_t tag;
  } cases[] = {
      {&shaper, Intent::Perceptual, false, sig4("rXYZ")},
      {&shaper, Intent::Relative, true, sig4("B2A0")}, // B2A1 missing: B2A0
      {&both, Intent::Perceptual, false, sig4("A2B0")},
      {&both, Intent::Relative, false, sig4("A2B1")},
      {&both, Intent::Saturation, false, sig4("A2B0")}, // A2B2 missing: A2B0, over the matrix
      {&both, Intent::Absolute, false, sig4("A2B1")},
  };
  for (const Case &c : cases) {
    const TransformBuild built = build(*c.profile, {c.intent, c.inverse});
    EXPECT_EQ(built.error, "");
    EXPECT_EQ(built.tag, c.tag) << static_cast<int>(c.intent);
  }
  const TransformBuild asked = build(both, {Intent::Relative, false, PcsForm::Lab, sig4("A2B0")});
  EXPECT_EQ(asked.tag, sig4("A2B0"));
}

TEST(Transform, AbsoluteScalesByTheMediaWhite) {
  const Loaded loaded = load(mft2_profile()); // an output profile, wtpt 0.95 1 0.85
  const Colour rgb = colour({0.7, 0.4, 0.2});
  const Colour relative =
      run_transform(build(loaded, {Intent::Relative, false, PcsForm::Xyz}).transform, rgb);
  const Colour absolute =
      run_transform(build(loaded, {Intent::Absolute, false, PcsForm::Xyz}).transform, rgb);
  expect_near3(absolute,
               {relative[0] * 0.95 / pcs_white[0], relative[1], relative[2] * 0.85 / pcs_white[2]},
               1e-4);
  // A version 4 display profile's media white is D50, whatever its wtpt says.
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.colour_space = sig4("GRAY");
  layout.tags = {{sig4("wtpt"), xyz_type(0.95, 1.0, 1.08)},
                 {sig4("kTRC"), curve_type(1, {0x0100})}};
  const Loaded display = load(build_profile(layout));
  const Colour white =
      run_transform(build(display, {Intent::Absolute, false, PcsForm::Xyz}).transform, colour({1}));
  expect_near3(white, pcs_white, 1e-9);
}

TEST(Transform, DeviceLinkAndAbstract) {
  const std::vector<std::uint16_t> rising = {0, 65535};
  const std::vector<std::uint16_t> falling = {65535, 0};
  ProfileLayout link;
  link.header.device_class = sig4("link");
  link.header.connection_space = sig4("CMYK");
  // RGB to CMYK: the CLUT's entries are 0, the output tables fall: CMYK 1 1 1 1 throughout.
  link.tags = {{sig4("A2B0"), lut16_tables_type(2, {rising, rising, rising},
                                                {falling, falling, falling, falling})}};
  const TransformBuild built = build(load(build_profile(link)));
  ASSERT_EQ(built.error, "");
  EXPECT_EQ(built.transform.inputs, 3);
  EXPECT_EQ(built.transform.outputs, 4);
  EXPECT_FALSE(built.output_is_pcs);
  const Colour cmyk = run_transform(built.transform, colour({0.2, 0.4, 0.6}));
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(cmyk[k], 1.0);
  }
  // An abstract profile: CIELAB in and out, the legacy encoding of its mft2 both ways.
  ProfileLayout abstract;
  abstract.header.device_class = sig4("abst");
  abstract.header.colour_space = sig4("Lab ");
  abstract.header.connection_space = sig4("Lab ");
  abstract.tags = {
      {sig4("A2B0"), lut16_tables_type(2, {rising, rising, rising}, {rising, rising, rising})}};
  const TransformBuild lab = build(load(build_profile(abstract)));
  ASSERT_EQ(lab.error, "");
  EXPECT_TRUE(lab.input_is_pcs);
  EXPECT_TRUE(lab.output_is_pcs);
  // Every CLUT entry 0: L* 0, a* and b* -128, whatever comes in.
  expect_near3(run_transform(lab.transform, colour({50, 10, -10})), {0, -128, -128}, 1e-9);
}

TEST(Transform, WhatHasNoTransform) {
  ProfileLayout none;
  ProfileLayout named;
  named.header.device_class = sig4("nmcl");
  ProfileLayout link;
  link.header.device_class = sig4("link");
  link.header.connection_space = sig4("CMYK");
  ProfileLayout abstract;
  abstract.header.device_class = sig4("abst");
  abstract.header.colour_space = sig4("Lab ");
  abstract.header.connection_space = sig4("Lab ");
  ProfileLayout cut;
  cut.tags = {{sig4("A2B0"), lut16_type(3, 3, 9, 256, 256)}};
  struct Case {
    const char *name;
    ProfileLayout layout;
    bool inverse;
    std::string error;
  } cases[] = {
      {"no tags", none, false,
       "it has neither the LUT asked for nor the tags of a matrix/TRC profile"},
      {"named colours", named, false, "a named colour profile has no transform"},
      {"a link backwards", link, true, "a device link runs one way only"},
      {"a link without its LUT", link, false, "it has no A2B0 tag"},
      {"an abstract profile backwards", abstract, true, "an abstract profile runs one way only"},
      {"an abstract profile without its LUT", abstract, false, "it has no A2B0 tag"},
      {"a LUT cut short", cut, false,
       "its A2B0: its tables are cut short or have fewer than 2 entries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TransformBuild built =
        build(load(build_profile(c.layout)), {Intent::Relative, c.inverse});
    EXPECT_EQ(built.error, c.error);
    EXPECT_TRUE(built.transform.steps.empty());
  }
}

} // namespace
