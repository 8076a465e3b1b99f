// The conformance rules: what in a profile's record breaks the ICC format, graded as the ICC's
// own validation grades it, with a stable code and the clause of the profile's version.
#pragma once

#include "record/record.h"

#include <cstdint>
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

// Every code check_record can give, in the order it checks them.
inline constexpr std::string_view finding_codes[] = {"bad-magic",
                                                     "size-mismatch",
                                                     "size-not-multiple-of-4",
                                                     "unknown-version",
                                                     "version-reserved",
                                                     "version-not-bcd",
                                                     "unknown-class",
                                                     "unknown-colour-space",
                                                     "unknown-pcs",
                                                     "invalid-date",
                                                     "zero-date",
                                                     "reserved-flags",
                                                     "vendor-flags",
                                                     "reserved-attributes",
                                                     "vendor-attributes",
                                                     "bad-intent",
                                                     "illuminant-not-d50",
                                                     "profile-id-mismatch",
                                                     "profile-id-in-v2",
                                                     "reserved-header",
                                                     "tag-table-past-end",
                                                     "tag-past-end",
                                                     "tag-inside-table",
                                                     "unaligned-tag",
                                                     "duplicate-tag",
                                                     "partial-overlap",
                                                     "gap",
                                                     "type-reserved",
                                                     "missing-tag",
                                                     "wrong-type",
                                                     "version-specific-tag",
                                                     "bad-value"};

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
