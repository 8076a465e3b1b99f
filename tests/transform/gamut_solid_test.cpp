// The gamut through the transform: an mAB RGB, a CMYK mft2 and matrix/TRC profiles whose
// curves do not run 0..1, their volumes as the resolution doubles and beside Argyll's.
#include "transform/gamut_solid.h"

#include "colour/colour.h"
#include "loaded_profile.h"
#include "profile_builder.h"
#include "transform_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint16_t word(double v) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
}

// sRGB's primaries adapted to D50, as the matrix fixtures have them.
constexpr double srgb_d50[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169,
                                0.0606, 0.0139, 0.0971, 0.7141};

double lab_f(double t) {
  return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

// A printer of four inks: each of C, M, Y takes its share of one of R, G, B, and K of all
// three, over sRGB's primaries at D50.
void ink_lab(const double ink[4], double lab[3]) {
  const double k = 1 - 0.92 * ink[3];
  const double rho[3] = {(1 - 0.9 * ink[0]) * k, (1 - 0.85 * ink[1]) * (1 - 0.1 * ink[0]) * k,
                         (1 - 0.8 * ink[2]) * (1 - 0.05 * ink[1]) * k};
  double xyz[3];
  for (int r = 0; r < 3; ++r) {
    xyz[r] = srgb_d50[3 * r] * rho[0] + srgb_d50[3 * r + 1] * rho[1] + srgb_d50[3 * r + 2] * rho[2];
  }
  const double fx = lab_f(xyz[0] / 0.9642), fy = lab_f(xyz[1]), fz = lab_f(xyz[2] / 0.8249);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy);
  lab[2] = 200 * (fy - fz);
}

// An output profile of `n` inks, CIELAB connection space: A2B0 an mft2 of a `grid`-point CLUT
// of `lab` (the legacy 16-bit CIELAB), straight input and output tables.
template <typename Lab> Bytes ink_profile(int n, int grid, const Lab &lab) {
  Bytes body = Bytes{static_cast<std::uint8_t>(n), 3, static_cast<std::uint8_t>(grid), 0};
  for (int k = 0; k < 9; ++k) {
    append(body, s15f16(k % 4 == 0 ? 1.0 : 0.0));
  }
  append(body, be16(2) + be16(2));
  for (int c = 0; c < n; ++c) {
    append(body, be16(0) + be16(65535));
  }
  int entries = 1;
  for (int c = 0; c < n; ++c) {
    entries *= grid;
  }
  for (int i = 0; i < entries; ++i) {
    double ink[8] = {};
    for (int c = n - 1, rest = i; c >= 0; --c, rest /= grid) {
      ink[c] = (rest % grid) / (grid - 1.0);
    }
    double out[3];
    lab(ink, i, out);
    append(body, be16(word(out[0] / 100 * 65280)) + be16(word((out[1] + 128) * 256)) +
                     be16(word((out[2] + 128) * 256)));
  }
  for (int c = 0; c < 3; ++c) {
    append(body, be16(0) + be16(65535));
  }
  const std::uint32_t spaces[] = {sig4("CMYK"), sig4("5CLR"), sig4("6CLR"), sig4("7CLR"),
                                  sig4("8CLR")};
  ProfileLayout layout;
  layout.header.device_class = sig4("prtr");
  layout.header.colour_space = spaces[n - 4];
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Gamut test inks")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("A2B0"), any_type(sig4("mft2"), body)},
  };
  return build_profile(layout);
}

// The CMYK printer's four inks; any further ink does nothing.
void four_inks(const double ink[8], int, double lab[3]) {
  ink_lab(ink, lab);
}

// CMYK output profile: the four inks of ink_lab on a 9-point CLUT.
Bytes cmyk_profile() {
  return ink_profile(4, 9, four_inks);
}

// sRGB's primaries at D50, each TRC a curv table of `entries` from `low` to `high` by gamma
// 2.2 (in 0..1).
Bytes narrow_trc_profile(double low, double high) {
  Bytes table = be32(256);
  for (int k = 0; k < 256; ++k) {
    append(table, be16(word(65535 * (low + (high - low) * std::pow(k / 255.0, 2.2)))));
  }
  ProfileLayout layout;
  layout.tags = {
      {sig4("desc"), text_description_type("Gamut test TRCs")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), any_type(sig4("curv"), table)},
      {sig4("gTRC"), any_type(sig4("curv"), table)},
      {sig4("bTRC"), any_type(sig4("curv"), table)},
  };
  return build_profile(layout);
}

// The CIELAB volume of linear RGB in [low, high]^3 through sRGB's D50 matrix, by the midpoint
// rule on the Jacobian: det(M) times the product of each of L*, a*, b*'s f' (all above the
// knee here).
double jacobian_volume(double low, double high) {
  const double det = srgb_d50[0] * (srgb_d50[4] * srgb_d50[8] - srgb_d50[5] * srgb_d50[7]) -
                     srgb_d50[1] * (srgb_d50[3] * srgb_d50[8] - srgb_d50[5] * srgb_d50[6]) +
                     srgb_d50[2] * (srgb_d50[3] * srgb_d50[7] - srgb_d50[4] * srgb_d50[6]);
  constexpr int n = 40;
  const double h = (high - low) / n;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        const double rgb[3] = {low + (i + 0.5) * h, low + (j + 0.5) * h, low + (k + 0.5) * h};
        double xyz[3];
        for (int r = 0; r < 3; ++r) {
          xyz[r] = srgb_d50[3 * r] * rgb[0] + srgb_d50[3 * r + 1] * rgb[1] +
                   srgb_d50[3 * r + 2] * rgb[2];
        }
        const auto slope = [](double t, double white) {
          return std::pow(t / white, -2.0 / 3) / (3 * white);
        };
        sum += slope(xyz[0], 0.9642) * slope(xyz[1], 1) * slope(xyz[2], 0.8249);
      }
    }
  }
  return 116.0 * 500 * 200 * det * sum * h * h * h;
}

TEST(GamutSolid, NarrowCurvesByTheJacobian) {
  const Loaded loaded = load(narrow_trc_profile(0.5, 0.714));
  ASSERT_TRUE(loaded.record.gamut.computed);
  EXPECT_NEAR(loaded.record.gamut.volume / jacobian_volume(0.5, 0.714), 1, 0.005);
}

// Where GAMUT_FIXTURES names a folder, the fixtures are written there, for Argyll's iccgamut
// (the figures below came from `iccgamut -v -d 5 -ir -l 400 -L 100` on these files).
void keep(const std::string &name, const Bytes &bytes) {
  if (const char *folder = std::getenv("GAMUT_FIXTURES")) {
    ASSERT_TRUE(write_bytes(std::string(folder) + "/" + name, bytes));
  }
}

SolidResolution doubled(SolidResolution r) {
  r.rgb_steps *= 2;
  r.cmyk_steps *= 2;
  r.reference_steps *= 2;
  r.column_step /= 2;
  return r;
}

struct Case {
  const char *name;
  Bytes bytes;
  std::uint32_t source;
  double argyll; // iccgamut's volume
};

TEST(GamutSolid, ConvergesAndAgreesWithArgyll) {
  const Case cases[] = {
      {"mab.icc", mab_profile(), sig4("A2B0"), 0},
      {"mft2.icc", mft2_profile(), sig4("A2B0"), 411876},
      {"cmyk.icc", cmyk_profile(), sig4("A2B0"), 397057},
      {"trc-0.5-0.714.icc", narrow_trc_profile(0.5, 0.714), sig4("rXYZ"), 0},
      {"trc-0.0039-1.icc", narrow_trc_profile(0.0039, 1), sig4("rXYZ"), 777382},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    keep(c.name, c.bytes);
    const Loaded loaded = load(c.bytes);
    const GamutRecord coarse = solid_gamut(loaded.record, loaded.extent);
    const GamutRecord fine = solid_gamut(loaded.record, loaded.extent, doubled({}));
    ASSERT_TRUE(coarse.computed);
    ASSERT_TRUE(fine.computed);
    EXPECT_EQ(coarse.source, c.source);
    const bool cmyk = loaded.record.header->colour_space == sig4("CMYK");
    EXPECT_NEAR(coarse.volume / fine.volume, 1, cmyk ? 0.01 : 0.005);
    for (const double share : {coarse.srgb, coarse.adobe_rgb, coarse.display_p3, coarse.rec2020}) {
      EXPECT_GE(share, 0);
      EXPECT_LE(share, 1);
    }
    // The record takes the transform's where the curves do not run 0..1.
    EXPECT_EQ(loaded.record.gamut.volume, coarse.volume);
    if (c.argyll > 0) {
      EXPECT_NEAR(coarse.volume / c.argyll, 1, 0.1) << coarse.volume;
    }
    std::printf("%s %.0f %.0f\n", c.name, coarse.volume, fine.volume);
  }
}

} // namespace

namespace {

// Curves that run 0..1 keep the exact matrix solid; the surface through the transform comes
// within the surface's resolution of it, in volume and in every share.
TEST(GamutSolid, MatrixStaysExactAndTheSurfaceAgrees) {
  const Loaded loaded = load(matrix_trc_profile());
  const Primaries &p = loaded.record.primaries.stored;
  const std::optional<GamutFigures> exact = gamut_figures({*p.red, *p.green, *p.blue}, d50_pcs);
  ASSERT_TRUE(exact);
  const GamutRecord &gamut = loaded.record.gamut;
  ASSERT_TRUE(gamut.computed);
  EXPECT_EQ(gamut.volume, exact->volume);
  EXPECT_EQ(gamut.srgb, exact->srgb);
  EXPECT_EQ(gamut.source, sig4("rXYZ"));
  EXPECT_FALSE(gamut.imaginary);
  EXPECT_FALSE(gamut.line);
  const GamutRecord surface = solid_gamut(loaded.record, loaded.extent);
  EXPECT_NEAR(surface.volume / exact->volume, 1, 0.005);
  EXPECT_NEAR(surface.srgb, exact->srgb, 0.01);
  EXPECT_NEAR(surface.adobe_rgb, exact->adobe_rgb, 0.01);
  EXPECT_NEAR(surface.display_p3, exact->display_p3, 0.01);
  EXPECT_NEAR(surface.rec2020, exact->rec2020, 0.01);
}

TEST(GamutSolid, GreyIsALine) {
  const Loaded loaded = load(grey_profile());
  const GamutRecord &gamut = loaded.record.gamut;
  EXPECT_TRUE(gamut.computed);
  EXPECT_TRUE(gamut.line);
  EXPECT_EQ(gamut.source, sig4("kTRC"));
  EXPECT_EQ(gamut.volume, 0);
}

} // namespace

namespace {

// The darkest colour and the media white against lcms2's transicc (-t 1, relative
// colorimetric): CMYK 100 100 100 100 through the CMYK fixture gives L* 9.3551, a* -0.8984,
// b* -5.1250, every ink darkening every channel there.
TEST(GamutSolid, DarkestAndMediaWhite) {
  const Loaded cmyk = load(cmyk_profile());
  ASSERT_TRUE(cmyk.record.gamut.darkest);
  const std::array<double, 3> darkest = *cmyk.record.gamut.darkest;
  EXPECT_NEAR(darkest[0], 9.3551, 1e-3);
  EXPECT_NEAR(darkest[1], -0.8984, 1e-3);
  EXPECT_NEAR(darkest[2], -5.1250, 1e-3);
  ASSERT_TRUE(cmyk.record.white.media);
  EXPECT_NEAR(cmyk.record.white.media->X, 0.9642, 1e-4);
  EXPECT_FALSE(cmyk.record.white.media_adapted);
  // A display profile has no media white of this kind.
  EXPECT_FALSE(load(matrix_trc_profile()).record.white.media);
}

} // namespace

namespace {

// An mft2 pair that maps RGB straight onto encoded CIELAB and back (2-point grids): the round
// trip is exact but for rounding; matrix/TRC, grey and a LUT without its inverse have none.
Bytes identity_mft2() {
  Bytes body = Bytes{3, 3, 2, 0};
  for (int k = 0; k < 9; ++k) {
    append(body, s15f16(k % 4 == 0 ? 1.0 : 0.0));
  }
  append(body, be16(2) + be16(2));
  for (int c = 0; c < 3; ++c) {
    append(body, be16(0) + be16(65535));
  }
  for (int i = 0; i < 8; ++i) {
    append(body, be16((i & 4) != 0 ? 65535 : 0) + be16((i & 2) != 0 ? 65535 : 0) +
                     be16((i & 1) != 0 ? 65535 : 0));
  }
  for (int c = 0; c < 3; ++c) {
    append(body, be16(0) + be16(65535));
  }
  return any_type(sig4("mft2"), body);
}

TEST(RoundTrip, LutPairsOnly) {
  ProfileLayout layout;
  layout.header.device_class = sig4("prtr");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Round trip")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("A2B0"), identity_mft2()},
      {sig4("B2A0"), identity_mft2()},
  };
  const RoundTripRecord &trip = load(build_profile(layout)).record.round_trip;
  ASSERT_TRUE(trip.computed);
  EXPECT_EQ(trip.forward, sig4("A2B0"));
  EXPECT_EQ(trip.inverse, sig4("B2A0"));
  EXPECT_EQ(trip.points, 729u);
  EXPECT_EQ(trip.channels, 3);
  EXPECT_LT(trip.max, 1e-6);
  EXPECT_LE(trip.mean, trip.p95);
  EXPECT_LE(trip.p95, trip.max);
  EXPECT_FALSE(load(matrix_trc_profile()).record.round_trip.computed);
  EXPECT_FALSE(load(grey_profile()).record.round_trip.computed);
  EXPECT_FALSE(load(cmyk_profile()).record.round_trip.computed);
}

} // namespace

namespace {

// A vcgt table that lowers green to 0.82 and blue to 0.63 at full drive, on the matrix/TRC
// fixture: its points as stored, and the white through sRGB's D50 primaries with the fixture's
// curves (green gamma 2.2, blue 1.8; red sRGB's, 1 at 1).
TEST(Calibration, TableAndItsWhite) {
  Bytes file = matrix_trc_profile();
  ProfileLayout layout;
  layout.tags = {
      {sig4("desc"), text_description_type("Transform test matrix/TRC")},
      {sig4("wtpt"), xyz_type(0.9505, 1.0, 1.089)},
      {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), curve_type(1, {0x0100})},
      {sig4("gTRC"), curve_type(1, {0x0233})}, // gamma 2.2 as u8Fixed8 (563 / 256)
      {sig4("bTRC"), curve_type(1, {0x01CD})}, // 1.8
      {sig4("vcgt"), vcgt_table_type(3, 2, 2, {0, 65535, 0, 53739, 0, 41287})},
  };
  const Loaded loaded = load(build_profile(layout));
  const CalibrationRecord &c = loaded.record.calibration;
  ASSERT_TRUE(c.present);
  EXPECT_TRUE(c.table);
  ASSERT_EQ(c.channels[1].size(), 2u);
  EXPECT_NEAR(c.channels[1][1][1], 0.82, 1e-4);
  EXPECT_NEAR(c.channels[2][1][1], 0.63, 1e-4);
  ASSERT_TRUE(c.white);
  const double g = std::pow(53739.0 / 65535, 563.0 / 256),
               b = std::pow(41287.0 / 65535, 461.0 / 256);
  EXPECT_NEAR(c.white->X, 0.4361 + 0.3851 * g + 0.1431 * b, 1e-4);
  EXPECT_NEAR(c.white->Y, 0.2225 + 0.7169 * g + 0.0606 * b, 1e-4);
  EXPECT_NEAR(c.white->Z, 0.0139 + 0.0971 * g + 0.7141 * b, 1e-4);
  EXPECT_FALSE(load(file).record.calibration.present);
}

} // namespace

namespace {

// A version 4 output profile: wtpt is the media white relative to D50, and chad's inverse
// takes it back (here chad halves X and doubles Z).
TEST(GamutSolid, VersionFourMediaWhiteThroughChad) {
  Bytes file = cmyk_profile();
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x30;
  layout.header.device_class = sig4("prtr");
  layout.header.colour_space = sig4("CMYK");
  layout.header.connection_space = sig4("Lab ");
  layout.tags = {
      {sig4("desc"), text_description_type("Media white")},
      {sig4("wtpt"), xyz_type(0.9, 0.95, 0.8)},
      {sig4("chad"), sf32_type({0.5, 0, 0, 0, 1, 0, 0, 0, 2})},
  };
  const Loaded loaded = load(build_profile(layout));
  const WhiteRecord &white = loaded.record.white;
  ASSERT_TRUE(white.media);
  EXPECT_NEAR(white.media->X, 0.9, 1e-4);
  ASSERT_TRUE(white.media_adapted);
  EXPECT_NEAR(white.media_adapted->X, 1.8, 1e-4);
  EXPECT_NEAR(white.media_adapted->Y, 0.95, 1e-4);
  EXPECT_NEAR(white.media_adapted->Z, 0.4, 1e-4);
  EXPECT_TRUE(load(file).record.white.media);
}

} // namespace

namespace {

// The CMYK printer with a fifth ink that darkens every colour, by up to a third in L*.
void darker_fifth(const double ink[8], int, double lab[3]) {
  ink_lab(ink, lab);
  lab[0] *= 1 - ink[4] / 3;
}

struct InkCase {
  const char *name;
  int channels;
  std::uint32_t space;
};

// Inks that do nothing add nothing: the n-cube's solid is the 4-cube's, on the same CLUT.
TEST(GamutSolid, InksThatDoNothingKeepTheVolume) {
  const Loaded cmyk = load(ink_profile(4, 7, four_inks));
  ASSERT_TRUE(cmyk.record.gamut.computed);
  const InkCase cases[] = {{"5-inks", 5, sig4("5CLR")}, {"6-inks", 6, sig4("6CLR")}};
  for (const InkCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = ink_profile(c.channels, 7, four_inks);
    keep(std::string(c.name) + ".icc", bytes);
    const Loaded loaded = load(bytes);
    ASSERT_EQ(loaded.record.header->colour_space, c.space);
    const GamutRecord &gamut = loaded.record.gamut;
    ASSERT_TRUE(gamut.computed);
    EXPECT_EQ(gamut.source, sig4("A2B0"));
    EXPECT_FALSE(gamut.line);
    EXPECT_FALSE(gamut.imaginary);
    EXPECT_NEAR(gamut.volume / cmyk.record.gamut.volume, 1, 0.005) << gamut.volume;
    EXPECT_NEAR(gamut.srgb, cmyk.record.gamut.srgb, 0.01);
    ASSERT_TRUE(gamut.darkest);
    EXPECT_NEAR((*gamut.darkest)[0], (*cmyk.record.gamut.darkest)[0], 0.01);
  }
}

// An ink that darkens only adds to the solid, and reaches a darker black.
TEST(GamutSolid, ADarkeningInkEnlargesTheSolid) {
  const Loaded same = load(ink_profile(6, 7, four_inks));
  const Loaded darker = load(ink_profile(6, 7, darker_fifth));
  ASSERT_TRUE(same.record.gamut.computed);
  ASSERT_TRUE(darker.record.gamut.computed);
  EXPECT_GE(darker.record.gamut.volume, same.record.gamut.volume);
  ASSERT_TRUE(darker.record.gamut.darkest);
  EXPECT_LT((*darker.record.gamut.darkest)[0], (*same.record.gamut.darkest)[0] - 1);
}

// The steps, the columns and the references all doubled: the volume moves by under 1 %.
TEST(GamutSolid, InksConverge) {
  for (const int n : {5, 6}) {
    SCOPED_TRACE(n);
    const Loaded loaded = load(ink_profile(n, 7, darker_fifth));
    const GamutRecord coarse = solid_gamut(loaded.record, loaded.extent);
    SolidResolution r = doubled({});
    r.lookup_budget *= 4;
    const GamutRecord fine = solid_gamut(loaded.record, loaded.extent, r);
    ASSERT_TRUE(coarse.computed);
    ASSERT_TRUE(fine.computed);
    EXPECT_NEAR(coarse.volume / fine.volume, 1, 0.01) << coarse.volume << " " << fine.volume;
  }
}

// Tables of any words: a finite gamut, or none; with its boundary where it has one.
TEST(GamutSolid, HostileInksFiniteOrNone) {
  for (const int n : {5, 7, 8}) {
    SCOPED_TRACE(n);
    const auto noise = [](const double *, int i, double lab[3]) {
      std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761U;
      for (int k = 0; k < 3; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        lab[k] = k == 0 ? (x % 3 == 0 ? 100.0 : (x % 65536) / 655.36)
                        : (x % 5 == 0 ? -128.0 : (x % 65536) / 256.0 - 128);
      }
    };
    const Loaded loaded = load(ink_profile(n, 3, noise));
    SolidResolution r;
    r.boundary = true;
    const GamutRecord gamut = solid_gamut(loaded.record, loaded.extent, r);
    if (gamut.computed) {
      EXPECT_TRUE(std::isfinite(gamut.volume));
      EXPECT_GE(gamut.volume, 0);
      EXPECT_TRUE(gamut.boundary);
    }
    for (const double share : {gamut.srgb, gamut.adobe_rgb, gamut.display_p3, gamut.rec2020}) {
      EXPECT_GE(share, 0);
      EXPECT_LE(share, 1);
    }
  }
}

} // namespace
