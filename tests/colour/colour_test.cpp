// The colour functions (matrices, Bradford, temperatures, gamut volumes) and the record's
// whites, primaries and gamut as fill_colour finds them.
#include "colour/colour.h"
#include "decode/signature.h"
#include "record/record.h"
#include "sharma_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// As a profile stores a value: the nearest s15Fixed16Number.
double stored(double value) {
  return std::round(value * 65536) / 65536;
}
Xyz stored(const Xyz &v) {
  return {stored(v.X), stored(v.Y), stored(v.Z)};
}
RgbPrimaries stored(const RgbPrimaries &p) {
  return {stored(p.red), stored(p.green), stored(p.blue)};
}
Matrix3 stored(const Matrix3 &m) {
  Matrix3 result{};
  for (std::size_t i = 0; i < 9; ++i) {
    result[i] = stored(m[i]);
  }
  return result;
}

Xyz xyz_of(const Chromaticity &c) {
  return {c.x / c.y, 1, (1 - c.x - c.y) / c.y};
}

// A matrix space from its xy primaries and white, adapted to D50 with Bradford and stored as
// a profile's rXYZ, gXYZ and bXYZ: worked out here from the definitions, not by
// reference_primaries.
RgbPrimaries profile_primaries(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity w) {
  const Xyz R = xyz_of(r), G = xyz_of(g), B = xyz_of(b), W = xyz_of(w);
  const Matrix3 unscaled{R.X, G.X, B.X, R.Y, G.Y, B.Y, R.Z, G.Z, B.Z};
  const Xyz scale = apply_matrix(*invert(unscaled), W);
  const Matrix3 to_d50 = *bradford(W, d50_pcs);
  const auto primary = [&](const Xyz &p, double s) {
    return apply_matrix(to_d50, {p.X * s, p.Y * s, p.Z * s});
  };
  return stored(RgbPrimaries{primary(R, scale.X), primary(G, scale.Y), primary(B, scale.Z)});
}

const Chromaticity d65 = d65_white;
RgbPrimaries srgb_profile() {
  return profile_primaries({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, d65);
}
RgbPrimaries adobe_profile() {
  return profile_primaries({0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, d65);
}
RgbPrimaries p3_profile() {
  return profile_primaries({0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, d65);
}
RgbPrimaries rec2020_profile() {
  return profile_primaries({0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, d65);
}
// SMPTE RP 431-2: the P3 primaries with the theatre's white, x 0.314, y 0.351.
RgbPrimaries smpte431_profile() {
  return profile_primaries({0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351});
}
// ROMM (ProPhoto) RGB, white D50: a blue below the knee in Y and a green beyond the locus.
RgbPrimaries prophoto_profile() {
  return profile_primaries({0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585});
}

RgbPrimaries reference(Reference which) {
  return *reference_primaries(which, d50_pcs);
}

void expect_near_xyz(const Xyz &a, const Xyz &b, double tolerance) {
  EXPECT_NEAR(a.X, b.X, tolerance);
  EXPECT_NEAR(a.Y, b.Y, tolerance);
  EXPECT_NEAR(a.Z, b.Z, tolerance);
}

void expect_chromaticity(const std::optional<Xyz> &value, Chromaticity expected, double tolerance) {
  ASSERT_TRUE(value);
  const std::optional<Chromaticity> xy = chromaticity_of(*value);
  ASSERT_TRUE(xy);
  EXPECT_NEAR(xy->x, expected.x, tolerance);
  EXPECT_NEAR(xy->y, expected.y, tolerance);
}

TEST(Chromaticity, OnlyWherePositiveAndFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::optional<Chromaticity> d50 = chromaticity_of(d50_pcs);
  ASSERT_TRUE(d50);
  EXPECT_NEAR(d50->x, 0.3457, 5e-5);
  EXPECT_NEAR(d50->y, 0.3585, 5e-5);
  const Xyz none[] = {{0, 0, 0}, {1, -1, -0.5}, {-1, 0, 0}, {nan, 1, 1}, {1, inf, 1}, {1, 1, -inf}};
  for (const Xyz &v : none) {
    EXPECT_FALSE(chromaticity_of(v)) << v.X << " " << v.Y << " " << v.Z;
  }
  // X + Y + Z barely above zero: a chromaticity, far out but finite.
  const std::optional<Chromaticity> far =
      chromaticity_of({0x7fffffff / 65536.0, 0, -0x7ffffffe / 65536.0});
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->x, 2147483647.0, 1);
  EXPECT_EQ(far->y, 0);
}

TEST(Matrix, ApplyMultiplyAndInvert) {
  const Matrix3 m{2, 1, 0, -1, 3, 0.5, 0.25, 0, 4};
  const Xyz v = apply_matrix(m, {1, 2, 3});
  expect_near_xyz(v, {4, 6.5, 12.25}, 0);
  const Matrix3 product = multiply(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(product, m);
  const std::optional<Matrix3> inverse = invert(m);
  ASSERT_TRUE(inverse);
  const Matrix3 identity = multiply(*inverse, m);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(identity[i], i % 4 == 0 ? 1 : 0, 1e-15) << i;
  }
  expect_near_xyz(apply_matrix(*inverse, v), {1, 2, 3}, 1e-14);
}

TEST(Matrix, NoInverseOfSingularOrNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Matrix3 cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 2, 3, 2, 4, 6, 0, 0, 1}, // two rows alike
      {1, 0, 0, 0, 1, 0, 1, 1, 0}, // a column of zeros
      {1, 0, 0, 0, nan, 0, 0, 0, 1},
      {1, 0, 0, 0, 1, 0, 0, 0, inf},
      {1e-300, 0, 0, 0, 1e-300, 0, 0, 0, 1e-300}, // its inverse is not finite
  };
  for (const Matrix3 &m : cases) {
    EXPECT_FALSE(invert(m)) << m[0] << " " << m[4] << " " << m[8];
  }
}

TEST(Bradford, D65ToD50IsThePublishedMatrix) {
  // Lindbloom's Bradford matrix for his D65 (0.95047, 1, 1.08883) and D50 (0.96422, 1,
  // 0.82521), published to seven decimals.
  const Matrix3 published{1.0478112,  0.0228866,  -0.0501270, 0.0295424, 0.9904844,
                          -0.0170491, -0.0092345, 0.0150436,  0.7521316};
  const std::optional<Matrix3> adaptation = bradford({0.95047, 1, 1.08883}, {0.96422, 1, 0.82521});
  ASSERT_TRUE(adaptation);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR((*adaptation)[i], published[i], 1e-7) << i;
  }
}

TEST(Bradford, TakesOneWhiteToTheOtherAndBack) {
  const Xyz d65_xyz = xyz_of(d65);
  const std::optional<Matrix3> there = bradford(d65_xyz, d50_pcs);
  const std::optional<Matrix3> back = bradford(d50_pcs, d65_xyz);
  ASSERT_TRUE(there && back);
  expect_near_xyz(apply_matrix(*there, d65_xyz), d50_pcs, 1e-14);
  const Matrix3 round_trip = multiply(*back, *there);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(round_trip[i], i % 4 == 0 ? 1 : 0, 1e-14) << i;
  }
  const std::optional<Matrix3> inverse = invert(*there);
  ASSERT_TRUE(inverse);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR((*inverse)[i], (*back)[i], 1e-14) << i;
  }
  // A white to itself: no change.
  const std::optional<Matrix3> same = bradford(d50_pcs, d50_pcs);
  ASSERT_TRUE(same);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR((*same)[i], i % 4 == 0 ? 1 : 0, 1e-15) << i;
  }
}

TEST(Bradford, NothingForADegenerateWhite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Xyz whites[] = {{0, 0, 0}, {-0.9, -1, -0.8}, {nan, 1, 1}, {0, 1, 0}, {1, 0, 0}};
  for (const Xyz &w : whites) {
    EXPECT_FALSE(bradford(w, d50_pcs)) << w.X << " " << w.Y << " " << w.Z;
    EXPECT_FALSE(bradford(d50_pcs, w)) << w.X << " " << w.Y << " " << w.Z;
  }
  // Far out but a white all the same: finite.
  const std::optional<Matrix3> huge = bradford({32767.99, 32767.99, 32767.99}, d50_pcs);
  ASSERT_TRUE(huge);
  for (double value : *huge) {
    EXPECT_TRUE(std::isfinite(value));
  }
}

TEST(Temperature, OfKnownWhites) {
  struct Case {
    const char *name;
    Chromaticity white;
    double cct, duv;
  } cases[] = {
      {"D65", {0.3127, 0.3290}, 6504.3, 0.0032},
      // D50's xy is nearest the locus at 5000.7 K; its daylight parameter (5000 K with the old
      // c2, 5002.8 K with ITS-90's) is at 5002.5 K before rounding to four decimals.
      {"D50", {0.3457, 0.3585}, 5000.7, 0.0032},
      {"D50 unrounded", {0.345659, 0.358601}, 5002.5, 0.0033},
      // Illuminant A is a black body: 2848 K with c2 1.435e-2, 2856 K with 1.4388e-2.
      {"A", {0.44757, 0.40745}, 2855.7, 0.0},
      {"E", {1.0 / 3, 1.0 / 3}, 5455.5, -0.0044},
      {"SMPTE 431 white", {0.314, 0.351}, 6302.7, 0.0134},
      {"below the locus", {0.30, 0.28}, 8322.7, -0.0167},
      {"just within above", {0.29, 0.40}, 6971.1, 0.0453},
      {"just within below", {0.33, 0.26}, 5683.8, -0.0477},
  };
  for (const Case &c : cases) {
    const std::optional<Temperature> found = correlated_temperature(c.white);
    ASSERT_TRUE(found) << c.name;
    EXPECT_NEAR(found->cct, c.cct, 0.1) << c.name;
    EXPECT_NEAR(found->duv, c.duv, 0.0001) << c.name;
  }
}

TEST(Temperature, NoneFarFromTheLocusOrPastItsEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Chromaticity cases[] = {
      {0.2, 0.5},       // green: far above
      {0.33, 0.25},     // just beyond 0.05 below
      {0.2399, 0.2342}, // the locus's end at infinite temperature, past 100 000 K
      {0.67, 0.33},     // about 800 K, colder than 1000 K
      {10, 0},          // no uv
      {nan, 0.3},       {2147483647.0, 0},
  };
  for (const Chromaticity &c : cases) {
    EXPECT_FALSE(correlated_temperature(c)) << c.x << " " << c.y;
  }
}

TEST(References, AdaptedToD50AreTheStoredSrgbPrimaries) {
  // The sRGB profile's rXYZ, gXYZ and bXYZ (Bradford to D50), to four decimals. Their Z add
  // up to 0.8251, a D50 a little off the PCS's 0.8249: the blue's Z differs by 2e-4.
  const RgbPrimaries srgb = reference(Reference::Srgb);
  expect_near_xyz(srgb.red, {0.4361, 0.2225, 0.0139}, 1e-4);
  expect_near_xyz(srgb.green, {0.3851, 0.7169, 0.0971}, 1e-4);
  expect_near_xyz(srgb.blue, {0.1431, 0.0606, 0.7141}, 2e-4);
  // Their sum is the white they were adapted to.
  expect_near_xyz({srgb.red.X + srgb.green.X + srgb.blue.X, srgb.red.Y + srgb.green.Y + srgb.blue.Y,
                   srgb.red.Z + srgb.green.Z + srgb.blue.Z},
                  d50_pcs, 1e-12);
}

TEST(References, InTheirOwnWhiteAreTheirPublishedPrimaries) {
  struct Case {
    Reference which;
    Chromaticity red, green, blue;
  } cases[] = {
      {Reference::Srgb, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}},
      {Reference::AdobeRgb, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}},
      {Reference::DisplayP3, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
      {Reference::Rec2020, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},
  };
  const Xyz white = xyz_of(d65);
  for (const Case &c : cases) {
    const std::optional<RgbPrimaries> p = reference_primaries(c.which, white);
    ASSERT_TRUE(p);
    expect_chromaticity(p->red, c.red, 1e-12);
    expect_chromaticity(p->green, c.green, 1e-12);
    expect_chromaticity(p->blue, c.blue, 1e-12);
    EXPECT_NEAR(p->red.Y + p->green.Y + p->blue.Y, 1, 1e-12);
  }
  EXPECT_FALSE(reference_primaries(Reference::Srgb, {0, 0, 0}));
}

// The volumes in CIELAB (D50) of the profiles above. Known figures: Argyll's
// ClayRGB1998.icm (Adobe RGB) 1 209 986 and a SMPTE 431 P3 profile 1 176 954, within 0.5 %.
// The others are the limit this computation tends to with ever smaller triangles, which flat
// triangles of a 320th of the cube's side also give to seven digits: within 0.002 %.
// Primaries on the locus stay real once adapted to D50; a point clearly beyond it does not.
TEST(SpectralLocus, PrimariesOnItAreRealAfterAdaptation) {
  for (const Reference which :
       {Reference::Srgb, Reference::AdobeRgb, Reference::DisplayP3, Reference::Rec2020}) {
    for (const Xyz &primary :
         {reference(which).red, reference(which).green, reference(which).blue}) {
      const std::optional<Chromaticity> xy = chromaticity_of(primary);
      ASSERT_TRUE(xy);
      EXPECT_TRUE(within_spectral_locus(*xy)) << xy->x << ", " << xy->y;
    }
  }
  const struct {
    Chromaticity xy;
    bool inside;
  } cases[] = {
      {{0.3457, 0.3585}, true},  // D50
      {{0.7347, 0.2653}, true},  // 700 nm
      {{0.7375, 0.2681}, false}, // 0.004 beyond it
      {{0.3, 0.75}, false},      // above the green arc
      {{0.4, 0.1}, false},       // below the purple line
      {{0.1741, 0.0050}, true},  // 380 nm
      {{0.1741, 0.0010}, false}, // 0.004 below it
      {{0.75, 0.2}, false},      {{std::nan(""), 0.3}, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(within_spectral_locus(c.xy), c.inside) << c.xy.x << ", " << c.xy.y;
  }
}

TEST(GamutVolume, MeetsTheKnownFigures) {
  struct Case {
    const char *name;
    RgbPrimaries space;
    double volume, tolerance;
  } cases[] = {
      {"Adobe RGB (1998)", adobe_profile(), 1209986, 0.005},
      {"SMPTE 431 P3", smpte431_profile(), 1176954, 0.005},
      {"sRGB", srgb_profile(), 833121.5, 2e-5},
      {"Adobe RGB (1998)", adobe_profile(), 1208956.9, 2e-5},
      {"Display P3", p3_profile(), 1233256.1, 2e-5},
      {"Rec. 2020", rec2020_profile(), 1857017.5, 2e-5},
      {"SMPTE 431 P3", smpte431_profile(), 1175401.6, 2e-5},
      {"ProPhoto RGB", prophoto_profile(), 2880469.6, 2e-5},
  };
  for (const Case &c : cases) {
    const std::optional<double> volume = gamut_volume(c.space, d50_pcs);
    ASSERT_TRUE(volume) << c.name;
    EXPECT_NEAR(*volume, c.volume, c.volume * c.tolerance) << c.name;
  }
}

// Below the knee in every component (X, Y and Z relative to the white under (6/29)^3), f is
// linear and the volume exact: the determinant of the map to Lab times the cube's in XYZ.
TEST(GamutVolume, BelowTheKneeIsExact) {
  RgbPrimaries dim = srgb_profile();
  for (Xyz *p : {&dim.red, &dim.green, &dim.blue}) {
    *p = {p->X / 1000, p->Y / 1000, p->Z / 1000};
  }
  const Xyz &r = dim.red;
  const Xyz &g = dim.green;
  const Xyz &b = dim.blue;
  const double cube =
      r.X * (g.Y * b.Z - b.Y * g.Z) - g.X * (r.Y * b.Z - b.Y * r.Z) + b.X * (r.Y * g.Z - g.Y * r.Z);
  const double slope = 1 / (3 * (6.0 / 29) * (6.0 / 29)); // f's on the line
  const double exact = 116.0 * 500 * 200 * slope * slope * slope * std::abs(cube) /
                       (d50_pcs.X * d50_pcs.Y * d50_pcs.Z);
  const std::optional<double> volume = gamut_volume(dim, d50_pcs);
  ASSERT_TRUE(volume);
  EXPECT_NEAR(*volume, exact, exact * 1e-12);
}

TEST(GamutVolume, TheOrderOfThePrimariesDoesNotMatter) {
  const RgbPrimaries p = srgb_profile();
  const std::optional<double> volume = gamut_volume(p, d50_pcs);
  const std::optional<double> swapped = gamut_volume({p.green, p.red, p.blue}, d50_pcs);
  ASSERT_TRUE(volume && swapped);
  EXPECT_NEAR(*volume, *swapped, *volume * 1e-9);
}

TEST(GamutCoverage, OfEachReferenceByEachProfile) {
  // The limits, as for the volumes, within 0.002 % of the reference. The profiles' primaries
  // are rounded as stored, so that each covers a little less than all of its own reference.
  struct Case {
    const char *name;
    RgbPrimaries space;
    Reference reference;
    double share;
  } cases[] = {
      {"sRGB of sRGB", srgb_profile(), Reference::Srgb, 0.9999572},
      {"Adobe RGB of Adobe RGB", adobe_profile(), Reference::AdobeRgb, 0.9999790},
      {"P3 of P3", p3_profile(), Reference::DisplayP3, 0.9999659},
      {"Rec. 2020 of Rec. 2020", rec2020_profile(), Reference::Rec2020, 0.9999935},
      {"Rec. 2020 of sRGB", rec2020_profile(), Reference::Srgb, 1},
      {"Rec. 2020 of Adobe RGB", rec2020_profile(), Reference::AdobeRgb, 1},
      {"Adobe RGB of sRGB", adobe_profile(), Reference::Srgb, 0.9999871},
      {"P3 of sRGB", p3_profile(), Reference::Srgb, 1},
      {"sRGB of Adobe RGB", srgb_profile(), Reference::AdobeRgb, 0.6891150},
      {"sRGB of P3", srgb_profile(), Reference::DisplayP3, 0.6755349},
      {"sRGB of Rec. 2020", srgb_profile(), Reference::Rec2020, 0.4486479},
      {"Adobe RGB of P3", adobe_profile(), Reference::DisplayP3, 0.8524449},
      {"Adobe RGB of Rec. 2020", adobe_profile(), Reference::Rec2020, 0.6510407},
      {"P3 of Adobe RGB", p3_profile(), Reference::AdobeRgb, 0.8696004},
      {"P3 of Rec. 2020", p3_profile(), Reference::Rec2020, 0.6639796},
      {"SMPTE 431 P3 of P3", smpte431_profile(), Reference::DisplayP3, 0.9463405},
      {"ProPhoto RGB of Rec. 2020", prophoto_profile(), Reference::Rec2020, 0.9996967},
  };
  for (const Case &c : cases) {
    const std::optional<double> share = gamut_coverage(c.space, reference(c.reference), d50_pcs);
    ASSERT_TRUE(share) << c.name;
    EXPECT_NEAR(*share, c.share, 2e-5) << c.name;
    EXPECT_LE(*share, 1) << c.name;
  }
  // Unrounded, a reference covers itself wholly.
  for (Reference which : {Reference::Srgb, Reference::Rec2020}) {
    const std::optional<double> share = gamut_coverage(reference(which), reference(which), d50_pcs);
    ASSERT_TRUE(share);
    EXPECT_NEAR(*share, 1, 1e-9);
  }
}

// Where the space holds the whole reference the share is 1 exactly, and where the reference
// holds the whole space, the volumes' ratio.
TEST(GamutCoverage, WhollyHeldIsExact) {
  struct Case {
    const char *name;
    RgbPrimaries space;
    Reference reference;
  } cases[] = {
      // Unrounded: a rounded profile's white is a little off the references' own.
      {"Rec. 2020 of sRGB", reference(Reference::Rec2020), Reference::Srgb},
      {"Rec. 2020 of Adobe RGB", reference(Reference::Rec2020), Reference::AdobeRgb},
      {"Adobe RGB of sRGB", reference(Reference::AdobeRgb), Reference::Srgb},
      {"P3 of sRGB", reference(Reference::DisplayP3), Reference::Srgb},
      {"sRGB of itself", reference(Reference::Srgb), Reference::Srgb},
      {"P3 of itself", reference(Reference::DisplayP3), Reference::DisplayP3},
  };
  for (const Case &c : cases) {
    const std::optional<double> share = gamut_coverage(c.space, reference(c.reference), d50_pcs);
    ASSERT_TRUE(share) << c.name;
    EXPECT_EQ(*share, 1.0) << c.name;
  }
  for (Reference which : {Reference::Srgb, Reference::Rec2020}) {
    RgbPrimaries half = reference(which);
    for (Xyz *p : {&half.red, &half.green, &half.blue}) {
      *p = {p->X / 2, p->Y / 2, p->Z / 2};
    }
    const std::optional<double> share = gamut_coverage(half, reference(which), d50_pcs);
    const std::optional<double> inner = gamut_volume(half, d50_pcs);
    const std::optional<double> outer = gamut_volume(reference(which), d50_pcs);
    ASSERT_TRUE(share && inner && outer);
    EXPECT_NEAR(*share, *inner / *outer, 1e-14);
    EXPECT_LT(*share, 0.5);
  }
}

// The volume and the four shares at once are what the two functions give one by one.
TEST(GamutFigures, AreTheVolumeAndTheShares) {
  for (const RgbPrimaries &space : {srgb_profile(), adobe_profile(), p3_profile(),
                                    rec2020_profile(), smpte431_profile(), prophoto_profile()}) {
    const std::optional<GamutFigures> figures = gamut_figures(space, d50_pcs);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->volume, gamut_volume(space, d50_pcs));
    EXPECT_EQ(figures->srgb, gamut_coverage(space, reference(Reference::Srgb), d50_pcs));
    EXPECT_EQ(figures->adobe_rgb, gamut_coverage(space, reference(Reference::AdobeRgb), d50_pcs));
    EXPECT_EQ(figures->display_p3, gamut_coverage(space, reference(Reference::DisplayP3), d50_pcs));
    EXPECT_EQ(figures->rec2020, gamut_coverage(space, reference(Reference::Rec2020), d50_pcs));
  }
  EXPECT_FALSE(gamut_figures({}, d50_pcs));
  EXPECT_FALSE(gamut_figures(srgb_profile(), {0, 0, 0}));
}

// Another order of the primaries is the same solid: the same shares but for rounding.
TEST(GamutCoverage, TheOrderOfThePrimariesDoesNotMatter) {
  for (const RgbPrimaries &p : {srgb_profile(), p3_profile(), smpte431_profile()}) {
    for (Reference which :
         {Reference::Srgb, Reference::AdobeRgb, Reference::DisplayP3, Reference::Rec2020}) {
      const std::optional<double> share = gamut_coverage(p, reference(which), d50_pcs);
      const std::optional<double> turned =
          gamut_coverage({p.green, p.blue, p.red}, reference(which), d50_pcs);
      ASSERT_TRUE(share && turned);
      EXPECT_NEAR(*share, *turned, 1e-6);
    }
  }
}

TEST(GamutCoverage, ADimSpaceCoversOnlyTheDarkest) {
  RgbPrimaries dim = srgb_profile();
  for (Xyz *p : {&dim.red, &dim.green, &dim.blue}) {
    *p = {p->X / 1000, p->Y / 1000, p->Z / 1000};
  }
  const std::optional<double> share = gamut_coverage(dim, reference(Reference::Srgb), d50_pcs);
  ASSERT_TRUE(share);
  EXPECT_GT(*share, 0);
  EXPECT_LT(*share, 0.001);
}

TEST(Gamut, NothingForDegenerateSpacesOrWhites) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RgbPrimaries srgb = srgb_profile();
  const RgbPrimaries spaces[] = {
      {},                               // all zero
      {srgb.red, srgb.red, srgb.blue},  // two primaries alike
      {srgb.red, {0, 0, 0}, srgb.blue}, // one of zero
      {srgb.red, {nan, 0.5, 0.1}, srgb.blue},
  };
  for (const RgbPrimaries &space : spaces) {
    EXPECT_FALSE(gamut_volume(space, d50_pcs));
    EXPECT_FALSE(gamut_coverage(space, reference(Reference::Srgb), d50_pcs));
    EXPECT_FALSE(gamut_coverage(srgb, space, d50_pcs));
  }
  for (const Xyz &white : {Xyz{0, 0, 0}, Xyz{0.9642, -1, 0.8249}, Xyz{nan, 1, 1}}) {
    EXPECT_FALSE(gamut_volume(srgb, white));
    EXPECT_FALSE(gamut_coverage(srgb, reference(Reference::Srgb), white));
  }
}

TEST(Gamut, ExtremeStoredValuesStayFiniteAndBounded) {
  const double most = 32767.99998, least = -32768;
  const RgbPrimaries spaces[] = {
      {{most, 0, 0}, {0, most, 0}, {0, 0, most}},
      {{most, most, least}, {least, most, most}, {most, least, most}},
      {{least, 0, 0}, {0, least, 0}, {0, 0, least}},
      // Nearly singular: the space is a sliver.
      {{0.4, 0.2, 0.01}, {0.4, 0.2, 0.01 + 1 / 65536.0}, {0.15, 0.06, 0.71}},
      // The smallest steps: a speck at black.
      {{1 / 65536.0, 0, 0}, {0, 1 / 65536.0, 0}, {0, 0, 1 / 65536.0}},
  };
  for (const RgbPrimaries &space : spaces) {
    const std::optional<double> volume = gamut_volume(space, d50_pcs);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(std::isfinite(*volume));
    EXPECT_GE(*volume, 0);
    for (Reference which :
         {Reference::Srgb, Reference::AdobeRgb, Reference::DisplayP3, Reference::Rec2020}) {
      const std::optional<double> share = gamut_coverage(space, reference(which), d50_pcs);
      ASSERT_TRUE(share);
      EXPECT_GE(*share, 0);
      EXPECT_LE(*share, 1);
    }
  }
}

TEST(Gamut, RandomStoredPrimariesGiveNothingOrSaneFigures) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Mostly ordinary values, sometimes anything a s15Fixed16Number holds.
    const auto raw = static_cast<std::int32_t>(state >> 32);
    return (state & 0x30) == 0 ? raw / 65536.0 : (raw % 131072) / 65536.0;
  };
  const RgbPrimaries srgb = reference(Reference::Srgb);
  int computed = 0;
  for (int i = 0; i < 200; ++i) {
    const RgbPrimaries space{
        {next(), next(), next()}, {next(), next(), next()}, {next(), next(), next()}};
    const std::optional<double> volume = gamut_volume(space, d50_pcs);
    const std::optional<double> share = gamut_coverage(space, srgb, d50_pcs);
    EXPECT_EQ(volume.has_value(), share.has_value());
    if (volume && share) {
      ++computed;
      EXPECT_TRUE(std::isfinite(*volume) && *volume >= 0);
      EXPECT_TRUE(*share >= 0 && *share <= 1);
    }
  }
  EXPECT_GT(computed, 150);
}

// --- fill_colour -------------------------------------------------------------------------

TagRecord tag(const char (&signature)[5]) {
  TagRecord t;
  t.signature = sig4(signature);
  return t;
}

// A matrix/TRC RGB display profile with the given wtpt and primaries.
ProfileRecord rgb_record(std::uint8_t version, const RgbPrimaries &primaries,
                         std::optional<Xyz> wtpt) {
  ProfileRecord record;
  HeaderRecord header;
  header.version_major = version;
  header.device_class = sig4("mntr");
  header.colour_space = sig4("RGB ");
  header.pcs = sig4("XYZ ");
  header.illuminant = d50_pcs;
  record.header = header;
  record.tags = {tag("rXYZ"), tag("gXYZ"), tag("bXYZ"), tag("rTRC"), tag("gTRC"), tag("bTRC")};
  if (wtpt) {
    record.tags.push_back(tag("wtpt"));
  }
  record.white.stored = wtpt;
  record.primaries.stored = {primaries.red, primaries.green, primaries.blue};
  return record;
}

Matrix3 d65_to_d50() {
  return stored(*bradford(xyz_of(d65), d50_pcs));
}

void expect_srgb_native(const ProfileRecord &record, double tolerance) {
  expect_chromaticity(record.primaries.native.red, {0.64, 0.33}, tolerance);
  expect_chromaticity(record.primaries.native.green, {0.30, 0.60}, tolerance);
  expect_chromaticity(record.primaries.native.blue, {0.15, 0.06}, tolerance);
}

void expect_srgb_gamut(const GamutRecord &gamut) {
  EXPECT_TRUE(gamut.computed);
  EXPECT_NEAR(gamut.volume, 833121.5, 20);
  EXPECT_NEAR(gamut.srgb, 0.9999572, 2e-5);
  EXPECT_NEAR(gamut.adobe_rgb, 0.6891150, 2e-5);
  EXPECT_NEAR(gamut.display_p3, 0.6755349, 2e-5);
  EXPECT_NEAR(gamut.rec2020, 0.4486479, 2e-5);
}

TEST(FillColour, V2WithChad) {
  ProfileRecord record = rgb_record(2, srgb_profile(), stored(xyz_of(d65)));
  record.chad = d65_to_d50();
  record.chad_inverse = invert(*record.chad);
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Chad);
  expect_chromaticity(record.white.native, d65, 2e-5);
  ASSERT_TRUE(record.white.cct && record.white.duv);
  EXPECT_NEAR(*record.white.cct, 6504.3, 1);
  EXPECT_NEAR(*record.white.duv, 0.0032, 0.0001);
  EXPECT_FALSE(record.primaries.native_estimated);
  expect_srgb_native(record, 2e-5);
  expect_srgb_gamut(record.gamut);
}

TEST(FillColour, V2WithoutChadEstimatesThePrimaries) {
  // The media white is the native one; the primaries are taken back from D50 by Bradford.
  ProfileRecord record = rgb_record(2, srgb_profile(), stored(xyz_of(d65)));
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Stored);
  ASSERT_TRUE(record.white.native);
  expect_near_xyz(*record.white.native, *record.white.stored, 0);
  ASSERT_TRUE(record.white.cct);
  EXPECT_NEAR(*record.white.cct, 6504.3, 1);
  EXPECT_TRUE(record.primaries.native_estimated);
  expect_srgb_native(record, 2e-5);
  expect_srgb_gamut(record.gamut);
}

TEST(FillColour, V4WithChadHasItsDisplayWhite) {
  // sRGB v4: wtpt is D50, chad says the display's white is D65.
  ProfileRecord record = rgb_record(4, srgb_profile(), d50_pcs);
  record.chad = d65_to_d50(); // chad_inverse left to fill_colour
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Chad);
  expect_chromaticity(record.white.native, d65, 2e-5);
  ASSERT_TRUE(record.white.cct);
  EXPECT_NEAR(*record.white.cct, 6504.3, 1);
  EXPECT_FALSE(record.primaries.native_estimated);
  expect_srgb_native(record, 2e-5);
  expect_srgb_gamut(record.gamut);
}

TEST(FillColour, V4WithoutChadKeepsD50AsStored) {
  ProfileRecord record = rgb_record(4, srgb_profile(), d50_pcs);
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Stored);
  expect_chromaticity(record.white.native, {0.3457, 0.3585}, 5e-5);
  ASSERT_TRUE(record.white.cct);
  EXPECT_NEAR(*record.white.cct, 5000.7, 1);
  // D50 to D50: the estimate is the stored primaries.
  EXPECT_TRUE(record.primaries.native_estimated);
  ASSERT_TRUE(record.primaries.native.red);
  expect_near_xyz(*record.primaries.native.red, *record.primaries.stored.red, 1e-15);
}

TEST(FillColour, WithoutWtpt) {
  ProfileRecord record = rgb_record(2, srgb_profile(), std::nullopt);
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::None);
  EXPECT_FALSE(record.white.native);
  EXPECT_FALSE(record.white.cct);
  EXPECT_FALSE(record.white.duv);
  EXPECT_FALSE(record.primaries.native.red || record.primaries.native.green ||
               record.primaries.native.blue);
  EXPECT_FALSE(record.primaries.native_estimated);
  expect_srgb_gamut(record.gamut); // the gamut needs no white but the PCS's

  // With chad, the native white comes from it all the same.
  record.chad = d65_to_d50();
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Chad);
  expect_chromaticity(record.white.native, d65, 2e-5);
}

TEST(FillColour, SingularChadFallsBackToTheStoredWhite) {
  ProfileRecord record = rgb_record(2, srgb_profile(), stored(xyz_of(d65)));
  record.chad = Matrix3{1, 0, 0, 1, 0, 0, 0, 0, 1};
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Stored);
  EXPECT_TRUE(record.primaries.native_estimated);
  expect_srgb_native(record, 2e-5);
}

TEST(FillColour, ABrokenIlluminantIsTakenAsD50) {
  ProfileRecord record = rgb_record(4, srgb_profile(), d50_pcs);
  record.header->illuminant = {0, 0, 0};
  record.chad = d65_to_d50();
  fill_colour(record);
  expect_chromaticity(record.white.native, d65, 2e-5);
}

TEST(FillColour, AWhiteFarFromTheLocusHasNoTemperature) {
  ProfileRecord record = rgb_record(2, srgb_profile(), stored(xyz_of({0.2, 0.5})));
  fill_colour(record);
  ASSERT_TRUE(record.white.native);
  EXPECT_FALSE(record.white.cct);
  EXPECT_FALSE(record.white.duv);
}

TEST(FillColour, GamutOnlyForMatrixTrcRgb) {
  struct Case {
    const char *name;
    void (*change)(ProfileRecord &);
  } cases[] = {
      {"no header", [](ProfileRecord &r) { r.header.reset(); }},
      {"grey", [](ProfileRecord &r) { r.header->colour_space = sig4("GRAY"); }},
      {"CMYK", [](ProfileRecord &r) { r.header->colour_space = sig4("CMYK"); }},
      {"no gXYZ", [](ProfileRecord &r) { r.primaries.stored.green.reset(); }},
      {"no bTRC",
       [](ProfileRecord &r) {
         std::erase_if(r.tags, [](const TagRecord &t) { return t.signature == sig4("bTRC"); });
       }},
      {"LUT only",
       [](ProfileRecord &r) {
         r.tags = {tag("A2B0"), tag("B2A0"), tag("wtpt")};
         r.primaries.stored = {};
       }},
      {"singular primaries",
       [](ProfileRecord &r) { r.primaries.stored.green = r.primaries.stored.red; }},
  };
  for (const Case &c : cases) {
    ProfileRecord record = rgb_record(2, srgb_profile(), stored(xyz_of(d65)));
    c.change(record);
    fill_colour(record);
    EXPECT_FALSE(record.gamut.computed) << c.name;
    EXPECT_EQ(record.gamut.volume, 0) << c.name;
  }
}

TEST(FillColour, AgainLeavesTheSameRecord) {
  ProfileRecord record = rgb_record(4, srgb_profile(), d50_pcs);
  record.chad = d65_to_d50();
  fill_colour(record);
  const double volume = record.gamut.volume;
  record.chad.reset();
  record.primaries.stored.green.reset();
  fill_colour(record);
  EXPECT_EQ(record.white.native_from, NativeWhite::Stored);
  EXPECT_FALSE(record.gamut.computed);
  EXPECT_FALSE(record.primaries.native.green);
  EXPECT_NE(volume, 0);
}

} // namespace

// The core's CIEDE2000, of portable trigonometry, against the published pairs, both ways.
TEST(Ciede2000Core, SharmaPairs) {
  for (std::size_t k = 0; k < std::size(sharma); ++k) {
    SCOPED_TRACE("pair " + std::to_string(k + 1));
    EXPECT_NEAR(ciede2000(sharma[k].first, sharma[k].second), sharma[k].delta, 5e-5);
    EXPECT_NEAR(ciede2000(sharma[k].second, sharma[k].first), sharma[k].delta, 5e-5);
  }
  EXPECT_EQ(ciede2000({50, 10, -20}, {50, 10, -20}), 0);
}
