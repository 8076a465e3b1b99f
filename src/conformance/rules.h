// The conformance rules: what in a profile's record breaks the ICC format, graded as the ICC's
// own validation grades it, with a stable code and the clause of the profile's version.
#pragma once

#include "record/record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// critical: a colour engine cannot use the profile; noncompliant: it breaks a "shall";
// warning: allowed, but suspect. Ordered from least to most severe.
enum class Grade { Warning, Noncompliant, Critical };

// The worst grade among a profile's findings, or valid when there are none.
enum class Verdict { Valid, Warning, Noncompliant, Critical };

// Header bytes first to last, both included, as the format numbers them (bytes 64-67).
struct ByteRange {
  std::uint32_t first = 0, last = 0;
};

struct Finding {
  Grade grade = Grade::Warning;
  std::string_view code;              // stable: scripts and tests rely on it
  std::optional<std::uint32_t> tag;   // the tag signature it concerns
  std::optional<std::uint32_t> entry; // that tag's index in the tag table
  std::optional<ByteRange> bytes;     // the header bytes it concerns
  std::string message;                // what is wrong, with the values involved
  std::string_view clause;            // "ICC.1:2022 7.2.15", "ICC.1:2001-04 6.1.11"
  std::uint64_t count = 1;            // how many findings it stands for (see below)
};

// How many findings of one code are listed. The rest of that code are summed up in one more
// finding ("and N more"), whose count is N, so that a hostile table of 500 000 bad entries
// gives a short answer that still says how many there were.
inline constexpr std::uint32_t findings_listed_per_code = 10;

// One row a code: its grade and clause in each version (none: the version has no such rule)
// and what it says. A rule takes its finding's grade and clause from its row; a few name a
// more specific clause (the tag's own for wrong-type) or a grade the fault decides, where the
// explanation says so. Version 2 is graded by ICC.1:2001-04, version 4 by ICC.1:2022, and
// every other version by the version 4 column.
struct Rule {
  std::string_view code; // stable: scripts and tests rely on it
  std::optional<Grade> v2, v4;
  std::string_view v2_clause, v4_clause;
  std::string_view explanation;
};

inline constexpr std::optional<Grade> critical = Grade::Critical;
inline constexpr std::optional<Grade> noncompliant = Grade::Noncompliant;
inline constexpr std::optional<Grade> warning = Grade::Warning;
inline constexpr std::optional<Grade> not_graded = std::nullopt;

// Every code, in the order check_record checks them (image-colour-space last, from
// check_image_space).
inline constexpr Rule rule_table[] = {
    {"bad-magic", critical, critical, "ICC.1:2001-04 6.1", "ICC.1:2022 7.2.9",
     "bytes 36-39 are 'acsp'; a file of fewer than 128 bytes is no profile"},
    {"size-mismatch", noncompliant, noncompliant, "ICC.1:2001-04 6.1.1", "ICC.1:2022 7.2.2",
     "the declared size is the file's length; critical when the file is shorter or the size "
     "is below 128"},
    {"size-not-multiple-of-4", not_graded, noncompliant, "", "ICC.1:2022 7.1.2",
     "the size is a multiple of 4: the last tag is padded"},
    {"unknown-version", critical, critical, "ICC.1:2001-04 6.1.3", "ICC.1:2022 7.2.4",
     "the major version is 2 or 4 (5 is iccmax)"},
    {"iccmax", warning, warning, "ICC.1:2001-04 6.1.3", "ICC.1:2022 7.2.4",
     "a version 5 profile (ICC.2): its structure is graded, not ICC.1's header and tag rules"},
    {"version-reserved", noncompliant, noncompliant, "ICC.1:2001-04 6.1.3", "ICC.1:2022 7.2.4",
     "bytes 10-11 are zero"},
    {"version-not-bcd", warning, warning, "ICC.1:2001-04 6.1.3", "ICC.1:2022 7.2.4",
     "the minor and bug-fix digits of byte 9 are each 0-9"},
    {"unknown-class", critical, critical, "ICC.1:2001-04 6.1.4", "ICC.1:2022 7.2.5",
     "the class is one of the seven"},
    {"unknown-colour-space", critical, critical, "ICC.1:2001-04 6.1.5", "ICC.1:2022 7.2.6",
     "the data colour space is one of the format's table"},
    {"unknown-pcs", critical, critical, "ICC.1:2001-04 6.1.6", "ICC.1:2022 7.2.7",
     "the connection space is XYZ or Lab; a device link's, a colour space of the table"},
    {"invalid-date", noncompliant, noncompliant, "ICC.1:2001-04 6.1", "ICC.1:2022 7.2.8",
     "the creation date is a day of the calendar and a time of day"},
    {"zero-date", warning, warning, "ICC.1:2001-04 6.1", "ICC.1:2022 7.2.8",
     "the creation date is all zero: not recorded"},
    {"reserved-flags", noncompliant, noncompliant, "ICC.1:2001-04 6.1.8", "ICC.1:2022 7.2.11",
     "the flags' bits 2-15 are zero"},
    {"vendor-flags", warning, warning, "ICC.1:2001-04 6.1.8", "ICC.1:2022 7.2.11",
     "the flags' bits 16-31 are the vendor's, read by its own engine only"},
    {"reserved-attributes", noncompliant, noncompliant, "ICC.1:2001-04 6.1.10", "ICC.1:2022 7.2.14",
     "the device attributes' bits 4-31 are zero"},
    {"vendor-attributes", warning, warning, "ICC.1:2001-04 6.1.10", "ICC.1:2022 7.2.14",
     "the device attributes' bits 32-63 are the vendor's, read by its own software only"},
    {"bad-intent", noncompliant, noncompliant, "ICC.1:2001-04 6.1.11", "ICC.1:2022 7.2.15",
     "the rendering intent is 0-3"},
    {"illuminant-not-d50", noncompliant, noncompliant, "ICC.1:2001-04 6.1", "ICC.1:2022 7.2.16",
     "the PCS illuminant is D50, each value rounded to four decimals"},
    {"profile-id-mismatch", not_graded, noncompliant, "", "ICC.1:2022 7.2.18",
     "a profile ID that is not zero is the profile's MD5"},
    {"profile-id-in-v2", warning, not_graded, "ICC.1:2001-04 6.1", "",
     "bytes 84-99 of a version 2 profile are zero or the profile's MD5"},
    {"reserved-header", noncompliant, noncompliant, "ICC.1:2001-04 6.1", "ICC.1:2022 7.2.19",
     "bytes 100-127 are zero"},
    {"tag-table-past-end", critical, critical, "ICC.1:2001-04 6.2", "ICC.1:2022 7.3.1",
     "the tag count and every entry lie inside the profile"},
    {"tag-past-end", critical, critical, "ICC.1:2001-04 6.2", "ICC.1:2022 7.3.1",
     "every tag's data lies inside the profile"},
    {"tag-inside-table", critical, critical, "ICC.1:2001-04 6.2", "ICC.1:2022 7.1.2",
     "tag data starts after the header and the tag table"},
    {"unaligned-tag", noncompliant, noncompliant, "ICC.1:2001-04 6.2.2", "ICC.1:2022 7.3.4",
     "tag data starts on a 4-byte boundary"},
    {"duplicate-tag", noncompliant, noncompliant, "ICC.1:2001-04 6.2", "ICC.1:2022 7.3.1",
     "each signature appears once in the tag table"},
    {"partial-overlap", noncompliant, noncompliant, "ICC.1:2001-04 6.2", "ICC.1:2022 7.3.1",
     "two entries share data only with the same offset and size"},
    {"gap", warning, noncompliant, "ICC.1:2001-04 6.2", "ICC.1:2022 7.1.2",
     "tag data follows the table, each element followed by at most 3 pad bytes"},
    {"type-reserved", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "bytes 4-7 of each tag's data are zero; a warning for a private type"},
    {"missing-tag", noncompliant, noncompliant, "ICC.1:2001-04 6.3", "ICC.1:2022 8",
     "the tags the class requires are there (the clause of the class)"},
    {"wrong-type", noncompliant, noncompliant, "ICC.1:2001-04 6.4", "ICC.1:2022 9.2",
     "each tag the version defines holds a type it allows (the clause of the tag)"},
    {"version-specific-tag", noncompliant, noncompliant, "ICC.1:2001-04 6.4", "ICC.1:2022 9.2",
     "a tag, or a private tag's type, that only the other version defines is not used (the "
     "type list's clause for a type)"},
    {"bad-value", noncompliant, noncompliant, "ICC.1:2001-04 6.4", "ICC.1:2022 9.2",
     "a tag's values are what it stands for (the clause of the tag); a warning for the "
     "primaries"},
    {"bad-chad", noncompliant, noncompliant, "ICC.1:2001-04 6.4.11", "ICC.1:2022 9.2.15",
     "chad has an inverse, which takes D50 to a white"},
    {"wtpt-chad-conflict", warning, not_graded, "ICC.1:2001-04 6.4.25", "",
     "a version 2 wtpt is D50 only where chad adapts from D50"},
    {"lut-channels", noncompliant, noncompliant, "ICC.1:2001-04 6.4", "ICC.1:2022 9.2",
     "a LUT's channels are those of the colour spaces it converts between"},
    {"bad-tag-size", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a tag's size is what its type's contents take"},
    {"count-past-tag", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "what a count or offset inside a tag names lies inside the tag"},
    {"bad-para-function", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a parametric curve's function type is 0-4"},
    {"text-not-terminated", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a text ends with a NUL inside its tag"},
    {"bad-language", warning, warning, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a text's language and country are ISO 639-1 and ISO 3166-1 codes"},
    {"bad-lut", noncompliant, noncompliant, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a LUT's channels, grid and tables are what its type allows"},
    {"pad-not-zero", not_graded, noncompliant, "", "ICC.1:2022 10.1",
     "the pad bytes inside a tag's data are zero"},
    {"non-monotonic-curve", warning, warning, "ICC.1:2001-04 6.5", "ICC.1:2022 10.1",
     "a tone curve does not turn back"},
    {"image-colour-space", noncompliant, noncompliant, "ICC.1:2001-04 6.1.5", "ICC.1:2022 7.2.6",
     "an embedded profile's data colour space is the image's"},
};

// The row of a code, or nothing for a code no rule gives.
constexpr const Rule *rule_of(std::string_view code) {
  const Rule *found = std::find_if(std::begin(rule_table), std::end(rule_table),
                                   [&](const Rule &rule) { return rule.code == code; });
  return found == std::end(rule_table) ? nullptr : found;
}

// Every code, in the table's order.
constexpr std::array<std::string_view, std::size(rule_table)> table_codes() {
  std::array<std::string_view, std::size(rule_table)> codes{};
  std::size_t next = 0;
  for (const Rule &rule : rule_table) {
    codes[next++] = rule.code;
  }
  return codes;
}
inline constexpr std::array<std::string_view, std::size(rule_table)> finding_codes = table_codes();

// The findings of one profile, header first, then its tag table, then its tags.
std::vector<Finding> check_record(const ProfileRecord &record);

Verdict verdict(const std::vector<Finding> &findings);

// The colour model of the image a profile is embedded in, as the image's own fields give it
// (a JPEG's component count, a PNG's colour type, a TIFF's photometric interpretation).
// The page hands it over as its number (0 to 4, as listed).
enum class ImageSpace { Unknown, Grey, Rgb, Cmyk, Lab };

// "image-colour-space" (noncompliant) when the profile's data colour space is not the image's
// model: a CMYK profile in an RGB JPEG converts no pixel right. None for an unknown model, a
// record without a header or a file that is not a profile (check_record grades those).
std::optional<Finding> check_image_space(const ProfileRecord &record, ImageSpace image);

// A signature as its four characters in quotes ("'rTRC'"), or in hexadecimal ("0x6D6E0A72")
// when any is not printable ASCII, so that no text about a profile carries a control byte.
std::string quoted_signature(std::uint32_t signature);

// "warning", "noncompliant", "critical"; "valid" and the same for verdicts.
std::string_view grade_name(Grade grade);
std::string_view verdict_name(Verdict verdict);
