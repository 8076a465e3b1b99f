// The findings list, bounded per code, the texts of the values findings name and the
// format's facts the rules share.
#include "conformance/rules_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace rules_kit {

Finding *add(Out &out, Grade grade, std::string_view code, std::string_view clause) {
  auto tally = std::find_if(out.tallies.begin(), out.tallies.end(),
                            [&](const Tally &t) { return t.code == code; });
  if (tally == out.tallies.end()) {
    out.tallies.push_back(Tally{code, 0, Grade::Warning, clause, false});
    tally = out.tallies.end() - 1;
  }
  ++tally->seen;
  if (tally->seen > findings_listed_per_code) {
    tally->worst_hidden = std::max(tally->worst_hidden, grade);
    return nullptr;
  }
  Finding finding;
  finding.grade = grade;
  finding.code = code;
  finding.clause = clause;
  out.findings.push_back(std::move(finding));
  return &out.findings.back();
}

std::optional<Grade> row_grade(Rules rules, std::string_view code) {
  const Rule *rule = rule_of(code);
  if (!rule) {
    return std::nullopt;
  }
  return rules == Rules::V2 ? rule->v2 : rule->v4;
}

std::string_view row_clause(Rules rules, std::string_view code) {
  const Rule *rule = rule_of(code);
  if (!rule) {
    return {};
  }
  return rules == Rules::V2 ? rule->v2_clause : rule->v4_clause;
}

namespace {

// The row's code, which outlives any caller's string.
std::string_view row_code(std::string_view code) {
  const Rule *rule = rule_of(code);
  return rule ? rule->code : code;
}

} // namespace

Finding *add(Out &out, std::string_view code, std::string_view clause) {
  const std::optional<Grade> grade = row_grade(out.rules, code);
  return grade ? add(out, *grade, row_code(code), clause) : nullptr;
}

Finding *add(Out &out, std::string_view code, Grade grade) {
  return row_grade(out.rules, code) ? add(out, grade, row_code(code), row_clause(out.rules, code))
                                    : nullptr;
}

Finding *add(Out &out, std::string_view code) {
  return add(out, code, row_clause(out.rules, code));
}

Finding *add_tag(Out &out, std::string_view code, const TagRecord &tag, std::uint32_t entry) {
  Finding *f = add(out, code);
  if (f) {
    f->tag = tag.signature;
    f->entry = entry;
  }
  return f;
}

void add_unlisted(Out &out, Grade grade, std::string_view code, std::string_view clause,
                  std::uint64_t n) {
  if (n == 0) {
    return;
  }
  auto tally = std::find_if(out.tallies.begin(), out.tallies.end(),
                            [&](const Tally &t) { return t.code == code; });
  if (tally == out.tallies.end()) {
    out.tallies.push_back(Tally{code, 0, Grade::Warning, clause, false});
    tally = out.tallies.end() - 1;
  }
  // The record lists more of a code than the findings do, so these are past the list's share.
  tally->seen += n;
  tally->worst_hidden = std::max(tally->worst_hidden, grade);
}

// After each rule: one finding for what its codes left unlisted.
void sum_up(Out &out) {
  for (Tally &tally : out.tallies) {
    if (tally.summed || tally.seen <= findings_listed_per_code) {
      continue;
    }
    tally.summed = true;
    const std::uint64_t more = tally.seen - findings_listed_per_code;
    Finding finding;
    finding.grade = tally.worst_hidden;
    finding.code = tally.code;
    finding.clause = tally.clause;
    finding.message = "and " + std::to_string(more) + " more like these";
    finding.count = more;
    out.findings.push_back(std::move(finding));
  }
}

std::string quoted(std::uint32_t signature) {
  return quoted_signature(signature);
}

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string fixed4(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string xyz_text(const Xyz &v) {
  return "X " + fixed4(v.X) + ", Y " + fixed4(v.Y) + ", Z " + fixed4(v.Z);
}

std::string bytes_text(const std::array<std::uint8_t, 16> &bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// "1 entry", "2 entries".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return number(n) + " " + std::string(n == 1 ? one : many);
}

namespace {

constexpr std::uint32_t d50_rounded[3] = {9642, 10000, 8249};

} // namespace

// The seven classes, by what they are for.
std::optional<std::string_view> class_name(std::uint32_t signature) {
  switch (signature) {
  case sig4("scnr"): return "input";
  case sig4("mntr"): return "display";
  case sig4("prtr"): return "output";
  case link_class: return "device link";
  case sig4("spac"): return "colour space";
  case sig4("abst"): return "abstract";
  case sig4("nmcl"): return "named colour";
  default: return std::nullopt;
  }
}

// 2CLR to FCLR, whose profiles carry a colorant table in version 4.
bool is_xclr(std::uint32_t space) {
  return (space & 0x00FFFFFF) == (sig4("2CLR") & 0x00FFFFFF) && space_channels(space) >= 2;
}

// The format's test for D50: each value rounded to four decimals. It lets the PCS
// illuminant's exact encoding (0000F6D6 00010000 0000D32D) pass, and F6D5 or D32C, which
// some writers round down to, too.
bool is_d50(const Xyz &v) {
  const double values[3] = {v.X, v.Y, v.Z};
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(values[i]) || std::llround(values[i] * 10000) != d50_rounded[i]) {
      return false;
    }
  }
  return true;
}

Finding *add_tag(Out &out, Grade grade, std::string_view code, std::string_view clause,
                 const TagRecord &tag, std::uint32_t entry) {
  Finding *f = add(out, grade, code, clause);
  if (f) {
    f->tag = tag.signature;
    f->entry = entry;
  }
  return f;
}

// Where the entries read end. A table that declares more entries than the profile holds has
// only these: measuring from its declared end would put every tag inside it.
std::uint64_t entries_end(const ProfileRecord &record) {
  return tag_entry_offset(record.tag_entries);
}

std::string where(const TagRecord &tag, std::uint32_t entry) {
  return quoted(tag.signature) + " (entry " + number(entry) + ")";
}

std::string span_text(const TagRecord &tag) {
  return "at " + number(tag.offset) + ", " + counted(tag.size, "byte", "bytes");
}

std::string end_text(const ProfileRecord &record) {
  return record.file_size < record.declared_size
             ? "the file's end at " + number(record.file_size)
             : "the profile's end at " + number(record.declared_size);
}

} // namespace rules_kit
