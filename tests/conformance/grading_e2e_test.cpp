// velunor-check's grading through the built binary: the verdict and finding lines, -q, and
// the exit status, on profiles made field by field.
#include "../support/run_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A valid version 2 matrix display: sRGB's primaries adapted to D50, one gamma curve shared
// by the three channels, its native white (D65) in wtpt as version 2 has it.
ProfileLayout valid_display() {
  ProfileLayout layout;
  layout.tags = {{sig4("desc"), text_description_type("Velunor test display")},
                 {sig4("cprt"), text_type("No copyright, use freely")},
                 {sig4("wtpt"), xyz_type(0.9505, 1.0, 1.0891)},
                 {sig4("rXYZ"), xyz_type(0.4361, 0.2225, 0.0139)},
                 {sig4("gXYZ"), xyz_type(0.3851, 0.7169, 0.0971)},
                 {sig4("bXYZ"), xyz_type(0.1431, 0.0606, 0.7141)},
                 {sig4("rTRC"), curve_type(1, {0x0233})}, // gamma 2.2
                 {sig4("gTRC"), {}, 6},
                 {sig4("bTRC"), {}, 6}};
  return layout;
}

std::uint32_t u32(const Bytes &b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void expect_run(const RunResult &run, int status, const std::string &out,
                const std::string &err = "") {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

struct Files {
  std::string valid, warning, noncompliant, text;
};

Files some_files() {
  Files files;
  files.valid = write_profile("grade-valid.icc", build_profile(valid_display()));
  ProfileLayout undated = valid_display();
  undated.header.year = undated.header.month = undated.header.day = 0;
  undated.header.hours = undated.header.minutes = undated.header.seconds = 0;
  files.warning = write_profile("grade-undated.icc", build_profile(undated));
  ProfileLayout intent = valid_display();
  intent.header.intent = 7;
  files.noncompliant = write_profile("grade-intent.icc", build_profile(intent));
  files.text = write_profile("grade-text.txt", ascii(std::string(200, 'x')));
  return files;
}

const std::string undated_line =
    "  warning zero-date bytes 24-35: the creation date is all zero: not recorded "
    "[ICC.1:2001-04 6.1]\n";
const std::string intent_line =
    "  noncompliant bad-intent bytes 64-67: rendering intent 7 is none of 0 (perceptual) to 3 "
    "(ICC-absolute) [ICC.1:2001-04 6.1.11]\n";
const std::string text_line =
    "  critical bad-magic bytes 36-39: bytes 36-39 hold 'xxxx', not 'acsp': not a profile "
    "[ICC.1:2022 7.2.9]\n";

// A verdict line per file, each finding under it; 1 when any file is noncompliant or worse.
TEST(Grading, VerdictAndFindingLines) {
  const Files f = some_files();
  expect_run(run_check({f.valid, f.warning, f.noncompliant, f.text}), 1,
             f.valid + ": valid\n" + f.warning + ": warning, 1 warning\n" + undated_line +
                 f.noncompliant + ": noncompliant, 1 finding\n" + intent_line + f.text +
                 ": critical, 1 finding\n" + text_line);
  // Valid files and warnings pass.
  expect_run(run_check({f.valid, f.warning}), 0,
             f.valid + ": valid\n" + f.warning + ": warning, 1 warning\n" + undated_line);
  expect_run(run_check({f.text}), 1, f.text + ": critical, 1 finding\n" + text_line);
}

TEST(Grading, QuietGivesTheVerdictsOnly) {
  const Files f = some_files();
  const std::string verdicts = f.valid + ": valid\n" + f.warning + ": warning, 1 warning\n" +
                               f.noncompliant + ": noncompliant, 1 finding\n" + f.text +
                               ": critical, 1 finding\n";
  expect_run(run_check({"-q", f.valid, f.warning, f.noncompliant, f.text}), 1, verdicts);
  expect_run(run_check({f.valid, "--quiet", f.warning}), 0,
             f.valid + ": valid\n" + f.warning + ": warning, 1 warning\n");
}

// A file that cannot be read outranks a failing one, as for diff and grep; the others are
// still graded.
TEST(Grading, UnreadableFileGivesTwo) {
  const Files f = some_files();
  const std::string missing = scratch_folder() + "/no-such-profile.icc";
  expect_run(run_check({"-q", f.noncompliant, missing, f.valid}), 2,
             f.noncompliant + ": noncompliant, 1 finding\n" + f.valid + ": valid\n",
             "velunor-check: " + missing + ": No such file or directory\n");
  expect_run(run_check({missing, f.valid}), 2, f.valid + ": valid\n",
             "velunor-check: " + missing + ": No such file or directory\n");
}

// Findings of several rules at once, in the order of the rules, and version 4's clauses.
TEST(Grading, SeveralFindingsOfAVersion4Profile) {
  ProfileLayout layout;
  layout.header.version_major = 4;
  layout.header.version_minor = 0x30;
  layout.header.flags = 0x00010004;        // a reserved bit and a vendor's
  layout.header.illuminant_x = 0x0000F6D5; // rounds to D50: fine
  layout.tags = {{sig4("desc"), text_description_type("v2's type")},
                 {sig4("cprt"), mluc_type({{"en", "US", u"No copyright"}})},
                 {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
                 {sig4("kTRC"), para_type(0, {2.2})}};
  layout.header.colour_space = sig4("GRAY");
  const std::string path = write_profile("grade-v4.icc", build_profile(layout));
  expect_run(run_check({path}), 1,
             path + ": noncompliant, 2 findings, 1 warning\n" +
                 "  noncompliant reserved-flags bytes 46-47: flags 0x00010004 set reserved bits "
                 "0x00000004 [ICC.1:2022 7.2.11]\n"
                 "  warning vendor-flags bytes 44-45: flags 0x00010004 set vendor bits, which "
                 "only the vendor's own engine reads [ICC.1:2022 7.2.11]\n"
                 "  noncompliant wrong-type 'desc' (entry 0): its type is 'desc'; the tag allows "
                 "'mluc' [ICC.1:2022 9.2.43]\n");
}

// Tag data whose type signature is four zero bytes.
Bytes zero_type(Bytes data) {
  std::fill_n(data.begin(), 4, 0);
  return data;
}

// A type of four zero bytes is none of the types a tag allows (the type tables' padding is
// no type).
TEST(Grading, TypeOfZeroBytesIsWrong) {
  ProfileLayout layout = valid_display();
  for (Tag &tag : layout.tags) {
    if (tag.signature == sig4("desc") || tag.signature == sig4("wtpt") ||
        tag.signature == sig4("rTRC")) {
      tag.data = zero_type(tag.data);
    }
  }
  const std::string path = write_profile("grade-zero-types.icc", build_profile(layout));
  expect_run(run_check({path}), 1,
             path + ": noncompliant, 5 findings\n" +
                 "  noncompliant wrong-type 'desc' (entry 0): its type is 0x00000000; the tag "
                 "allows 'desc' [ICC.1:2001-04 6.4.32]\n"
                 "  noncompliant wrong-type 'wtpt' (entry 2): its type is 0x00000000; the tag "
                 "allows 'XYZ ' [ICC.1:2001-04 6.4.25]\n"
                 "  noncompliant wrong-type 'rTRC' (entry 6): its type is 0x00000000; the tag "
                 "allows 'curv' [ICC.1:2001-04 6.4.41]\n"
                 // gTRC and bTRC share rTRC's data.
                 "  noncompliant wrong-type 'gTRC' (entry 7): its type is 0x00000000; the tag "
                 "allows 'curv' [ICC.1:2001-04 6.4.21]\n"
                 "  noncompliant wrong-type 'bTRC' (entry 8): its type is 0x00000000; the tag "
                 "allows 'curv' [ICC.1:2001-04 6.4.5]\n");
}

// Tags that only the other version defines, and a private tag's type of the other version;
// a version 4 type in a tag of version 2 stays a wrong type.
TEST(Grading, TagsOfTheOtherVersion) {
  ProfileLayout v2 = valid_display();
  v2.tags[1].data = mluc_type({{"en", "US", u"No copyright"}}); // cprt
  v2.tags.push_back({sig4("clrt"), be32(sig4("clrt")) + be32(0) + be32(0)});
  v2.tags.push_back({sig4("vlnr"), mluc_type({{"en", "US", u"Private"}})});
  const std::string v2_path = write_profile("grade-v4-tags.icc", build_profile(v2));
  ProfileLayout v4;
  v4.header.version_major = 4;
  v4.header.colour_space = sig4("GRAY");
  v4.tags = {{sig4("desc"), mluc_type({{"en", "US", u"Grey"}})},
             {sig4("cprt"), mluc_type({{"en", "US", u"No copyright"}})},
             {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
             {sig4("bkpt"), xyz_type(0, 0, 0)},
             {sig4("kTRC"), para_type(0, {2.2})}};
  const std::string v4_path = write_profile("grade-v2-tags.icc", build_profile(v4));
  expect_run(run_check({v2_path, v4_path}), 1,
             v2_path + ": noncompliant, 3 findings\n" +
                 "  noncompliant wrong-type 'cprt' (entry 1): its type is 'mluc'; the tag allows "
                 "'text' [ICC.1:2001-04 6.4.13]\n"
                 "  noncompliant version-specific-tag 'clrt' (entry 9): colorantTableTag is a tag "
                 "of version 4 only; this is a version 2 profile [ICC.1:2001-04 6.4]\n"
                 "  noncompliant version-specific-tag 'vlnr' (entry 10): its type 'mluc' "
                 "(multiLocalizedUnicodeType) is a type of version 4 only; this is a version 2 "
                 "profile [ICC.1:2001-04 6.5]\n" +
                 v4_path + ": noncompliant, 1 finding\n" +
                 "  noncompliant version-specific-tag 'bkpt' (entry 3): mediaBlackPointTag is a "
                 "tag of version 2 only; this is a version 4 profile [ICC.1:2022 9.2]\n");
}

// A hostile table: ten findings of a code listed, the rest counted in one line.
TEST(Grading, ManyBadEntriesGiveBoundedLines) {
  ProfileLayout layout = valid_display();
  const int extra = 40;
  for (int i = 0; i < extra; ++i) {
    // Inside the tag table and not on a 4-byte boundary, of no size.
    layout.tags.push_back({sig4("vl00") + static_cast<std::uint32_t>(i / 10 * 256 + i % 10),
                           {},
                           std::nullopt,
                           130,
                           0});
  }
  const std::string path = write_profile("grade-hostile.icc", build_profile(layout));
  std::string inside, unaligned;
  for (int i = 0; i < 10; ++i) {
    const std::string where = "'vl0" + std::to_string(i) + "' (entry " + std::to_string(9 + i) +
                              "): its data at 130, 0 bytes, ";
    inside += "  critical tag-inside-table " + where +
              "starts inside the tag table, which ends at 720 [ICC.1:2001-04 6.2]\n";
    unaligned += "  noncompliant unaligned-tag " + where +
                 "does not start on a 4-byte boundary [ICC.1:2001-04 6.2.2]\n";
  }
  expect_run(run_check({path}), 1,
             path + ": critical, 80 findings\n" + inside +
                 "  critical tag-inside-table: and 30 more like these [ICC.1:2001-04 6.2]\n" +
                 unaligned +
                 "  noncompliant unaligned-tag: and 30 more like these [ICC.1:2001-04 6.2.2]\n");
}

// The mended rules as velunor-check says them: a version 2 profile's MD5 in bytes 84-99 (as
// the ICC recommends) is no finding, other bytes there are; a date by the calendar; a file cut
// short names its own end; the ICC's own type with reserved bytes set; a plain gap.
TEST(Grading, MendedRulesEndToEnd) {
  const Bytes valid = build_profile(valid_display());
  // The MD5 as the record computes it.
  const std::string plain = write_profile("grade-md5-source.icc", valid);
  const RunResult json = run_check({"--json", plain});
  const std::size_t at = json.out.find("\"computed_id\":\"");
  ASSERT_NE(at, std::string::npos) << json.out;
  const std::string digest = json.out.substr(at + 15, 32);
  Bytes with_md5 = valid;
  for (std::size_t k = 0; k < 16; ++k) {
    with_md5[84 + k] = static_cast<std::uint8_t>(std::stoul(digest.substr(2 * k, 2), nullptr, 16));
  }
  Bytes other_id = valid;
  other_id[99] = 1;
  ProfileLayout leap = valid_display();
  leap.header.year = 2023;
  leap.header.month = 2;
  leap.header.day = 29;
  Bytes cut = valid;
  cut.resize(cut.size() - 10); // through the shared curve's data
  Bytes reserved = valid;
  reserved[u32(valid, 132 + 12 * 2 + 4) + 7] = 1; // wtpt's 'XYZ ' data, byte 7
  Bytes gap = valid;
  gap.insert(gap.end(), 8, 0);
  for (std::size_t k = 0; k < 4; ++k) {
    gap[k] = static_cast<std::uint8_t>(gap.size() >> (24 - 8 * k));
  }
  const std::string md5_file = write_profile("grade-v2-md5.icc", with_md5);
  const std::string other_file = write_profile("grade-v2-other-id.icc", other_id);
  const std::string leap_file = write_profile("grade-2023-02-29.icc", build_profile(leap));
  const std::string cut_file = write_profile("grade-cut.icc", cut);
  const std::string reserved_file = write_profile("grade-reserved.icc", reserved);
  const std::string gap_file = write_profile("grade-gap.icc", gap);
  const std::string declared = std::to_string(valid.size());
  const std::string held = std::to_string(cut.size());
  const std::string curve = std::to_string(u32(valid, 132 + 12 * 6 + 4));
  const std::string curve_end = std::to_string(u32(valid, 132 + 12 * 6 + 4) + 14);
  std::string cut_lines;
  for (const char *trc : {"'rTRC' (entry 6)", "'gTRC' (entry 7)", "'bTRC' (entry 8)"}) {
    cut_lines += std::string("  critical tag-past-end ") + trc + ": its data at " + curve +
                 ", 14 bytes, ends at byte " + curve_end + ", past the file's end at " + held +
                 " [ICC.1:2001-04 6.2]\n";
  }
  expect_run(
      run_check({md5_file, other_file, leap_file, cut_file, reserved_file, gap_file}), 1,
      md5_file + ": valid\n" + other_file + ": warning, 1 warning\n" +
          "  warning profile-id-in-v2 bytes 84-99: bytes 84-99, reserved in version 2, hold "
          "00000000000000000000000000000001, which is neither zero nor the profile's MD5 " +
          digest + " [ICC.1:2001-04 6.1]\n" + leap_file + ": noncompliant, 1 finding\n" +
          "  noncompliant invalid-date bytes 24-35: the creation date 2023-02-29 09:05:07 is not "
          "a date and time: that month has 28 days [ICC.1:2001-04 6.1]\n" +
          cut_file + ": critical, 4 findings\n" +
          "  critical size-mismatch bytes 0-3: the header declares " + declared +
          " bytes; the file holds only " + held +
          ": the profile is cut short [ICC.1:2001-04 6.1.1]\n" + cut_lines + reserved_file +
          ": noncompliant, 1 finding\n" +
          "  noncompliant type-reserved 'wtpt' (entry 2): bytes 4-7 of its 'XYZ ' data hold "
          "0x00000001; they are reserved [ICC.1:2001-04 6.5]\n" +
          gap_file + ": warning, 1 warning\n" + "  warning gap: bytes " +
          std::to_string(valid.size() - 2) + "-" + std::to_string(gap.size() - 1) +
          " (10 bytes), after the last tag's data, belong to no tag [ICC.1:2001-04 6.2]\n");
}

// What the typed readers meet inside tag data, graded by velunor-check: each code of theirs
// in a profile of its own, and the same pad bytes graded in version 4 only.
TEST(Grading, FaultsInsideTagDataEndToEnd) {
  ProfileLayout counted = valid_display();
  counted.tags[6].data = curve_type(100, {0x0233}); // 100 entries declared, 1 held
  ProfileLayout unterminated = valid_display();
  unterminated.tags[1].data = be32(sig4("text")) + be32(0) + ascii("No NUL");
  ProfileLayout falling = valid_display();
  falling.tags[6].data = curve_type(3, {0, 40000, 20000});
  ProfileLayout v4;
  v4.header.version_major = 4;
  v4.header.version_minor = 0x30;
  v4.header.colour_space = sig4("GRAY");
  v4.tags = {{sig4("desc"), mluc_type({{"en", "US", u"Grey"}})},
             {sig4("cprt"), mluc_type({{"en", "US", u"No copyright"}})},
             {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
             {sig4("kTRC"), para_type(0, {2.2})}};
  ProfileLayout function = v4;
  function.tags[3].data = para_type(7, {2.2});
  ProfileLayout language = v4;
  language.tags[0].data = mluc_type({{"E!", "US", u"Grey"}});
  // A text of 5 UTF-16 units leaves 2 pad bytes after it; the last one set.
  ProfileLayout padded = v4;
  padded.tags[1].data = mluc_type({{"en", "US", u"Grey!"}});
  Bytes pad_v4 = build_profile(padded);
  const std::uint32_t cprt_end = u32(pad_v4, 132 + 12 + 4) + u32(pad_v4, 132 + 12 + 8);
  pad_v4[cprt_end + 1] = 0x20;
  ProfileLayout padded_v2 = padded;
  padded_v2.header.version_major = 2;
  padded_v2.header.version_minor = 0x10;
  padded_v2.tags[0].data = text_description_type("Grey");
  padded_v2.tags[1].data = text_type("Grey!!"); // 15 bytes: 1 pad byte
  padded_v2.tags[3].data = curve_type(0);
  Bytes pad_v2 = build_profile(padded_v2);
  pad_v2[u32(pad_v2, 132 + 12 + 4) + 15] = 0x20;
  const std::vector<std::string> files = {
      write_profile("fault-count.icc", build_profile(counted)),
      write_profile("fault-text.icc", build_profile(unterminated)),
      write_profile("fault-falling.icc", build_profile(falling)),
      write_profile("fault-function.icc", build_profile(function)),
      write_profile("fault-language.icc", build_profile(language)),
      write_profile("fault-pad-v4.icc", pad_v4),
      write_profile("fault-pad-v2.icc", pad_v2)};
  // Twenty curves that declare more than they hold: the record lists 16 and counts 4, the
  // lines list 10 and sum up the other 10.
  ProfileLayout many = valid_display();
  for (std::uint32_t i = 0; i < 20; ++i) {
    many.tags.push_back({sig4("vl00") + (i / 10) * 256 + i % 10, curve_type(100, {0x0233})});
  }
  const std::string many_file = write_profile("fault-many.icc", build_profile(many));
  std::string many_lines;
  for (int i = 0; i < 10; ++i) {
    many_lines += "  noncompliant count-past-tag 'vl0" + std::to_string(i) + "' (entry " +
                  std::to_string(9 + i) +
                  "): its curv declares 100 entries; its 14 bytes hold 1 [ICC.1:2001-04 6.5]\n";
  }
  std::vector<std::string> all = files;
  all.push_back(many_file);
  expect_run(
      run_check(all), 1,
      files[0] + ": noncompliant, 1 finding\n" +
          "  noncompliant count-past-tag 'rTRC' (entry 6): its curv declares 100 entries; its 14 "
          "bytes hold 1 [ICC.1:2001-04 6.5]\n" +
          files[1] + ": noncompliant, 1 finding\n" +
          "  noncompliant text-not-terminated 'cprt' (entry 1): its text has no NUL in its 6 "
          "bytes [ICC.1:2001-04 6.5]\n" +
          files[2] + ": warning, 1 warning\n" +
          "  warning non-monotonic-curve 'rTRC' (entry 6): its curv table of 3 entries falls "
          "from 40 000 to 20 000 at entry 2 (counting from 0) [ICC.1:2001-04 6.5]\n" +
          files[3] + ": noncompliant, 1 finding\n" +
          "  noncompliant bad-para-function 'kTRC' (entry 3): its para's function type is 7, not "
          "one of 0 to 4 [ICC.1:2022 10.1]\n" +
          files[4] + ": warning, 1 warning\n" +
          "  warning bad-language 'desc' (entry 0): its mluc record 1 of 1: its language 'E!' is "
          "not two lower-case letters [ICC.1:2022 10.1]\n" +
          files[5] + ": noncompliant, 1 finding\n" +
          "  noncompliant pad-not-zero 'cprt' (entry 1): byte " + std::to_string(cprt_end + 1) +
          ", of the 2 pad bytes between its data and the next tag's at " +
          std::to_string(cprt_end + 2) + ", is 0x20, not 0 [ICC.1:2022 10.1]\n" + files[6] +
          ": valid\n" + many_file + ": noncompliant, 20 findings\n" + many_lines +
          "  noncompliant count-past-tag: and 10 more like these [ICC.1:2001-04 6.5]\n");
}

// A name cannot forge a line: its control characters are shown as '?'.
TEST(Grading, ControlCharactersInNamesAreShownAsQuestionMarks) {
  if (windows_binary()) {
    GTEST_SKIP() << "Windows file names hold no control characters";
  }
  const std::string path =
      write_profile("forged\nx.icc: valid\x1b[2J.icc", build_profile(valid_display()));
  const std::string shown = scratch_folder() + "/forged?x.icc: valid?[2J.icc";
  expect_run(run_check({"-q", path}), 0, shown + ": valid\n");
}

} // namespace
