// The rules' shared kit: the standards' clauses, the bounded findings list and the texts of
// values, for the rule files of this folder only.
#pragma once

#include "conformance/rules.h"
#include "decode/signature.h"
#include "format/layout.h"
#include "format/spaces.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rules_kit {

// Which standard grades the profile: ICC.1:2001-04 for version 2, ICC.1:2022 for version 4.
// Version 5 (iccMAX, ICC.2) gets the rules of its structure only, which it shares with
// ICC.1. Any other major version gets the header and table rules of ICC.1:2022 (their
// layout is the same in every version) and no tag rules, which would be guesses.
enum class Rules { V2, V4, IccMax, Other };

// A rule's clause in each standard.
struct Clause {
  std::string_view v4, v2;
};

inline std::string_view pick(Rules rules, Clause clause) {
  return rules == Rules::V2 ? clause.v2 : clause.v4;
}

// The bytes of a field `width` bytes wide at file offset `offset` (format/layout.h), as
// findings name them.
constexpr ByteRange field_bytes(std::uint64_t offset, std::uint64_t width) {
  return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset + width - 1)};
}

// ---- Findings, bounded per code ----

struct Tally {
  std::string_view code;
  std::uint64_t seen = 0;
  Grade worst_hidden = Grade::Warning;
  std::string_view clause;
  bool summed = false;
};

struct Out {
  Rules rules = Rules::V4; // whose column of the rule table grades
  std::vector<Finding> findings;
  std::vector<Tally> tallies;
};

// The finding to fill in, with the grade and clause of its code's row for the profile's
// version, or nothing: once its code has listed its share (the caller then formats no
// message, so that half a million bad entries cost no more than counting them), or where the
// version has no such rule.
Finding *add(Out &out, std::string_view code);
// With a more specific clause than the row's (the tag's own), or a grade the fault decides
// where the row says so.
Finding *add(Out &out, std::string_view code, std::string_view clause);
Finding *add(Out &out, std::string_view code, Grade grade);
// Grade and clause as given.
Finding *add(Out &out, Grade grade, std::string_view code, std::string_view clause);
// The same for one tag-table entry.
Finding *add_tag(Out &out, std::string_view code, const TagRecord &tag, std::uint32_t entry);
Finding *add_tag(Out &out, Grade grade, std::string_view code, std::string_view clause,
                 const TagRecord &tag, std::uint32_t entry);
// `n` more of a code that are counted, not listed (the record's own count of faults beyond
// those it lists).
void add_unlisted(Out &out, Grade grade, std::string_view code, std::string_view clause,
                  std::uint64_t n);
// After each rule: one finding for what its codes left unlisted.
void sum_up(Out &out);
// The row's grade and clause of `code` for the profile's version, if the version has it.
std::optional<Grade> row_grade(Rules rules, std::string_view code);
std::string_view row_clause(Rules rules, std::string_view code);

// ---- Text of the values involved ----

std::string quoted(std::uint32_t signature);
std::string hex(std::uint64_t value, int digits);
std::string fixed4(double value);
std::string xyz_text(const Xyz &v);
std::string bytes_text(const std::array<std::uint8_t, 16> &bytes);
std::string number(std::uint64_t value);
// "1 entry", "2 entries".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);
// "'rTRC' (entry 3)" and "at 300, 14 bytes".
std::string where(const TagRecord &tag, std::uint32_t entry);
std::string span_text(const TagRecord &tag);
// Where the profile's bytes end: "the profile's end at 6922", or where the file is shorter
// than it declares, "the file's end at 3000".
std::string end_text(const ProfileRecord &record);

// ---- Signatures the format defines ----

// The seven classes, by what they are for.
std::optional<std::string_view> class_name(std::uint32_t signature);
// 2CLR to FCLR, whose profiles carry a colorant table in version 4.
bool is_xclr(std::uint32_t space);
// The format's test for D50: each value rounded to four decimals.
bool is_d50(const Xyz &v);
// Where the entries read end. A table that declares more entries than the profile holds has
// only these: measuring from its declared end would put every tag inside it.
std::uint64_t entries_end(const ProfileRecord &record);

// ---- The rules, by the part of the profile they read ----

// header_rules.cpp
void check_size(Out &out, Rules rules, const ProfileRecord &record);
void check_version(Out &out, Rules rules, const HeaderRecord &header);
void check_signatures(Out &out, Rules rules, const HeaderRecord &header);
void check_date(Out &out, Rules rules, const HeaderRecord &header);
void check_flags(Out &out, Rules rules, const HeaderRecord &header);
void check_intent_and_illuminant(Out &out, Rules rules, const HeaderRecord &header);
void check_id_and_reserved(Out &out, Rules rules, const ProfileRecord &record,
                           const HeaderRecord &header);
// table_rules.cpp
void check_table(Out &out, Rules rules, const ProfileRecord &record);
void check_entries(Out &out, Rules rules, const ProfileRecord &record);
void check_gaps(Out &out, Rules rules, const ProfileRecord &record);
void check_type_reserved(Out &out, Rules rules, const ProfileRecord &record);
// tag_rules.cpp
void check_faults(Out &out, const ProfileRecord &record);
void check_lut_channels(Out &out, const ProfileRecord &record, const HeaderRecord &header);
void check_chad(Out &out, Rules rules, const ProfileRecord &record);
void check_required(Out &out, Rules rules, const ProfileRecord &record, const HeaderRecord &header);
void check_types(Out &out, Rules rules, const ProfileRecord &record);
// A tag, or a private tag's type, that only the other version defines.
void check_versions(Out &out, Rules rules, const ProfileRecord &record);
void check_values(Out &out, Rules rules, const ProfileRecord &record, const HeaderRecord &header);

} // namespace rules_kit
