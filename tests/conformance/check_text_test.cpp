// velunor-check's human lines: the verdict line's counts and each finding's line.
#include "conformance/check_text.h"

#include "decode/signature.h"

#include <gtest/gtest.h>

namespace {

Finding finding(Grade grade, std::uint64_t count = 1) {
  Finding f;
  f.grade = grade;
  f.code = "gap";
  f.count = count;
  return f;
}

TEST(CheckText, VerdictLineCountsFindingsAndWarnings) {
  const struct {
    std::vector<Finding> findings;
    const char *line;
  } cases[] = {
      {{}, "sRGB.icc: valid"},
      {{finding(Grade::Warning)}, "sRGB.icc: warning, 1 warning"},
      {{finding(Grade::Warning), finding(Grade::Warning)}, "sRGB.icc: warning, 2 warnings"},
      {{finding(Grade::Noncompliant)}, "sRGB.icc: noncompliant, 1 finding"},
      {{finding(Grade::Noncompliant), finding(Grade::Critical), finding(Grade::Noncompliant),
        finding(Grade::Warning)},
       "sRGB.icc: critical, 3 findings, 1 warning"},
      // A summing finding counts for all it stands for.
      {{finding(Grade::Noncompliant, 1), finding(Grade::Noncompliant, 499990)},
       "sRGB.icc: noncompliant, 499991 findings"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(verdict_line("sRGB.icc", c.findings), c.line);
  }
}

// Every control, bidirectional control and byte that is not UTF-8 becomes one '?'; the rest
// stays as it is.
TEST(CheckText, SafeTextShowsEachUnsafeCharacterAsAQuestionMark) {
  const struct {
    std::string text, safe;
  } cases[] = {
      {"", ""},
      {"sRGB.icc", "sRGB.icc"},
      {"it's \"q\" \\ ?.icc", "it's \"q\" \\ ?.icc"},
      {"\xC3\xB6 \xE8\x89\xB2 \xF0\x9F\x8E\xA8 \xF4\x8F\xBF\xBF",
       "\xC3\xB6 \xE8\x89\xB2 \xF0\x9F\x8E\xA8 \xF4\x8F\xBF\xBF"},
      {std::string("a\0b", 3), "a?b"},
      {"a.icc: valid\n\x1b[2J\r\t", "a.icc: valid??[2J??"},
      {"\x1f \x7f \x20", "? ? \x20"},
      // C1: encoded, and raw bytes, which are no UTF-8; U+00A0 is no control.
      {"\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "???\xC2\xA0"},
      {"\x9B"
       "31m \x80\xBF",
       "?31m ??"},
      // The bidirectional controls, and their neighbours, which are not.
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "?????"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "????"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "???"},
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80\x8D",
       "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80\x8D"},
      // Overlong forms, surrogates, beyond U+10FFFF, stray and missing continuation bytes.
      {"\xC0\xAF\xC1\xBF\xE0\x80\xAF", "???????"},
      {"\xED\xA0\x80\xED\x9F\xBF", "???\xED\x9F\xBF"},
      {"\xF4\x90\x80\x80\xF5\xFF", "??????"},
      {"\xE2\x80", "??"},
      {"\xF0\x9F\x8E", "???"},
      {"\xC3(", "?("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(safe_text(c.text), c.safe);
  }
  // The verdict line and a finding's line are written so, whatever they quote.
  EXPECT_EQ(verdict_line("a\nb\xE2\x80\xAE.icc", {}), "a?b?.icc: valid");
  Finding quoting = finding(Grade::Warning);
  quoting.message = "quotes \x1b[2J and \x9B";
  quoting.clause = "x";
  EXPECT_EQ(finding_line(quoting), "  warning gap: quotes ?[2J and ? [x]");
}

TEST(CheckText, FindingLineHasGradeCodeWhereWhatAndClause) {
  Finding header;
  header.grade = Grade::Noncompliant;
  header.code = "bad-intent";
  header.bytes = ByteRange{64, 67};
  header.message = "rendering intent 7 is none of 0 (perceptual) to 3 (ICC-absolute)";
  header.clause = "ICC.1:2022 7.2.15";
  EXPECT_EQ(finding_line(header), "  noncompliant bad-intent bytes 64-67: rendering intent 7 is "
                                  "none of 0 (perceptual) to 3 (ICC-absolute) [ICC.1:2022 7.2.15]");

  Finding byte = header;
  byte.grade = Grade::Warning;
  byte.code = "version-not-bcd";
  byte.bytes = ByteRange{9, 9};
  byte.message = "byte 9 is 0xA0: its minor and bug-fix digits are not both 0-9";
  byte.clause = "ICC.1:2001-04 6.1.3";
  EXPECT_EQ(finding_line(byte), "  warning version-not-bcd byte 9: byte 9 is 0xA0: its minor and "
                                "bug-fix digits are not both 0-9 [ICC.1:2001-04 6.1.3]");

  Finding tag;
  tag.grade = Grade::Critical;
  tag.code = "tag-past-end";
  tag.tag = sig4("cprt");
  tag.entry = 10;
  tag.message = "its data at 516, 158 bytes, ends at byte 674, past the profile's end at 576";
  tag.clause = "ICC.1:2022 7.3.1";
  EXPECT_EQ(finding_line(tag), "  critical tag-past-end 'cprt' (entry 10): its data at 516, 158 "
                               "bytes, ends at byte 674, past the profile's end at 576 "
                               "[ICC.1:2022 7.3.1]");

  Finding missing = tag;
  missing.code = "missing-tag";
  missing.entry.reset();
  missing.tag = 0x00000001;
  missing.message = "...";
  EXPECT_EQ(where_text(missing), "0x00000001");

  Finding summed;
  summed.grade = Grade::Noncompliant;
  summed.code = "unaligned-tag";
  summed.message = "and 499990 more like these";
  summed.clause = "ICC.1:2022 7.3.4";
  EXPECT_EQ(finding_line(summed),
            "  noncompliant unaligned-tag: and 499990 more like these [ICC.1:2022 7.3.4]");
}

} // namespace
