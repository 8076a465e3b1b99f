// velunor-check --compare through the built binary: its whole output, messages and exit
// status, on profiles built for each difference.
#include "../support/json.h"
#include "../support/run_tool.h"
#include "../transform/transform_fixtures.h"
#include "driver/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A matrix/TRC display profile: sRGB's colorants adapted to D50, D50 white, one gamma for
// the three curves, and `extra` tags after them.
struct MatrixParts {
  Header header;
  double red_x = 0.4361;
  double gamma = 2.2;
  std::vector<Tag> extra;
};

Bytes matrix_profile(const MatrixParts &parts) {
  ProfileLayout layout;
  layout.header = parts.header;
  const auto gamma = static_cast<std::uint16_t>(parts.gamma * 256 + 0.5);
  layout.tags = {
      {sig4("desc"), text_description_type("Compare test")},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rXYZ"), xyz_type(parts.red_x, 0.2225, 0.0139)},
      {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
      {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
      {sig4("rTRC"), curve_type(1, {gamma})},
      {sig4("gTRC"), curve_type(1, {gamma})},
      {sig4("bTRC"), curve_type(1, {gamma})},
  };
  layout.tags.insert(layout.tags.end(), parts.extra.begin(), parts.extra.end());
  return build_profile(layout);
}

// The white, primaries, colours and volume lines of two profiles that differ in nothing a
// colour is made of: the matrix profile's. Its volume is the record's, exact; the common one
// is counted on columns 4 delta E wide, which is a little less.
const std::string same_colours =
    "white: A x 0.3457 y 0.3585, 5001 K; B x 0.3457 y 0.3585, 5001 K; Δxy 0.0000, ΔCCT 0 K\n"
    "primaries: red 0.6485 0.3309 against 0.6485 0.3309, Δxy 0.0000; green 0.3212 0.5979 against "
    "0.3212 0.5979, Δxy 0.0000; blue 0.1559 0.0660 against 0.1559 0.0660, Δxy 0.0000\n"
    "ΔE2000 mean 0.00, 95 % 0.00, max 0.00 at R 0 G 0 B 0 (Lab 0.0 0.0 0.0 against 0.0 0.0 0.0); "
    "729 colours, 9 a channel\n"
    "volume 833 308 and 833 308 ΔE³, common 832 615 (A in B 100.0 %, B in A 100.0 %)\n";

struct Case {
  const char *name;
  Bytes a, b;
  std::string out; // after "A and B: "
};

TEST(Compare, WhatDiffers) {
  MatrixParts intent;
  intent.header.intent = 1;
  MatrixParts with_copyright;
  with_copyright.extra = {{sig4("cprt"), text_type("Public domain")}};
  MatrixParts with_black;
  with_black.extra = {{sig4("bkpt"), xyz_type(0, 0, 0)}};
  MatrixParts changed;
  changed.red_x = 0.4461;
  changed.gamma = 2.3;
  const Case cases[] = {
      {"identical", matrix_profile({}), matrix_profile({}), "identical\n"},
      {"intent", matrix_profile({}), matrix_profile(intent),
       "1 header field, 0 tags differ\nheader: intent 0 against 1\n" + same_colours},
      {"tags", matrix_profile(with_copyright), matrix_profile(with_black),
       "1 header field, 2 tags differ\nheader: size 496 against 492\n"
       "tags: only in A cprt; only in B bkpt\n" +
           same_colours},
      // Red's X 0.01 more: the white is no longer D50, and white is the worst.
      {"colours", matrix_profile({}), matrix_profile(changed),
       "0 header fields, 4 tags differ\n"
       "tags: different rXYZ rTRC gTRC bTRC\n"
       "white: A x 0.3457 y 0.3585, 5001 K; B x 0.3457 y 0.3585, 5001 K; Δxy 0.0000, ΔCCT 0 K\n"
       "primaries: red 0.6485 0.3309 against 0.6536 0.3260, Δxy 0.0071; green 0.3212 0.5979 "
       "against 0.3212 0.5979, Δxy 0.0000; blue 0.1559 0.0660 against 0.1559 0.0660, Δxy 0.0000\n"
       "ΔE2000 mean 1.12, 95 % 2.01, max 2.44 at R 1 G 1 B 1 "
       "(Lab 100.0 0.0 0.0 against 100.0 1.7 0.0); 729 colours, 9 a channel\n"
       "volume 833 308 and 853 113 ΔE³, common 830 433 (A in B 99.7 %, B in A 97.4 %)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = write_profile(std::string("compare-") + c.name + "-a.icc", c.a);
    const std::string b = write_profile(std::string("compare-") + c.name + "-b.icc", c.b);
    const RunResult run = run_check({"--compare", a, b});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, a + " and " + b + ": " + c.out);
    EXPECT_EQ(run.err, "");
  }
}

// The record of one file, as velunor-check --json prints it.
Json record_of(const std::string &path) {
  const RunResult run = run_check({"--json", path});
  const std::optional<Json> record = parse_json(run.out, true);
  EXPECT_TRUE(record) << run.out.substr(0, 300);
  return record ? *record : Json{};
}

// One line: both records as velunor-check --json prints each, then the comparison. A grey
// profile's colour space is not RGB: A's colours go to B's grey through its inverse.
TEST(Compare, JsonHoldsBothRecordsAndTheComparison) {
  const std::string a = write_profile("compare-json-a.icc", matrix_profile({}));
  const std::string b = write_profile("compare-json-b.icc", grey_profile());
  const RunResult run = run_check({"--compare", "--json", a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.out.ends_with('\n'));
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  const std::optional<Json> got = parse_json(run.out.substr(0, run.out.size() - 1), false);
  ASSERT_TRUE(got);
  const std::optional<Json> compare = parse_json(
      R"j({"identical":false,"header":[{"field":"size","a":460,"b":824},)j"
      R"j({"field":"colour_space","a":"RGB ","b":"GRAY"}],)j"
      R"j("tags":{"only_a":["rXYZ","gXYZ","bXYZ","rTRC","gTRC","bTRC"],"only_b":["kTRC"],)j"
      R"j("different":["desc"]},)j"
      R"j("white":{"a":{"x":0.34570292198022834,"y":0.3585375327567059,)j"
      R"j("cct":5000.722851527979,"duv":0.0032106522919419034},)j"
      R"j("b":{"x":0.34570292198022834,"y":0.3585375327567059,)j"
      R"j("cct":5000.722851527979,"duv":0.0032106522919419034},"delta_xy":0,"delta_cct":0},)j"
      R"j("primaries":null,"volume":{"a":833307.7139928413,"b":null,"common":null},)j"
      R"j("coverage":{"a_in_b":null,"b_in_a":null},)j"
      R"j("delta_e2000":{"mean":25.08199085541594,"p95":31.444726090004696,)j"
      R"j("max":33.202271416105006,"steps":9,"points":729,"through":"a forward, b inverse",)j"
      R"j("worst":{"device":[0,0,1],"a":[29.561495907492564,68.3368671188005,-112.05690834237612],)j"
      R"j("b":[29.561495907492564,0,0]}}})j");
  ASSERT_TRUE(compare);
  Json whole;
  whole.kind = Json::Kind::Object;
  whole.members = {{"a", record_of(a)}, {"b", record_of(b)}, {"compare", *compare}};
  EXPECT_JSON_EQ(*got, whole);
}

// Exit status 2, and a message that names the file and says why, when one cannot be read or
// has nothing to compare by; nothing on standard output.
TEST(Compare, ProfilesThatDoNotCompare) {
  const std::string good = write_profile("compare-good.icc", matrix_profile({}));
  const std::string missing = scratch_folder() + "/compare-no-such.icc";
  const std::string short_file = write_profile("compare-short.icc", Bytes(40, 0));
  Bytes not_icc = matrix_profile({});
  not_icc[36] = 'x';
  const std::string foreign = write_profile("compare-not-acsp.icc", not_icc);
  const std::string no_tags = write_profile("compare-no-tags.icc", build_profile({}));
  const std::string no_lut =
      "it has neither the LUT asked for nor the tags of a matrix/TRC profile";
  // The mft2 fixture has an A2B0 and no B2A0: it goes forward only.
  const std::string grey = write_profile("compare-grey.icc", grey_profile());
  const std::string mft2 = write_profile("compare-mft2.icc", mft2_profile());
  const struct {
    std::string a, b, err;
  } cases[] = {
      {missing, good, missing + ": No such file or directory"},
      {good, missing, missing + ": No such file or directory"},
      {short_file, good, short_file + ": not a profile (shorter than a header and tag count)"},
      {good, foreign, foreign + ": not an ICC profile (bytes 36-39 are not 'acsp')"},
      {no_tags, good, no_tags + ": no forward transform to compare: " + no_lut},
      {good, no_tags, no_tags + ": no forward transform to compare: " + no_lut},
      {grey, mft2, mft2 + ": no inverse transform, which another colour space needs: " + no_lut},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    for (const char *form : {"--compare", "--json"}) {
      std::vector<std::string> args = {"--compare", c.a, c.b};
      if (std::string(form) == "--json") {
        args.insert(args.begin(), "--json");
      }
      const RunResult run = run_check(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "velunor-check: " + c.err + "\n");
    }
  }
}

TEST(Compare, WrongArgumentsGiveTheUsage) {
  const std::string profile = write_profile("compare-arguments.icc", matrix_profile({}));
  const std::string usage(check_usage);
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"--compare"}, "--compare takes two FILEs, A and B"},
      {{"--compare", profile}, "--compare takes two FILEs, A and B"},
      {{"--compare", profile, profile, profile}, "--compare takes two FILEs, A and B"},
      {{"--compare", "-q", profile, profile},
       "-q and --compare do not go together: the comparison has no verdict lines"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.problem);
    const RunResult run = run_check(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "velunor-check: " + c.problem + "\n" + usage);
  }
}

} // namespace
