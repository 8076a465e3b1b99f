// The record's curves as the page draws them: labels, output axes and identical curves named
// together; the input and output curves of LUT tags; and the report's lines that misread
// their tag's data, each checked against the report the tool writes.
#include "record/record.h"
#include "record/record_parts.h"

#include "driver/driver.h"
#include "loaded_image.h"
#include "profile_builder.h"
#include "report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ProfileRecord record_of(const Bytes &file) {
  return read_record(image_of(file), file.size() < 4 ? 0 : be32_value(file.data()), file.size(),
                     {"en-US"});
}

Tag tag(const char (&signature)[5], Bytes data) {
  return Tag{sig4(signature), std::move(data)};
}
Tag same(const char (&signature)[5], std::size_t index) {
  return Tag{sig4(signature), {}, index};
}

Bytes profile(std::vector<Tag> tags, ProfileLayout layout = {}) {
  layout.tags = std::move(tags);
  return build_profile(layout);
}

Bytes v4_profile(std::vector<Tag> tags) {
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x30;
  return profile(std::move(tags), layout);
}

const std::vector<double> srgb = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
const char srgb_label[] = "parametric type 3: gamma 2.4, a 0.94786, b 0.05214, c 0.0774, d 0.04045";

// A table of `count` entries from f(x), x from 0 to 1, as 16-bit values.
template <typename F> std::vector<std::uint16_t> table(std::size_t count, F f) {
  std::vector<std::uint16_t> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = static_cast<std::uint16_t>(std::lround(f(i / (count - 1.0)) * 65535));
  }
  return entries;
}

std::vector<std::uint16_t> ramp(std::size_t count, std::uint16_t top = 65535) {
  std::vector<std::uint16_t> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = static_cast<std::uint16_t>(std::lround(i * (top / (count - 1.0))));
  }
  return entries;
}

// SMPTE ST 2084 (PQ): the signal's luminance as a share of 10 000 cd/m^2, and its inverse.
constexpr double pq_m1 = 2610.0 / 16384, pq_m2 = 2523.0 / 4096 * 128, pq_c1 = 3424.0 / 4096,
                 pq_c2 = 2413.0 / 4096 * 32, pq_c3 = 2392.0 / 4096 * 32;
double pq_eotf(double e) {
  const double p = std::pow(e, 1 / pq_m2);
  return std::pow(std::max(p - pq_c1, 0.0) / (pq_c2 - pq_c3 * p), 1 / pq_m1);
}
double pq_inverse(double y) {
  const double p = std::pow(y, pq_m1);
  return std::pow((pq_c1 + pq_c2 * p) / (1 + pq_c3 * p), pq_m2);
}

std::vector<std::optional<std::uint32_t>> same_as_of(const std::vector<CurveRecord> &curves) {
  std::vector<std::optional<std::uint32_t>> places;
  for (const CurveRecord &curve : curves) {
    places.push_back(curve.same_as);
  }
  return places;
}

// --- Labels ---

TEST(Curves, FixedDecimalsAreTheShortestThatStoreAlike) {
  const struct {
    std::int64_t raw, scale;
    const char *text;
  } cases[] = {
      {563, 256, "2.2"},
      {461, 256, "1.8"},
      {256, 256, "1"},
      {0, 256, "0"},
      {1, 256, "0.004"},
      {65535, 256, "255.996"},
      {157286, 65536, "2.4"},
      {144128, 65536, "2.19922"},
      {144179, 65536, "2.2"},
      {62119, 65536, "0.94786"},
      {65536, 65536, "1"},
      {-65536, 65536, "-1"},
      {-1, 65536, "-0.00002"},
      {1, 65536, "0.00002"},
      {INT32_MIN, 65536, "-32768"},
      {INT32_MAX, 65536, "32767.99998"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(fixed_decimal(c.raw, c.scale), c.text) << c.raw << " / " << c.scale;
  }
  // Every value reads back as its own step, and one decimal fewer reaches none.
  const auto stores_as = [](double value, std::int64_t scale) {
    return static_cast<std::int64_t>(std::llround(value * static_cast<double>(scale)));
  };
  for (const std::int64_t scale : {std::int64_t{256}, std::int64_t{65536}}) {
    for (std::int64_t raw = -70000; raw <= 70000; raw += scale == 256 ? 1 : 7) {
      const std::string text = fixed_decimal(raw, scale);
      ASSERT_EQ(stores_as(std::strtod(text.c_str(), nullptr), scale), raw) << text;
      const std::size_t point = text.find('.');
      if (point == std::string::npos) {
        continue;
      }
      const int decimals = static_cast<int>(text.size() - point - 1);
      const double step = std::pow(10.0, decimals - 1);
      const double nearest = std::round(raw / static_cast<double>(scale) * step) / step;
      ASSERT_NE(stores_as(nearest, scale), raw) << text << " has a shorter form";
    }
  }
}

TEST(Curves, EachKindLabelled) {
  const auto cut = [](Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  Tag cut_gamma = tag("rTRC", curve_type(1, {563}));
  cut_gamma.size = 13;
  Tag cut_type = tag("rTRC", para_type(3, srgb));
  cut_type.size = 9;
  std::vector<std::uint16_t> ramp_1024 = ramp(1024);
  const struct {
    const char *name;
    Tag curve;
    CurveKind kind;
    const char *label;
    std::optional<double> gamma;
  } cases[] = {
      {"identity", tag("rTRC", curve_type(0)), CurveKind::Identity, "identity", {}},
      {"gamma 2.2", tag("rTRC", curve_type(1, {563})), CurveKind::Gamma, "gamma 2.2", 563 / 256.0},
      {"gamma 1", tag("rTRC", curve_type(1, {256})), CurveKind::Gamma, "gamma 1", 1.0},
      {"gamma cut short", cut_gamma, CurveKind::Gamma, "gamma, cut short", {}},
      {"table",
       tag("rTRC", curve_type(1024, ramp_1024)),
       CurveKind::Table,
       "table of 1024 entries",
       {}},
      {"para 0", tag("rTRC", para_type(0, {2.2})), CurveKind::Parametric, "gamma 2.2",
       144179 / 65536.0},
      // A u8Fixed8 gamma of 2.2 carried into a para: its own digits, not 2.2.
      {"para 0 from 563 / 256", tag("rTRC", para_type(0, {563 / 256.0})), CurveKind::Parametric,
       "gamma 2.19922", 563 / 256.0},
      {"para 1",
       tag("rTRC", para_type(1, {2.2, 1.5, -0.5})),
       CurveKind::Parametric,
       "parametric type 1: gamma 2.2, a 1.5, b -0.5",
       {}},
      {"para 2",
       tag("rTRC", para_type(2, {2.2, 1.5, -0.5, 0.1})),
       CurveKind::Parametric,
       "parametric type 2: gamma 2.2, a 1.5, b -0.5, c 0.1",
       {}},
      {"para 3", tag("rTRC", para_type(3, srgb)), CurveKind::Parametric, srgb_label, {}},
      {"para 4",
       tag("rTRC", para_type(4, {2.4, 0.9479, 0.0521, 0.0774, 0.0405, 0.01, -0.02})),
       CurveKind::Parametric,
       "parametric type 4: gamma 2.4, a 0.9479, b 0.0521, c 0.0774, d 0.0405, e 0.01, f -0.02",
       {}},
      {"para of an unknown type",
       tag("rTRC", para_type(9, {1})),
       CurveKind::Parametric,
       "parametric type 9, unknown",
       {}},
      {"para without its parameters",
       tag("rTRC", cut(para_type(3, srgb), 20)),
       CurveKind::Parametric,
       "parametric type 3, cut short",
       {}},
      {"para without its function type",
       cut_type,
       CurveKind::Parametric,
       "parametric, cut short",
       {}},
      {"no curve", tag("rTRC", xyz_type(0.9642, 1, 0.8249)), CurveKind::Broken, "unreadable", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRecord record = record_of(profile({c.curve, tag("wtpt", xyz_type(1, 1, 1))}));
    ASSERT_EQ(record.curves.size(), 1u);
    const CurveRecord &curve = record.curves[0];
    EXPECT_EQ(curve.kind, c.kind);
    EXPECT_EQ(curve.label, c.label);
    if (c.gamma) {
      EXPECT_EQ(curve.gamma, *c.gamma);
    }
  }
}

TEST(Curves, OutputNamedByTagAndConnectionSpace) {
  const struct {
    const char *name;
    std::uint32_t colour_space, pcs;
    std::vector<Tag> tags;
    std::vector<CurveOutput> outputs;
  } cases[] = {
      {"grey over XYZ",
       sig4("GRAY"),
       sig4("XYZ "),
       {tag("kTRC", curve_type(1, {563}))},
       {CurveOutput::Y}},
      {"grey over Lab",
       sig4("GRAY"),
       sig4("Lab "),
       {tag("kTRC", curve_type(1, {563}))},
       {CurveOutput::LStar}},
      {"grey over neither",
       sig4("GRAY"),
       sig4("RGB "),
       {tag("kTRC", curve_type(0))},
       {CurveOutput::Unknown}},
      {"RGB",
       sig4("RGB "),
       sig4("XYZ "),
       {tag("rTRC", curve_type(0)), tag("gTRC", curve_type(0)), tag("bTRC", curve_type(0))},
       {CurveOutput::Linear, CurveOutput::Linear, CurveOutput::Linear}},
      // The matrix model has no Lab form; the curves still give linear channels.
      {"RGB over Lab",
       sig4("RGB "),
       sig4("Lab "),
       {tag("gTRC", para_type(0, {2.2}))},
       {CurveOutput::Linear}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ProfileLayout layout;
    layout.header.colour_space = c.colour_space;
    layout.header.connection_space = c.pcs;
    const ProfileRecord record = record_of(profile(c.tags, layout));
    std::vector<CurveOutput> outputs;
    for (const CurveRecord &curve : record.curves) {
      outputs.push_back(curve.output);
    }
    EXPECT_EQ(outputs, c.outputs);
  }
  // Without a header, a grey curve's output is not known.
  Bytes file = profile({tag("kTRC", curve_type(0))});
  std::memset(file.data() + 20, 0, 4);
  EXPECT_EQ(record_of(file).curves.at(0).output, CurveOutput::Unknown);
}

TEST(Curves, IdenticalCurvesNamedTogether) {
  const std::vector<std::uint16_t> ramp_4096 = ramp(4096);
  std::vector<std::uint16_t> last_differs = ramp_4096;
  last_differs.back() = 65534;
  const std::vector<std::uint16_t> long_ramp = ramp(70000);
  Tag cut_table = tag("gTRC", curve_type(4, {0, 100, 200, 300}));
  cut_table.size = 18;
  Tag cut_too = tag("bTRC", curve_type(4, {0, 100, 200, 300}));
  cut_too.size = 18;
  using Places = std::vector<std::optional<std::uint32_t>>;
  const struct {
    const char *name;
    std::vector<Tag> tags;
    Places same_as;
  } cases[] = {
      {"shared data",
       {tag("rTRC", curve_type(1, {563})), same("gTRC", 0), same("bTRC", 0)},
       {std::nullopt, 0u, 0u}},
      {"equal parameters in three places",
       {tag("rTRC", para_type(3, srgb)), tag("gTRC", para_type(3, srgb)),
        tag("bTRC", para_type(3, srgb))},
       {std::nullopt, 0u, 0u}},
      {"equal tables in three places",
       {tag("rTRC", curve_type(4096, ramp_4096)), tag("gTRC", curve_type(4096, ramp_4096)),
        tag("bTRC", curve_type(4096, ramp_4096))},
       {std::nullopt, 0u, 0u}},
      {"tables whose last entries differ",
       {tag("rTRC", curve_type(4096, ramp_4096)), tag("gTRC", curve_type(4096, last_differs)),
        tag("bTRC", curve_type(4096, ramp_4096))},
       {std::nullopt, std::nullopt, 0u}},
      {"the same gamma as curv and para: two kinds",
       {tag("rTRC", curve_type(1, {563})), tag("gTRC", para_type(0, {563 / 256.0}))},
       {std::nullopt, std::nullopt}},
      {"two identities and a gamma",
       {tag("rTRC", curve_type(0)), tag("gTRC", curve_type(1, {256})), tag("bTRC", curve_type(0))},
       {std::nullopt, std::nullopt, 0u}},
      {"kTRC with the others", // grey beside RGB: its curve is compared too
       {tag("rTRC", curve_type(0)), tag("kTRC", curve_type(0))},
       {std::nullopt, 0u}},
      {"cut-short tables are not compared",
       {tag("rTRC", curve_type(4, {0, 100, 200, 300})), cut_table, cut_too},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"long tables: only the same bytes",
       {tag("rTRC", curve_type(70000, long_ramp)), same("gTRC", 0),
        tag("bTRC", curve_type(70000, long_ramp))},
       {std::nullopt, 0u, std::nullopt}},
      {"two curves that are none",
       {tag("rTRC", xyz_type(1, 1, 1)), tag("gTRC", xyz_type(1, 1, 1))},
       {std::nullopt, std::nullopt}},
      {"different gammas",
       {tag("rTRC", curve_type(1, {563})), tag("gTRC", curve_type(1, {564}))},
       {std::nullopt, std::nullopt}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRecord record = record_of(profile(c.tags));
    EXPECT_EQ(same_as_of(record.curves), c.same_as);
    // Tone curves keep their points whatever they equal.
    for (const CurveRecord &curve : record.curves) {
      if (curve.same_as) {
        EXPECT_EQ(curve.points, record.curves[*curve.same_as].points);
      }
    }
  }
}

// --- LUT curves ---

struct LutEntry {
  LutStage stage;
  std::uint32_t channel;
  CurveKind kind;
  std::string label;
  std::optional<std::uint32_t> same_as;
  std::size_t points;
  std::string error;
};

void expect_lut_curves(const ProfileRecord &record, const std::vector<LutEntry> &expected) {
  ASSERT_EQ(record.lut_curves.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    const LutCurveRecord &got = record.lut_curves[k];
    EXPECT_EQ(got.stage, expected[k].stage);
    EXPECT_EQ(got.channel, expected[k].channel);
    EXPECT_EQ(got.curve.kind, expected[k].kind);
    EXPECT_EQ(got.curve.label, expected[k].label);
    EXPECT_EQ(got.curve.same_as, expected[k].same_as);
    EXPECT_EQ(got.curve.points.size(), expected[k].points);
    EXPECT_EQ(got.curve.error, expected[k].error);
    for (const auto &[x, y] : got.curve.points) {
      EXPECT_TRUE(x >= 0 && x <= 1 && y >= 0 && y <= 1);
    }
  }
}

TEST(LutCurves, Lut8AndLut16Tables) {
  const std::vector<std::uint16_t> up = ramp(256, 255);
  std::vector<std::uint16_t> down(up.rbegin(), up.rend());
  const ProfileRecord record =
      record_of(profile({tag("A2B0", lut8_tables_type(2, {up, up, up}, {down, up, up})),
                         tag("B2A0", lut16_tables_type(3, {ramp(4096), table(4096, pq_eotf)},
                                                       {ramp(2), ramp(2), ramp(2)}))}));
  const std::string l256 = "table of 256 entries";
  expect_lut_curves(record,
                    {{LutStage::Input, 0, CurveKind::Table, l256, {}, 256, ""},
                     {LutStage::Input, 1, CurveKind::Table, l256, 0u, 0, ""},
                     {LutStage::Input, 2, CurveKind::Table, l256, 0u, 0, ""},
                     {LutStage::Output, 0, CurveKind::Table, l256, {}, 256, ""},
                     {LutStage::Output, 1, CurveKind::Table, l256, 0u, 0, ""},
                     {LutStage::Output, 2, CurveKind::Table, l256, 0u, 0, ""},
                     {LutStage::Input, 0, CurveKind::Table, "table of 4096 entries", {}, 256, ""},
                     {LutStage::Input, 1, CurveKind::Table, "table of 4096 entries", {}, 256, ""},
                     {LutStage::Output, 0, CurveKind::Table, "table of 2 entries", {}, 2, ""},
                     {LutStage::Output, 1, CurveKind::Table, "table of 2 entries", 8u, 0, ""},
                     {LutStage::Output, 2, CurveKind::Table, "table of 2 entries", 8u, 0, ""}});
  for (const LutCurveRecord &lut : record.lut_curves) {
    EXPECT_EQ(signature_text(lut.curve.tag), lut.curve.index == 0 ? "A2B0" : "B2A0");
  }
  // Every lut8 entry is there, over 255; the lut16 output after a CLUT of 3 x 3 x 3 x 3.
  const auto &up_points = record.lut_curves[0].curve.points;
  const auto &down_points = record.lut_curves[3].curve.points;
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(up_points[i], (std::array<double, 2>{i / 255.0, i / 255.0}));
    EXPECT_EQ(down_points[i], (std::array<double, 2>{i / 255.0, (255 - i) / 255.0}));
  }
  EXPECT_EQ(record.lut_curves[8].curve.points,
            (std::vector<std::array<double, 2>>{{0, 0}, {1, 1}}));
  // The PQ table: 256 of its 4096 entries, the ends among them.
  const auto &pq = record.lut_curves[7].curve.points;
  EXPECT_EQ(pq.front(), (std::array<double, 2>{0, 0}));
  EXPECT_EQ(pq.back(), (std::array<double, 2>{1, 1}));
  for (const auto &[x, y] : pq) {
    EXPECT_NEAR(y, pq_eotf(x), 0.5 / 65535 + 1e-12) << x;
  }
}

// A Rec. 2100 PQ profile keeps its transfer function as tables in its mAB and mBA curves.
TEST(LutCurves, PqCurvesOfARec2100Profile) {
  const Bytes eotf = curve_type(1024, table(1024, pq_eotf));
  const Bytes inverse = curve_type(1024, table(1024, pq_inverse));
  const Bytes identity = curve_type(0);
  ProfileLayout layout;
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x40;
  layout.header.device_class = sig4("mntr");
  const Bytes file = profile({tag("A2B0", lut_ab_sets_type(sig4("mAB "), 3, 3,
                                                           {.a = {eotf, eotf, eotf},
                                                            .b = {identity, identity, identity},
                                                            .grid = {2, 2, 2}})),
                              tag("B2A0", lut_ab_sets_type(sig4("mBA "), 3, 3,
                                                           {.a = {inverse, inverse, inverse},
                                                            .b = {identity, identity, identity},
                                                            .grid = {2, 2, 2}}))},
                             layout);
  const ProfileRecord record = record_of(file);
  const std::string t1024 = "table of 1024 entries";
  expect_lut_curves(record, {{LutStage::A, 0, CurveKind::Table, t1024, {}, 256, ""},
                             {LutStage::A, 1, CurveKind::Table, t1024, 0u, 0, ""},
                             {LutStage::A, 2, CurveKind::Table, t1024, 0u, 0, ""},
                             {LutStage::B, 0, CurveKind::Identity, "identity", {}, 2, ""},
                             {LutStage::B, 1, CurveKind::Identity, "identity", 3u, 0, ""},
                             {LutStage::B, 2, CurveKind::Identity, "identity", 3u, 0, ""},
                             {LutStage::B, 0, CurveKind::Identity, "identity", {}, 2, ""},
                             {LutStage::B, 1, CurveKind::Identity, "identity", 6u, 0, ""},
                             {LutStage::B, 2, CurveKind::Identity, "identity", 6u, 0, ""},
                             {LutStage::A, 0, CurveKind::Table, t1024, {}, 256, ""},
                             {LutStage::A, 1, CurveKind::Table, t1024, 9u, 0, ""},
                             {LutStage::A, 2, CurveKind::Table, t1024, 9u, 0, ""}});
  const auto &eotf_points = record.lut_curves[0].curve.points;
  const auto &inverse_points = record.lut_curves[9].curve.points;
  for (std::size_t k = 0; k < 256; ++k) {
    const double x = std::round(k * 1023.0 / 255) / 1023;
    EXPECT_DOUBLE_EQ(eotf_points[k][0], x);
    EXPECT_NEAR(eotf_points[k][1], pq_eotf(x), 0.5 / 65535 + 1e-12) << x;
    EXPECT_NEAR(inverse_points[k][1], pq_inverse(x), 0.5 / 65535 + 1e-12) << x;
  }
  // Half the signal is under 1 % of the peak; 0.75 about 10 %.
  EXPECT_NEAR(pq_eotf(0.5), 0.00922, 1e-5);
  EXPECT_NEAR(pq_eotf(0.75), 0.0983, 1e-4);
}

// Each curve of a set starts at the 4-byte boundary after the one before it.
TEST(LutCurves, CurveSetsStepOverFourByteBoundaries) {
  const Bytes odd = curve_type(3, {0, 30000, 65535}); // 18 bytes, padded to 20
  const Bytes gamma = curve_type(1, {563});           // 14, padded to 16
  const Bytes type1 = para_type(1, {2.2, 1.5, -0.5}); // 24
  const Bytes type0 = para_type(0, {1.8});            // 16
  const Bytes type4 = para_type(4, {2.4, 0.9, 0.1, 0.07, 0.04, 0.01, 0.02}); // 40
  const ProfileRecord record = record_of(profile({tag(
      "A2B0",
      lut_ab_sets_type(
          sig4("mAB "), 3, 2,
          {.a = {odd, gamma, type1}, .m = {type0, type4}, .b = {odd, odd}, .grid = {2, 2, 2}}))}));
  expect_lut_curves(record,
                    {{LutStage::A, 0, CurveKind::Table, "table of 3 entries", {}, 3, ""},
                     {LutStage::A, 1, CurveKind::Gamma, "gamma 2.2", {}, 256, ""},
                     {LutStage::A,
                      2,
                      CurveKind::Parametric,
                      "parametric type 1: gamma 2.2, a 1.5, b -0.5",
                      {},
                      256,
                      ""},
                     {LutStage::M, 0, CurveKind::Parametric, "gamma 1.8", {}, 256, ""},
                     {LutStage::M,
                      1,
                      CurveKind::Parametric,
                      "parametric type 4: gamma 2.4, a 0.9, b 0.1, c 0.07, d 0.04, e 0.01, f 0.02",
                      {},
                      256,
                      ""},
                     // Alike across the sets of one tag too: drawn as A's first.
                     {LutStage::B, 0, CurveKind::Table, "table of 3 entries", 0u, 0, ""},
                     {LutStage::B, 1, CurveKind::Table, "table of 3 entries", 0u, 0, ""}});
  EXPECT_EQ(record.lut_curves[0].curve.points[1], (std::array<double, 2>{0.5, 30000 / 65535.0}));
  // mBA lays its sets out the other way round: B, M over the inputs, A over the outputs.
  const ProfileRecord btoa = record_of(profile(
      {tag("B2A0", lut_ab_sets_type(sig4("mBA "), 2, 1,
                                    {.a = {type0}, .m = {gamma, gamma}, .b = {odd, type1}}))}));
  expect_lut_curves(btoa, {{LutStage::B, 0, CurveKind::Table, "table of 3 entries", {}, 3, ""},
                           {LutStage::B,
                            1,
                            CurveKind::Parametric,
                            "parametric type 1: gamma 2.2, a 1.5, b -0.5",
                            {},
                            256,
                            ""},
                           {LutStage::M, 0, CurveKind::Gamma, "gamma 2.2", {}, 256, ""},
                           {LutStage::M, 1, CurveKind::Gamma, "gamma 2.2", 2u, 0, ""},
                           {LutStage::A, 0, CurveKind::Parametric, "gamma 1.8", {}, 256, ""}});
}

// Counts and offsets from the file never drive a read or an allocation unchecked.
TEST(LutCurves, HostileCountsAndOffsets) {
  const Bytes identity = curve_type(0);
  const auto set_offset = [](Bytes data, std::size_t field, std::uint32_t offset) {
    const Bytes word = be32(offset);
    std::copy(word.begin(), word.end(), data.begin() + static_cast<std::ptrdiff_t>(field));
    return data;
  };
  const Bytes three = lut_ab_sets_type(sig4("mAB "), 3, 3, {.a = {identity, identity, identity}});
  const Bytes mft2_head = lut16_type(3, 3, 2, 1, 2);
  const std::string past = "its data lies past the end";
  const std::string no_length = "the curve before it has no length to step over";
  const struct {
    const char *name;
    Bytes data;
    std::vector<LutEntry> expected;
  } cases[] = {
      {"200 inputs: the first 16 curves",
       lut_ab_sets_type(sig4("mAB "), 200, 0, {.a = std::vector<Bytes>(20, identity)}),
       [&] {
         std::vector<LutEntry> entries;
         for (std::uint32_t k = 0; k < 16; ++k) {
           entries.push_back({LutStage::A, k, CurveKind::Identity, "identity",
                              k == 0 ? std::nullopt : std::optional<std::uint32_t>(0),
                              k == 0 ? 2u : 0u, ""});
         }
         entries.push_back({LutStage::A,
                            16,
                            CurveKind::Broken,
                            "not read",
                            {},
                            0,
                            "200 channels: the curves of the first 16 are read"});
         return entries;
       }()},
      {"A curves past the end",
       set_offset(three, 28, 0x7FFFFFF0),
       {{LutStage::A, 0, CurveKind::Broken, "unreadable", {}, 0, past},
        {LutStage::A, 1, CurveKind::Broken, "unreadable", {}, 0, no_length}}},
      {"a curve that is none",
       set_offset(three, 28, 8),
       {{LutStage::A, 0, CurveKind::Broken, "unreadable", {}, 0, "its type '    ' is not a curve"},
        {LutStage::A, 1, CurveKind::Broken, "unreadable", {}, 0, no_length}}},
      {"an A curve of 2^32 - 1 entries, then one past the end",
       lut_ab_sets_type(sig4("mAB "), 2, 0, {.a = {curve_type(0xFFFFFFFF), identity}}),
       {{LutStage::A,
         0,
         CurveKind::Table,
         "table of 4294967295 entries",
         {},
         6,
         "the curve declares 4294967295 entries; 6 lie inside the data"},
        {LutStage::A, 1, CurveKind::Broken, "unreadable", {}, 0, past}}},
      {"offsets cut short",
       Bytes(be32(sig4("mAB ")) + be32(0) + Bytes{1, 1, 0, 0} + be32(0)),
       {{LutStage::A, 0, CurveKind::Broken, "unreadable", {}, 0, "the curves' offset is cut short"},
        {LutStage::M,
         0,
         CurveKind::Broken,
         "unreadable",
         {},
         0,
         "the curves' offset is cut short"}}},
      {"mBA channels cut short",
       Bytes(be32(sig4("mBA ")) + be32(0) + Bytes{1}),
       {{LutStage::B,
         0,
         CurveKind::Broken,
         "unreadable",
         {},
         0,
         "the channel counts are cut short"}}},
      {"mft2 of one-entry input tables and no room for its output ones",
       mft2_head + Bytes(2 * 3 + 2 * 3 * 8, 0),
       [&] {
         // Tables with errors are never drawn as one.
         std::vector<LutEntry> entries;
         for (std::uint32_t k = 0; k < 3; ++k) {
           entries.push_back({LutStage::Input,
                              k,
                              CurveKind::Table,
                              "table of 1 entry",
                              {},
                              0,
                              "a table of 1 entry is no curve: it needs 2 or more"});
         }
         for (std::uint32_t k = 0; k < 3; ++k) {
           entries.push_back({LutStage::Output,
                              k,
                              CurveKind::Table,
                              "table of 2 entries",
                              {},
                              0,
                              "the table declares 2 entries; 0 lie inside the data"});
         }
         return entries;
       }()},
      {"mft2 without its entry counts",
       Bytes(mft2_head.begin(), mft2_head.end() - 4),
       {{LutStage::Input,
         0,
         CurveKind::Broken,
         "unreadable",
         {},
         0,
         "the table entry counts are cut short"}}},
      {"mft1 of 255 inputs and a grid of 255^255", lut8_type(255, 1, 255, Bytes(2 * 256, 7)),
       [&] {
         // Two input tables are held, and alike; the others and the output lie past the end.
         std::vector<LutEntry> entries = {
             {LutStage::Input, 0, CurveKind::Table, "table of 256 entries", {}, 256, ""},
             {LutStage::Input, 1, CurveKind::Table, "table of 256 entries", 0u, 0, ""}};
         for (std::uint32_t k = 2; k < 16; ++k) {
           entries.push_back({LutStage::Input,
                              k,
                              CurveKind::Table,
                              "table of 256 entries",
                              {},
                              0,
                              "the table declares 256 entries; 0 lie inside the data"});
         }
         entries.push_back({LutStage::Input,
                            16,
                            CurveKind::Broken,
                            "not read",
                            {},
                            0,
                            "255 channels: the curves of the first 16 are read"});
         entries.push_back({LutStage::Output,
                            0,
                            CurveKind::Table,
                            "table of 256 entries",
                            {},
                            0,
                            "the table declares 256 entries; 0 lie inside the data"});
         return entries;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_lut_curves(record_of(profile({tag("A2B0", c.data)})), c.expected);
  }
}

// Ten tags' curves at most, each data once, and 16384 points in all.
TEST(LutCurves, TenTagsOfTheirOwnDataAndABoundOnPoints) {
  std::vector<std::vector<std::uint16_t>> inputs;
  for (std::uint16_t k = 0; k < 16; ++k) {
    inputs.push_back(ramp(256, static_cast<std::uint16_t>(200 + k)));
  }
  const Bytes lut = lut8_tables_type(0, inputs, {});
  std::vector<Tag> tags = {tag("A2B0", lut), same("A2B1", 0)};
  for (int k = 0; k < 11; ++k) {
    tags.push_back(tag("A2B2", lut));
  }
  const ProfileRecord record = record_of(profile(tags));
  ASSERT_EQ(record.lut_curves.size(), 10u * 16);
  std::size_t points = 0;
  for (std::size_t k = 0; k < record.lut_curves.size(); ++k) {
    SCOPED_TRACE(k);
    const CurveRecord &curve = record.lut_curves[k].curve;
    EXPECT_EQ(curve.index, k / 16 == 0 ? 0u : k / 16 + 1); // A2B1 shares A2B0's data
    EXPECT_EQ(curve.same_as, std::nullopt);
    points += curve.points.size();
    EXPECT_EQ(curve.points.size(), k < 64 ? 256u : 0u);
    EXPECT_EQ(curve.error,
              k < 64 ? "" : "not sampled: the record holds at most 16384 points of LUT curves");
  }
  EXPECT_EQ(points, record_most_lut_points);
}

// --- The report's lines ---

struct Note {
  std::uint32_t index;
  const char *tag;
  std::uint32_t position;
  std::string line, note;
};

std::string mab_precision(const char *name, const char *clut) {
  return std::string(name) +
         " has no precision byte here: the line shows the last character of its type "
         "signature. " +
         clut;
}
std::string mab_grid(const char *name, const char *grid) {
  return std::string("Byte 10 of ") + name + " is padding, not the grid: " + grid + ".";
}
std::string mab_entries(const char *name, const char *bytes, const char *curves) {
  return std::string(name) + " has no table entry counts: bytes " + bytes + " are other data. " +
         curves;
}
const std::string precision_blank = "Precision:   (1 = 8 bit, 2 = 16 bit)";
const std::string lut8_entries =
    "lut8Type (mft1) stores no entry counts: each of its tables has 256 entries, and bytes ";
std::string para_note(int type, const std::string &label) {
  return "The data is a parametric curve (para), not a table: the line reads its function type (" +
         std::to_string(type) +
         ") and the two reserved bytes after it as one count. The curve is " + label + ".";
}
const std::string gamma_22 = "A curve of one entry holds a gamma, not a table: gamma 2.2 (stored "
                             "as 2.19921875).";
std::string mluc_note(int records, bool description) {
  return "The data is a multi-localized text (mluc, " + std::to_string(records) +
         (records == 1 ? " record" : " records") + " of UTF-16), not " +
         (description ? "textDescriptionType (desc): the line reads its bytes from 12 on as "
                        "ASCII text, where mluc keeps its record size"
                      : "textType (text): the line reads its bytes from 8 on as text, where "
                        "mluc keeps its record count") +
         ", so it shows none of its texts.";
}

std::vector<Tag> v4_tags() {
  return {tag("desc", mluc_type({{"en", "US", u"Display"}, {"de", "DE", u"Bildschirm"}})),
          tag("cprt", mluc_type({{"en", "US", u"Public domain"}})),
          tag("wtpt", xyz_type(0.9642, 1, 0.8249)),
          tag("rTRC", para_type(3, srgb)),
          same("gTRC", 3),
          same("bTRC", 3),
          tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3, {17, 17, 17})),
          tag("B2A0", lut_ab_type(sig4("mBA "), 3, 4, {9, 9, 9}))};
}

TEST(ReportNotes, EachLineThatMisreadsItsData) {
  const std::vector<std::uint16_t> up = ramp(256, 255);
  Tag short_lut16 = tag("A2B0", lut16_tables_type(2, {ramp(2)}, {ramp(2)}));
  short_lut16.size = 48;
  Tag short_curve = tag("rTRC", curve_type(0));
  short_curve.size = 8;
  const Bytes unended = be32(sig4("text")) + be32(0) + ascii("abcd");
  const struct {
    const char *name;
    Bytes file;
    std::vector<Note> notes;
  } cases[] = {
      {"v4: mluc texts, para curves, mAB and mBA",
       v4_profile(v4_tags()),
       {{0, "desc", 2, "", mluc_note(2, true)},
        {1, "cprt", 2, "", mluc_note(1, false)},
        {3, "rTRC", 2, "Grid points: 196608", para_note(3, srgb_label)},
        {4, "gTRC", 2, "Grid points: 196608", para_note(3, srgb_label)},
        {5, "bTRC", 2, "Grid points: 196608", para_note(3, srgb_label)},
        {6, "A2B0", 2, precision_blank,
         mab_precision("lutAtoBType (mAB)", "Its CLUT's entries are 16-bit (precision 2).")},
        {6, "A2B0", 5, "Grid points: 0",
         mab_grid("lutAtoBType (mAB)", "its CLUT has 17 x 17 x 17 points")},
        {6, "A2B0", 6, "Input table entries: 512",
         mab_entries("lutAtoBType (mAB)", "48-49", "It has no A curves.")},
        {6, "A2B0", 7, "Output table entries: 0",
         mab_entries("lutAtoBType (mAB)", "50-51", "It has no B curves.")},
        {7, "B2A0", 2, precision_blank,
         mab_precision("lutBtoAType (mBA)", "Its CLUT's entries are 16-bit (precision 2).")},
        {7, "B2A0", 5, "Grid points: 0",
         mab_grid("lutBtoAType (mBA)", "its CLUT has 9 x 9 x 9 points")},
        {7, "B2A0", 6, "Input table entries: 512",
         mab_entries("lutBtoAType (mBA)", "48-49", "It has no B curves.")},
        {7, "B2A0", 7, "Output table entries: 0",
         mab_entries("lutBtoAType (mBA)", "50-51", "It has no A curves.")}}},
      {"v2: a gamma curve, shared, and a table",
       profile({tag("desc", text_description_type("Display")), tag("cprt", text_type("Free")),
                tag("rTRC", curve_type(1, {563})), same("gTRC", 2),
                tag("bTRC", curve_type(3, {0, 16384, 65535}))}),
       {{2, "rTRC", 2, "Grid points: 1", gamma_22}, {3, "gTRC", 2, "Grid points: 1", gamma_22}}},
      {"curves of every other kind",
       profile({tag("rTRC", curve_type(0)), tag("gTRC", para_type(0, {2.2})),
                tag("bTRC", para_type(9, {1})), tag("kTRC", para_type(3, srgb))}),
       {{0, "rTRC", 2, "Grid points: 0",
         "A curve of no entries is the identity (output equals input), not a grid."},
        {1, "gTRC", 2, "Grid points: 0", para_note(0, "gamma 2.2")},
        {2, "bTRC", 2, "Grid points: 589824", para_note(9, "parametric type 9, unknown")}}},
      {"lut8's entry counts are table data",
       profile({tag("A2B0", lut8_tables_type(2, {up}, {up}))}),
       {{0, "A2B0", 6, "Input table entries: 1", lut8_entries + "48-49 are table data."},
        {0, "A2B0", 7, "Output table entries: 515", lut8_entries + "50-51 are table data."}}},
      {"a whole lut16 is read right",
       profile({tag("A2B0", lut16_tables_type(2, {ramp(2)}, {ramp(2)}))}),
       {}},
      {"a lut16 of 48 bytes, its counts after it",
       profile({short_lut16, tag("wtpt", xyz_type(1, 1, 1))}),
       {{0, "A2B0", 6, "Input table entries: 2",
         "The tag's data is 48 bytes: the line reads its bytes 48-49, past that end, from what "
         "follows."},
        {0, "A2B0", 7, "Output table entries: 2",
         "The tag's data is 48 bytes: the line reads its bytes 50-51, past that end, from what "
         "follows."}}},
      {"a curve's count after its data",
       profile({short_curve, tag("wtpt", xyz_type(1, 1, 1))}),
       {{0, "rTRC", 2, "Grid points: 0",
         "The tag's data is 8 bytes: the line reads its bytes 8-11, past that end, from what "
         "follows."}}},
      {"other types under fixed lines",
       profile({tag("wtpt", curve_type(1, {563})), tag("rTRC", xyz_type(0.9642, 1, 0.8249)),
                tag("cprt", text_description_type("Maker")), tag("desc", text_type("Plain")),
                tag("A2B0", xyz_type(1, 1, 1))}),
       {{0, "wtpt", 2, "X = 1.525879e-005, Y = 5.630000e+002, Z = 2.261735e+004",
         "The data is 'curv', not XYZType: the line reads its bytes 8-19 as three numbers."},
        {1, "rTRC", 2, "Grid points: 63190",
         "The data is 'XYZ ', not a curve: the line reads its bytes 8-11 as an entry count."},
        {2, "cprt", 2, "",
         "The data is 'desc', not textType (text): the line reads its bytes from 8 on as text."},
        {3, "desc", 2, "n",
         "The data is 'text', not textDescriptionType (desc): the line reads its bytes from 12 "
         "on as ASCII text."},
        {4, "A2B0", 2, "Precision:   (1 = 8 bit, 2 = 16 bit)",
         "The data is 'XYZ ', not lut8Type (mft1) or lut16Type (mft2): these lines read its "
         "bytes as if it were one."}}},
      {"a text without its NUL runs on",
       profile({tag("cprt", unended), tag("wtpt", xyz_type(1, 1, 1))}),
       {{0, "cprt", 2, "abcdXYZ ",
         "The text has no NUL within the tag's 12 bytes: the line runs on into the bytes after "
         "them."}}},
      {"mAB without a CLUT, with a CLUT of 8-bit entries, with 200 inputs",
       profile({tag("A2B0", lut_ab_type(sig4("mAB "), 4, 3)),
                tag("A2B1", lut_ab_sets_type(sig4("mAB "), 3, 3,
                                             {.b = {curve_type(0), curve_type(0), curve_type(0)},
                                              .grid = {2, 2, 2},
                                              .precision = 1})),
                tag("A2B2", lut_ab_type(sig4("mAB "), 200, 3, {1}))}),
       {{0, "A2B0", 2, precision_blank, mab_precision("lutAtoBType (mAB)", "It has no CLUT.")},
        {0, "A2B0", 5, "Grid points: 0", mab_grid("lutAtoBType (mAB)", "it has no CLUT")},
        {0, "A2B0", 6, "Input table entries: 0",
         mab_entries("lutAtoBType (mAB)", "48-49", "It has no A curves.")},
        {0, "A2B0", 7, "Output table entries: 0",
         mab_entries("lutAtoBType (mAB)", "50-51", "It has no B curves.")},
        {1, "A2B1", 2, precision_blank,
         mab_precision("lutAtoBType (mAB)", "Its CLUT's entries are 8-bit (precision 1).")},
        {1, "A2B1", 5, "Grid points: 0",
         mab_grid("lutAtoBType (mAB)", "its CLUT has 2 x 2 x 2 points")},
        {1, "A2B1", 6, "Input table entries: 0",
         mab_entries("lutAtoBType (mAB)", "48-49", "It has no A curves.")},
        {1, "A2B1", 7, "Output table entries: 0",
         mab_entries("lutAtoBType (mAB)", "50-51",
                     "Its output curves are its B curves, each a curv or para.")},
        {2, "A2B2", 2, precision_blank,
         mab_precision("lutAtoBType (mAB)", "Its CLUT's entries are 16-bit (precision 2).")},
        {2, "A2B2", 5, "Grid points: 0",
         mab_grid("lutAtoBType (mAB)", "its CLUT's grid is not read for 200 inputs")},
        {2, "A2B2", 6, "Input table entries: 512",
         mab_entries("lutAtoBType (mAB)", "48-49", "It has no A curves.")},
        {2, "A2B2", 7, "Output table entries: 0",
         mab_entries("lutAtoBType (mAB)", "50-51", "It has no B curves.")}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRecord record = record_of(c.file);
    ASSERT_EQ(record.report_notes.size(), c.notes.size());
    for (std::size_t k = 0; k < c.notes.size(); ++k) {
      SCOPED_TRACE(k);
      const ReportNote &got = record.report_notes[k];
      EXPECT_EQ(got.index, c.notes[k].index);
      EXPECT_EQ(signature_text(got.signature), c.notes[k].tag);
      EXPECT_EQ(got.position, c.notes[k].position);
      EXPECT_EQ(got.line, c.notes[k].line);
      EXPECT_EQ(got.note, c.notes[k].note);
    }
  }
}

// No report, no notes: a file shorter than it declares, or a declared size below 132.
TEST(ReportNotes, NoneWithoutAReport) {
  ProfileLayout longer;
  longer.declared_size = 5000;
  EXPECT_EQ(record_of(profile(v4_tags(), longer)).report_notes.size(), 0u);
  Bytes small = v4_profile(v4_tags());
  const Bytes size = be32(131);
  std::copy(size.begin(), size.end(), small.begin());
  EXPECT_EQ(record_of(small).report_notes.size(), 0u);
  EXPECT_EQ(record_of(v4_profile(v4_tags())).report_notes.size(), 13u);
}

// The report of `file` as the tool writes it to a file, or to a terminal.
std::string report_of(const Bytes &file, bool terminal = false) {
  std::FILE *in = std::tmpfile();
  std::FILE *written = std::tmpfile();
  if (!in || !written) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  if (!file.empty()) {
    std::fwrite(file.data(), 1, file.size(), in);
  }
  std::rewind(in);
  const OutputPtr out = new_output(written);
  out->terminal = terminal;
  write_report(in, file.size(), *out); // closes `in`
  flush_output(*out);
  std::string text;
  std::rewind(written);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, written)) > 0;) {
    text.append(buffer, n);
  }
  std::fclose(written);
  return text;
}

// Each note's line is the line the report writes at its entry and place: the report walked
// entry by entry, a text's lines counted from the text itself.
void expect_notes_in_report(const Bytes &file, const ProfileRecord &record) {
  if (record.report_notes.empty()) {
    return;
  }
  const std::string report = report_of(file);
  const ProfileImage image = image_of(file);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    lines.push_back(report.substr(at, end - at));
    at = end == std::string::npos ? report.size() : end + 1;
  }
  std::size_t line = 0;
  while (line < lines.size() && !lines[line].starts_with("Tag count: ")) {
    ++line;
  }
  ++line;
  std::vector<std::size_t> starts;
  for (std::uint32_t i = 0; i < record.rows.size(); ++i) {
    ASSERT_LT(line, lines.size());
    ASSERT_EQ(lines[line], "Tag: " + signature_text(record.tags[i].signature)) << i;
    starts.push_back(line);
    const std::uint64_t data = record.tags[i].offset;
    std::size_t family = 0;
    switch (tag_family(record.tags[i].signature)) {
    case TagFamily::Table: family = 6; break;
    case TagFamily::Xyz:
    case TagFamily::Curve: family = 1; break;
    case TagFamily::Text:
    case TagFamily::Description: {
      const Field<std::string_view> text =
          text_at(image, data + (tag_family(record.tags[i].signature) == TagFamily::Text ? 8 : 12));
      family =
          1 + (text ? static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) : 0);
      break;
    }
    case TagFamily::Other: break;
    }
    line += 2 + family + 1; // Tag, Size, the family's lines, the blank line
  }
  for (const ReportNote &note : record.report_notes) {
    SCOPED_TRACE(note.note);
    ASSERT_LT(note.index, starts.size());
    const std::size_t at = starts[note.index] + note.position;
    ASSERT_LT(at, lines.size());
    std::string written = lines[at];
    // A text's line is the text whole, up to its first 2048 bytes.
    for (std::size_t k = at + 1;
         k < lines.size() && note.position == 2 && written.size() < note.line.size() &&
         note.line[written.size()] == '\n';
         ++k) {
      written += '\n' + lines[k];
    }
    EXPECT_EQ(note.line, written.substr(0, record_most_line_bytes));
  }
}

// Each row's report_line is where the report, as a terminal shows it, has the entry's "Tag:"
// line, and each note's line is there at its position; the last entry's lines end before
// "Run successfully.". Without a report, no row has a line.
void expect_lines_in_terminal_report(const Bytes &file, const ProfileRecord &record) {
  const std::string report = report_of(file, true);
  std::vector<std::string> lines{""}; // lines[n] is line n, from 1
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    lines.push_back(report.substr(at, end - at));
    at = end == std::string::npos ? report.size() : end + 1;
  }
  if (lines.back() != "Run successfully.") {
    for (const RowRecord &row : record.rows) {
      ASSERT_FALSE(row.report_line);
    }
    return;
  }
  for (std::uint32_t i = 0; i < record.rows.size(); ++i) {
    ASSERT_TRUE(record.rows[i].report_line) << i;
    const std::uint32_t line = *record.rows[i].report_line;
    ASSERT_LT(line, lines.size());
    ASSERT_EQ(lines[line], "Tag: " + signature_text(record.tags[i].signature)) << i;
    ASSERT_EQ(lines[line + 1].substr(0, 6), "Size: ") << i;
    if (i + 1 == record.tag_entries) {
      // Then "Run successfully.", after "Tag table ends outside the profile." where it does.
      const std::uint32_t after = line + entry_line_count(tag_family(record.tags[i].signature));
      const bool cut = record.tag_count.value_or(0) > record.tag_entries;
      ASSERT_EQ(after, lines.size() - (cut ? 2 : 1)) << i;
      ASSERT_TRUE(!cut || lines[after] == "Tag table ends outside the profile.");
    }
  }
  for (const ReportNote &note : record.report_notes) {
    const std::string &shown = lines[*record.rows[note.index].report_line + note.position];
    // On a terminal a control byte shows as '?': compared up to the first.
    const std::size_t plain = std::min(
        note.line.size(),
        static_cast<std::size_t>(
            std::find_if(note.line.begin(), note.line.end(),
                         [](char c) { return is_control(static_cast<unsigned char>(c)); }) -
            note.line.begin()));
    EXPECT_EQ(shown.substr(0, plain), note.line.substr(0, plain)) << note.note;
  }
}

struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ t >> 15) * (t | 1);
    t ^= t + (t ^ t >> 7) * (t | 61);
    return t ^ t >> 14;
  }
  std::uint32_t below(std::uint64_t n) { return static_cast<std::uint32_t>(next() * n >> 32); }
};

void put32(Bytes &bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) {
    bytes[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
  }
}

TEST(ReportNotes, EveryLineIsTheReportsOwn) {
  const std::vector<std::uint16_t> up = ramp(256, 255);
  std::vector<Tag> tags = v4_tags();
  tags.push_back(tag("A2B1", lut8_tables_type(2, {up}, {up})));
  tags.push_back(tag("targ", text_type("line one\nline two")));
  tags.push_back(tag("lumi", xyz_type(80, 80, 80)));
  tags.push_back(tag("dmnd", text_description_type("Maker")));
  tags.push_back(tag("B2A1", lut16_tables_type(2, {ramp(2)}, {ramp(2)})));
  tags.push_back(tag("gamt", lut_ab_sets_type(sig4("mBA "), 1, 1, {.a = {curve_type(0)}})));
  const Bytes fixture = v4_profile(tags);
  const ProfileRecord whole = record_of(fixture);
  ASSERT_GE(whole.report_notes.size(), 13u);
  expect_notes_in_report(fixture, whole);
  expect_lines_in_terminal_report(fixture, whole);
  ASSERT_EQ(whole.rows[0].report_line, 25u); // after the header's lines and the tag count

  const std::uint32_t types[] = {sig4("mluc"),
                                 sig4("desc"),
                                 sig4("text"),
                                 sig4("XYZ "),
                                 sig4("curv"),
                                 sig4("para"),
                                 sig4("mAB "),
                                 sig4("mBA "),
                                 sig4("mft2"),
                                 sig4("mft1"),
                                 0};
  const std::uint32_t names[] = {sig4("desc"), sig4("cprt"), sig4("wtpt"), sig4("rTRC"),
                                 sig4("A2B0"), sig4("targ"), sig4("dmnd"), sig4("zzzz")};
  Random random{24};
  std::size_t checked = 0;
  for (int iteration = 0; iteration < 1500; ++iteration) {
    SCOPED_TRACE(iteration);
    Bytes bytes = fixture;
    for (std::uint32_t m = 1 + random.below(4); m > 0; --m) {
      const std::size_t i = random.below(tags.size());
      const std::uint32_t offset = be32_value(bytes.data() + 136 + 12 * i);
      switch (random.below(6)) {
      case 0: bytes[random.below(bytes.size())] = static_cast<std::uint8_t>(random.next()); break;
      case 1:
        put32(bytes, std::size_t{offset} + 4 * random.below(14), random.next() >> random.below(32));
        break;
      case 2: put32(bytes, offset, types[random.below(std::size(types))]); break;
      case 3: put32(bytes, 136 + 12 * i, random.below(bytes.size() + 16)); break;
      case 4: put32(bytes, 140 + 12 * i, random.below(200)); break;
      default: put32(bytes, 132 + 12 * i, names[random.below(std::size(names))]); break;
      }
    }
    const ProfileRecord record = record_of(bytes);
    checked += record.report_notes.size();
    expect_notes_in_report(bytes, record);
    expect_lines_in_terminal_report(bytes, record);
    for (const ReportNote &note : record.report_notes) {
      ASSERT_LE(note.line.size(), record_most_line_bytes);
      ASSERT_LT(note.note.size(), 400u);
    }
    std::size_t points = 0;
    for (const LutCurveRecord &lut : record.lut_curves) {
      points += lut.curve.points.size();
      for (const auto &[x, y] : lut.curve.points) {
        ASSERT_TRUE(x >= 0 && x <= 1 && y >= 0 && y <= 1);
      }
      if (lut.curve.same_as) {
        ASSERT_LT(*lut.curve.same_as, record.lut_curves.size());
      }
    }
    ASSERT_LE(points, record_most_lut_points);
    ASSERT_LE(record.lut_curves.size(), record_most_lut_tags * 3 * (record_most_lut_channels + 1));
  }
  EXPECT_GT(checked, 10000u);
}

} // namespace
