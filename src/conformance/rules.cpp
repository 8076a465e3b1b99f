// The conformance rules over the profile record: header fields, the tag table's layout, the
// tags each class requires and the types each tag allows, and a few values, per version.
#include "conformance/rules.h"

#include "decode/signature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Which standard grades the profile: ICC.1:2001-04 for version 2, ICC.1:2022 for version 4.
// Any other major version gets the header and table rules of ICC.1:2022 (their layout is the
// same in every version) and no tag rules, which would be guesses.
enum class Rules { V2, V4, Other };

// A rule's clause in each standard.
struct Clause {
  std::string_view v4, v2;
};

std::string_view pick(Rules rules, Clause clause) {
  return rules == Rules::V2 ? clause.v2 : clause.v4;
}

// The header fields' clauses.
constexpr Clause header_clause{"ICC.1:2022 7.2.1", "ICC.1:2001-04 6.1"};
constexpr Clause size_clause{"ICC.1:2022 7.2.2", "ICC.1:2001-04 6.1.1"};
constexpr Clause version_clause{"ICC.1:2022 7.2.4", "ICC.1:2001-04 6.1.3"};
constexpr Clause class_clause{"ICC.1:2022 7.2.5", "ICC.1:2001-04 6.1.4"};
constexpr Clause space_clause{"ICC.1:2022 7.2.6", "ICC.1:2001-04 6.1.5"};
constexpr Clause pcs_clause{"ICC.1:2022 7.2.7", "ICC.1:2001-04 6.1.6"};
constexpr Clause date_clause{"ICC.1:2022 7.2.8", "ICC.1:2001-04 6.1"};
constexpr Clause magic_clause{"ICC.1:2022 7.2.9", "ICC.1:2001-04 6.1"};
constexpr Clause flags_clause{"ICC.1:2022 7.2.11", "ICC.1:2001-04 6.1.8"};
constexpr Clause attributes_clause{"ICC.1:2022 7.2.14", "ICC.1:2001-04 6.1.10"};
constexpr Clause intent_clause{"ICC.1:2022 7.2.15", "ICC.1:2001-04 6.1.11"};
constexpr Clause illuminant_clause{"ICC.1:2022 7.2.16", "ICC.1:2001-04 6.1"};
constexpr Clause id_clause{"ICC.1:2022 7.2.18", "ICC.1:2001-04 6.1"};
constexpr Clause reserved_clause{"ICC.1:2022 7.2.19", "ICC.1:2001-04 6.1"};
// The tag table and the data it points at.
constexpr Clause table_clause{"ICC.1:2022 7.3.1", "ICC.1:2001-04 6.2"};
constexpr Clause offset_clause{"ICC.1:2022 7.3.4", "ICC.1:2001-04 6.2.2"};
// Version 4 says where tag data lies (after the table, at most 3 pad bytes after each
// element); version 2 says nothing, so there a gap is only suspect, as it is in both here.
constexpr Clause layout_clause{"ICC.1:2022 7.2.1", "ICC.1:2001-04 6.2"};
// Every tag type starts with its signature and 4 reserved bytes that are zero.
constexpr Clause type_clause{"ICC.1:2022 10.1", "ICC.1:2001-04 6.5"};

// ---- Findings, bounded per code ----

struct Tally {
  std::string_view code;
  std::uint64_t seen = 0;
  Grade worst_hidden = Grade::Warning;
  std::string_view clause;
  bool summed = false;
};

struct Out {
  std::vector<Finding> findings;
  std::vector<Tally> tallies;
};

// The finding to fill in, or nothing once its code has listed its share: the caller then
// formats no message, so that half a million bad entries cost no more than counting them.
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

// ---- Text of the values involved ----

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

// ---- Signatures the format defines ----

constexpr std::uint32_t link_class = sig4("link");
constexpr std::uint32_t xyz_space = sig4("XYZ ");
constexpr std::uint32_t lab_space = sig4("Lab ");
constexpr std::uint32_t d50_rounded[3] = {9642, 10000, 8249};

struct SpaceChannels {
  std::uint32_t signature;
  std::uint32_t channels;
};
// The data colour spaces of the format's table, with their channels.
constexpr SpaceChannels spaces[] = {
    {xyz_space, 3},     {lab_space, 3},     {sig4("Luv "), 3},  {sig4("YCbr"), 3},
    {sig4("Yxy "), 3},  {sig4("RGB "), 3},  {sig4("GRAY"), 1},  {sig4("HSV "), 3},
    {sig4("HLS "), 3},  {sig4("CMYK"), 4},  {sig4("CMY "), 3},  {sig4("2CLR"), 2},
    {sig4("3CLR"), 3},  {sig4("4CLR"), 4},  {sig4("5CLR"), 5},  {sig4("6CLR"), 6},
    {sig4("7CLR"), 7},  {sig4("8CLR"), 8},  {sig4("9CLR"), 9},  {sig4("ACLR"), 10},
    {sig4("BCLR"), 11}, {sig4("CCLR"), 12}, {sig4("DCLR"), 13}, {sig4("ECLR"), 14},
    {sig4("FCLR"), 15}};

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

// The channels of a colour space of the table; 0 for any other signature.
std::uint32_t channels(std::uint32_t space) {
  const auto *found = std::find_if(std::begin(spaces), std::end(spaces),
                                   [&](const SpaceChannels &s) { return s.signature == space; });
  return found == std::end(spaces) ? 0 : found->channels;
}

// 2CLR to FCLR, whose profiles carry a colorant table in version 4.
bool is_xclr(std::uint32_t space) {
  return (space & 0x00FFFFFF) == (sig4("2CLR") & 0x00FFFFFF) && channels(space) >= 2;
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

// ---- The header ----

void check_size(Out &out, Rules rules, const ProfileRecord &record) {
  if (record.declared_size != record.file_size) {
    const bool short_file = record.declared_size > record.file_size;
    if (Finding *f = add(out, short_file ? Grade::Critical : Grade::Noncompliant, "size-mismatch",
                         pick(rules, size_clause))) {
      f->bytes = ByteRange{0, 3};
      f->message = "the header declares " + number(record.declared_size) +
                   " bytes; the file holds " + (short_file ? "only " : "") +
                   number(record.file_size) +
                   (short_file ? ": the profile is cut short"
                               : ": " + number(record.file_size - record.declared_size) +
                                     " bytes after the profile belong to no part of it");
    }
  }
  if (rules == Rules::V4 && record.declared_size % 4 != 0) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "size-not-multiple-of-4", pick(rules, layout_clause))) {
      f->bytes = ByteRange{0, 3};
      f->message = "the profile's size " + number(record.declared_size) +
                   " is not a multiple of 4: its last tag is not padded";
    }
  }
}

void check_version(Out &out, Rules rules, const HeaderRecord &header) {
  const std::string_view clause = pick(rules, version_clause);
  if (rules == Rules::Other) {
    if (Finding *f = add(out, Grade::Critical, "unknown-version", clause)) {
      f->bytes = ByteRange{8, 8};
      f->message = "major version " + number(header.version_major) +
                   " is neither 2 nor 4: no version 2 or 4 colour engine reads it, and its "
                   "tags are not graded";
    }
  }
  if (header.version_reserved != 0) {
    if (Finding *f = add(out, Grade::Noncompliant, "version-reserved", clause)) {
      f->bytes = ByteRange{10, 11};
      f->message = "bytes 10-11 hold " + hex(header.version_reserved, 4) + "; they are reserved";
    }
  }
  if (header.version_minor > 9 || header.version_bugfix > 9) {
    if (Finding *f = add(out, Grade::Warning, "version-not-bcd", clause)) {
      f->bytes = ByteRange{9, 9};
      f->message = "byte 9 is " + hex(header.version_minor * 16u + header.version_bugfix, 2) +
                   ": its minor and bug-fix digits are not both 0-9";
    }
  }
}

void check_signatures(Out &out, Rules rules, const HeaderRecord &header) {
  if (!class_name(header.device_class)) {
    if (Finding *f = add(out, Grade::Critical, "unknown-class", pick(rules, class_clause))) {
      f->bytes = ByteRange{12, 15};
      f->message = "profile class " + quoted(header.device_class) + " is none of the seven";
    }
  }
  if (channels(header.colour_space) == 0) {
    if (Finding *f = add(out, Grade::Critical, "unknown-colour-space", pick(rules, space_clause))) {
      f->bytes = ByteRange{16, 19};
      f->message =
          "data colour space " + quoted(header.colour_space) + " is not in the format's table";
    }
  }
  // A device link's PCS field holds the colour space of its output.
  const bool link = header.device_class == link_class;
  const bool pcs_ok =
      link ? channels(header.pcs) != 0 : header.pcs == xyz_space || header.pcs == lab_space;
  if (!pcs_ok) {
    if (Finding *f = add(out, Grade::Critical, "unknown-pcs", pick(rules, pcs_clause))) {
      f->bytes = ByteRange{20, 23};
      f->message = link
                       ? "the device link's output colour space " + quoted(header.pcs) +
                             " is not in the format's table"
                       : "connection space " + quoted(header.pcs) + " is neither 'XYZ ' nor 'Lab '";
    }
  }
}

void check_date(Out &out, Rules rules, const HeaderRecord &header) {
  const DateTime &d = header.date;
  const std::string_view clause = pick(rules, date_clause);
  if (d.year == 0 && d.month == 0 && d.day == 0 && d.hour == 0 && d.minute == 0 && d.second == 0) {
    if (Finding *f = add(out, Grade::Warning, "zero-date", clause)) {
      f->bytes = ByteRange{24, 35};
      f->message = "the creation date is all zero: not recorded";
    }
    return;
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
      d.second > 59) {
    if (Finding *f = add(out, Grade::Noncompliant, "invalid-date", clause)) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "the creation date %04u-%02u-%02u %02u:%02u:%02u is not a date and time",
                    unsigned{d.year}, unsigned{d.month}, unsigned{d.day}, unsigned{d.hour},
                    unsigned{d.minute}, unsigned{d.second});
      f->bytes = ByteRange{24, 35};
      f->message = text;
    }
  }
}

void check_flags(Out &out, Rules rules, const HeaderRecord &header) {
  // Flags: bits 0-15 are the ICC's, of which 0 (embedded) and 1 (not independently) are
  // defined; bits 16-31 are the colour engine vendor's, in bytes 44-45.
  constexpr std::uint32_t reserved_flags = 0x0000FFFC;
  if ((header.flags & reserved_flags) != 0) {
    if (Finding *f = add(out, Grade::Noncompliant, "reserved-flags", pick(rules, flags_clause))) {
      f->bytes = ByteRange{46, 47};
      f->message = "flags " + hex(header.flags, 8) + " set reserved bits " +
                   hex(header.flags & reserved_flags, 8);
    }
  }
  if ((header.flags & 0xFFFF0000) != 0) {
    if (Finding *f = add(out, Grade::Warning, "vendor-flags", pick(rules, flags_clause))) {
      f->bytes = ByteRange{44, 45};
      f->message = "flags " + hex(header.flags, 8) +
                   " set vendor bits, which only the vendor's own engine reads";
    }
  }
  // Device attributes: the low 32 bits (bytes 60-63) are the ICC's, of which 0-3 are defined
  // (reflective or transparency, glossy or matte, positive or negative, colour or black and
  // white); the high 32 bits (bytes 56-59) are the vendor's. Version 2 profiles written after
  // the last two bits were defined set them too, so both versions accept bits 0-3.
  constexpr std::uint64_t reserved_attributes = 0x00000000FFFFFFF0;
  if ((header.attributes & reserved_attributes) != 0) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "reserved-attributes", pick(rules, attributes_clause))) {
      f->bytes = ByteRange{60, 63};
      f->message = "device attributes " + hex(header.attributes, 16) + " set reserved bits " +
                   hex(header.attributes & reserved_attributes, 16);
    }
  }
  if ((header.attributes >> 32) != 0) {
    if (Finding *f =
            add(out, Grade::Warning, "vendor-attributes", pick(rules, attributes_clause))) {
      f->bytes = ByteRange{56, 59};
      f->message = "device attributes " + hex(header.attributes, 16) +
                   " set vendor bits, which only the vendor's own software reads";
    }
  }
}

void check_intent_and_illuminant(Out &out, Rules rules, const HeaderRecord &header) {
  if (header.intent > 3) {
    if (Finding *f = add(out, Grade::Noncompliant, "bad-intent", pick(rules, intent_clause))) {
      f->bytes = ByteRange{64, 67};
      f->message = "rendering intent " + number(header.intent) +
                   " is none of 0 (perceptual) to 3 (ICC-absolute)";
    }
  }
  if (!is_d50(header.illuminant)) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "illuminant-not-d50", pick(rules, illuminant_clause))) {
      f->bytes = ByteRange{68, 79};
      f->message = "the PCS illuminant " + xyz_text(header.illuminant) +
                   " is not D50 (X 0.9642, Y 1.0000, Z 0.8249)";
    }
  }
}

void check_id_and_reserved(Out &out, Rules rules, const ProfileRecord &record,
                           const HeaderRecord &header) {
  const bool id_set =
      std::any_of(header.id.begin(), header.id.end(), [](std::uint8_t b) { return b != 0; });
  const bool matches = record.computed_id && *record.computed_id == header.id;
  if (id_set && rules != Rules::V2 && record.computed_id && !matches) {
    if (Finding *f = add(out, Grade::Noncompliant, "profile-id-mismatch", pick(rules, id_clause))) {
      f->bytes = ByteRange{84, 99};
      f->message = "the profile ID " + bytes_text(header.id) + " is not the profile's MD5 " +
                   bytes_text(*record.computed_id);
    }
  }
  if (id_set && rules == Rules::V2) {
    if (Finding *f = add(out, Grade::Warning, "profile-id-in-v2", pick(rules, id_clause))) {
      f->bytes = ByteRange{84, 99};
      f->message = "bytes 84-99 are reserved in version 2 but hold " + bytes_text(header.id) +
                   (matches ? ", the profile's MD5 as version 4 records it"
                            : ", which is not the profile's MD5 either");
    }
  }
  const auto first_set = std::find_if(header.reserved.begin(), header.reserved.end(),
                                      [](std::uint8_t b) { return b != 0; });
  if (first_set != header.reserved.end()) {
    if (Finding *f =
            add(out, Grade::Noncompliant, "reserved-header", pick(rules, reserved_clause))) {
      const auto set = std::count_if(header.reserved.begin(), header.reserved.end(),
                                     [](std::uint8_t b) { return b != 0; });
      f->bytes = ByteRange{100, 127};
      f->message =
          "reserved bytes 100-127 are not zero: " + number(static_cast<std::uint64_t>(set)) +
          " set, the first at byte " +
          number(100 + static_cast<std::uint64_t>(first_set - header.reserved.begin()));
    }
  }
}

// ---- The tag table ----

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
  return 132 + 12 * std::uint64_t{record.tag_entries};
}

std::string where(const TagRecord &tag, std::uint32_t entry) {
  return quoted(tag.signature) + " (entry " + number(entry) + ")";
}

std::string span_text(const TagRecord &tag) {
  return "at " + number(tag.offset) + ", " + number(tag.size) + " bytes";
}

void check_table(Out &out, Rules rules, const ProfileRecord &record) {
  const std::string_view clause = pick(rules, table_clause);
  if (!record.tag_count) {
    if (Finding *f = add(out, Grade::Critical, "tag-table-past-end", clause)) {
      f->bytes = ByteRange{128, 131};
      f->message = "the profile's " + number(record.declared_size) +
                   " bytes end before its tag count at bytes 128-131";
    }
    return;
  }
  if (record.tag_entries < *record.tag_count) {
    if (Finding *f = add(out, Grade::Critical, "tag-table-past-end", clause)) {
      f->bytes = ByteRange{128, 131};
      f->message = "the table of " + counted(*record.tag_count, "entry", "entries") +
                   " ends at byte " + number(132 + 12 * std::uint64_t{*record.tag_count}) +
                   ", past the profile's end at " + number(record.declared_size) + "; the " +
                   counted(record.tag_entries, "entry", "entries") + " inside it are graded";
    }
  }
}

void check_entries(Out &out, Rules rules, const ProfileRecord &record) {
  const std::vector<TagRecord> &tags = record.tags;
  const auto count = static_cast<std::uint32_t>(tags.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.past_end) {
      if (Finding *f =
              add_tag(out, Grade::Critical, "tag-past-end", pick(rules, table_clause), t, i)) {
        f->message = "its data " + span_text(t) + ", ends at byte " +
                     number(std::uint64_t{t.offset} + t.size) + ", past the profile's end at " +
                     number(record.declared_size);
      }
    }
  }
  sum_up(out);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.offset < entries_end(record)) {
      if (Finding *f =
              add_tag(out, Grade::Critical, "tag-inside-table", pick(rules, layout_clause), t, i)) {
        f->message = "its data " + span_text(t) + ", starts inside the " +
                     (t.offset < 128 ? std::string("header")
                                     : "tag table, which ends at " + number(entries_end(record)));
      }
    }
  }
  sum_up(out);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (t.offset % 4 != 0) {
      if (Finding *f = add_tag(out, Grade::Noncompliant, "unaligned-tag",
                               pick(rules, offset_clause), t, i)) {
        f->message = "its data " + span_text(t) + ", does not start on a 4-byte boundary";
      }
    }
  }
  sum_up(out);

  // Each signature once: sorted by signature, then by entry, every later one is reported.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    order[i] = {tags[i].signature, i};
  }
  std::sort(order.begin(), order.end());
  std::size_t first = 0; // where the run of the current signature starts
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (order[k].first != order[k - 1].first) {
      first = k;
      continue;
    }
    const std::uint32_t i = order[k].second;
    if (Finding *f = add_tag(out, Grade::Noncompliant, "duplicate-tag", pick(rules, table_clause),
                             tags[i], i)) {
      f->message = "entry " + number(order[first].second) + " has the same signature";
    }
  }
  sum_up(out);

  for (std::uint32_t i = 0; i < count; ++i) {
    const TagRecord &t = tags[i];
    if (!t.overlaps || *t.overlaps >= count) {
      continue;
    }
    const std::uint32_t j = *t.overlaps;
    // Once per data element, at its first entry; a pair that names each other is one
    // finding, on the later of the two.
    const bool first_of_span = t.span >= record.spans.size() || record.spans[t.span].first == i;
    if (!first_of_span || (j > i && tags[j].overlaps == i)) {
      continue;
    }
    if (Finding *f =
            add_tag(out, Grade::Noncompliant, "partial-overlap", pick(rules, table_clause), t, i)) {
      f->message = "its data " + span_text(t) + ", overlaps in part that of " + where(tags[j], j) +
                   " " + span_text(tags[j]);
    }
  }
  sum_up(out);
}

// Bytes between the table and the profile's end that no tag's data covers. Each element is
// followed by at most 3 pad bytes to the next 4-byte boundary, so a gap of 4 or more is data
// that nothing points at (what is left of an edit, or something hidden).
void check_gaps(Out &out, Rules rules, const ProfileRecord &record) {
  const std::string_view clause = pick(rules, layout_clause);
  // Up to the profile's end, or the file's where it is cut short; from the table's declared
  // end (one past the profile's end leaves nothing to look at: a finding of its own).
  const std::uint64_t end = std::min<std::uint64_t>(record.declared_size, record.file_size);
  std::uint64_t covered = std::max(record.table_end, entries_end(record));
  auto report = [&](std::uint64_t from, std::uint64_t to, const std::string &what,
                    std::optional<std::uint32_t> entry) {
    Finding *f = add(out, Grade::Warning, "gap", clause);
    if (!f) {
      return;
    }
    if (entry && *entry < record.tags.size()) {
      f->tag = record.tags[*entry].signature;
      f->entry = entry;
    }
    f->message = "bytes " + number(from) + "-" + number(to - 1) + " (" + number(to - from) + ") " +
                 what + " belong to no tag";
  };
  bool data_seen = false;
  for (const SpanRecord &span : record.spans) {
    if (span.offset >= end) {
      break; // past the end: reported as such
    }
    if (span.offset >= covered + 4) {
      report(covered, span.offset,
             data_seen ? "before its data" : "between the tag table and its data, the first",
             span.first);
    }
    const std::uint64_t span_end =
        std::min<std::uint64_t>(end, std::uint64_t{span.offset} + span.size);
    data_seen = data_seen || span_end > record.table_end;
    covered = std::max(covered, span_end);
  }
  if (end >= covered + 4) {
    report(covered, end, record.spans.empty() ? "after the tag table" : "after the last tag's data",
           std::nullopt);
  }
  sum_up(out);
}

void check_type_reserved(Out &out, Rules rules, const ProfileRecord &record) {
  const std::vector<TagRecord> &tags = record.tags;
  for (std::uint32_t i = 0; i < tags.size(); ++i) {
    const TagRecord &t = tags[i];
    // Once per data element, at the first entry that points at it.
    const bool first_of_span =
        t.span < record.spans.size() ? record.spans[t.span].first == i : true;
    if (!first_of_span || t.size < 8 || !t.reserved || *t.reserved == 0) {
      continue;
    }
    if (Finding *f =
            add_tag(out, Grade::Warning, "type-reserved", pick(rules, type_clause), t, i)) {
      f->message = "bytes 4-7 of its " + (t.type ? quoted(*t.type) + " " : std::string()) +
                   "data hold " + hex(*t.reserved, 8) + "; they are reserved";
    }
  }
  sum_up(out);
}

// ---- Tags each class requires ----

// The signatures present, sorted, to look required tags up in.
struct Present {
  std::vector<std::uint32_t> signatures;
};

bool has(const Present &present, std::uint32_t signature) {
  return std::binary_search(present.signatures.begin(), present.signatures.end(), signature);
}

// One way of meeting a class's requirement: the tags it needs, and the clause saying so.
struct Alternative {
  std::string_view name; // "matrix/TRC"
  std::vector<std::uint32_t> tags;
  std::string_view clause;
};

// "an input", "a LUT display".
std::string with_article(const std::string &phrase) {
  const bool vowel =
      !phrase.empty() && std::string_view("aeiou").find(phrase[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + phrase;
}

std::string tag_list(const std::vector<std::uint32_t> &tags) {
  std::string text;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i != 0) {
      text += ", ";
    }
    text += quoted(tags[i]);
  }
  return text;
}

// Nothing is missing when one alternative is complete; otherwise each tag that the nearest
// one lacks is a finding, which names the other alternatives too.
void require(Out &out, const Present &present, std::string_view class_text,
             const std::vector<Alternative> &alternatives) {
  // The alternative most of whose tags are there, then the one that lacks the fewest; where
  // none has any, the first, the class's usual one.
  const Alternative *best = nullptr;
  std::size_t best_present = 0;
  std::size_t best_missing = 0;
  for (const Alternative &alternative : alternatives) {
    const auto present_tags = static_cast<std::size_t>(
        std::count_if(alternative.tags.begin(), alternative.tags.end(),
                      [&](std::uint32_t tag) { return has(present, tag); }));
    const std::size_t missing = alternative.tags.size() - present_tags;
    if (missing == 0) {
      return;
    }
    if (!best || present_tags > best_present ||
        (present_tags == best_present && present_tags > 0 && missing < best_missing)) {
      best = &alternative;
      best_present = present_tags;
      best_missing = missing;
    }
  }
  if (!best) {
    return;
  }
  std::string others;
  for (const Alternative &alternative : alternatives) {
    if (&alternative != best) {
      others += "; or " + tag_list(alternative.tags) + " (" + std::string(alternative.name) + ")";
    }
  }
  for (std::uint32_t tag : best->tags) {
    if (has(present, tag)) {
      continue;
    }
    if (Finding *f = add(out, Grade::Noncompliant, "missing-tag", best->clause)) {
      f->tag = tag;
      f->message = with_article((best->name.empty() ? "" : std::string(best->name) + " ") +
                                std::string(class_text)) +
                   " profile needs " + tag_list(best->tags) + others;
    }
  }
}

void check_required(Out &out, Rules rules, const ProfileRecord &record,
                    const HeaderRecord &header) {
  const std::optional<std::string_view> class_text = class_name(header.device_class);
  if (!class_text) {
    return;
  }
  Present present;
  present.signatures.reserve(record.tags.size());
  for (const TagRecord &t : record.tags) {
    present.signatures.push_back(t.signature);
  }
  std::sort(present.signatures.begin(), present.signatures.end());

  const bool v4 = rules == Rules::V4;
  const std::uint32_t cls = header.device_class;
  const std::uint32_t space_channels = channels(header.colour_space);
  // Which models fit the colour spaces; where a space is not in the table (a finding of its
  // own), every model is offered rather than guessing.
  const bool space_known = space_channels != 0;
  const bool pcs_known = header.pcs == xyz_space || header.pcs == lab_space;
  const bool grey = header.colour_space == sig4("GRAY") || !space_known;
  // The matrix/TRC model maps three device channels to PCSXYZ.
  const bool matrix_fits =
      (space_channels == 3 || !space_known) && (header.pcs == xyz_space || !pcs_known);
  const std::vector<std::uint32_t> matrix_tags = {sig4("rXYZ"), sig4("gXYZ"), sig4("bXYZ"),
                                                  sig4("rTRC"), sig4("gTRC"), sig4("bTRC")};
  const std::vector<std::uint32_t> grey_tags = {sig4("kTRC")};
  const std::uint32_t a2b0 = sig4("A2B0");
  const std::uint32_t b2a0 = sig4("B2A0");
  auto clause = [&](std::string_view v4_clause, std::string_view v2_clause) {
    return v4 ? v4_clause : v2_clause;
  };

  // desc, cprt and wtpt for every class but device links, whose own list names the first two.
  if (cls != link_class) {
    const std::string_view common = v4                    ? std::string_view("ICC.1:2022 8.2")
                                    : cls == sig4("scnr") ? "ICC.1:2001-04 6.3.1"
                                    : cls == sig4("mntr") ? "ICC.1:2001-04 6.3.2"
                                    : cls == sig4("prtr") ? "ICC.1:2001-04 6.3.3"
                                    : cls == sig4("spac") ? "ICC.1:2001-04 6.3.4.2"
                                    : cls == sig4("abst") ? "ICC.1:2001-04 6.3.4.3"
                                                          : "ICC.1:2001-04 6.3.4.4";
    for (std::uint32_t tag : {sig4("desc"), sig4("cprt"), sig4("wtpt")}) {
      require(out, present, *class_text, {{"", {tag}, common}});
    }
  }

  std::vector<Alternative> alternatives;
  if (cls == sig4("scnr") || cls == sig4("mntr")) {
    const bool display = cls == sig4("mntr");
    if (grey) {
      alternatives.push_back({"monochrome", grey_tags,
                              display ? clause("ICC.1:2022 8.4.4", "ICC.1:2001-04 6.3.2")
                                      : clause("ICC.1:2022 8.3.4", "ICC.1:2001-04 6.3.1")});
    }
    if (matrix_fits) {
      alternatives.push_back({"matrix/TRC", matrix_tags,
                              display ? clause("ICC.1:2022 8.4.3", "ICC.1:2001-04 6.3.2")
                                      : clause("ICC.1:2022 8.3.3", "ICC.1:2001-04 6.3.1")});
    }
    alternatives.push_back(
        {"LUT", display ? std::vector<std::uint32_t>{a2b0, b2a0} : std::vector<std::uint32_t>{a2b0},
         display ? clause("ICC.1:2022 8.4.2", "ICC.1:2001-04 6.3.2")
                 : clause("ICC.1:2022 8.3.2", "ICC.1:2001-04 6.3.1")});
  } else if (cls == sig4("prtr")) {
    if (grey) {
      alternatives.push_back(
          {"monochrome", grey_tags, clause("ICC.1:2022 8.5.3", "ICC.1:2001-04 6.3.3")});
    }
    std::vector<std::uint32_t> lut = {a2b0,         sig4("A2B1"), sig4("A2B2"), b2a0,
                                      sig4("B2A1"), sig4("B2A2"), sig4("gamt")};
    if (v4 && is_xclr(header.colour_space)) {
      lut.push_back(sig4("clrt"));
    }
    alternatives.push_back({"LUT", lut, clause("ICC.1:2022 8.5.2", "ICC.1:2001-04 6.3.3")});
  } else if (cls == link_class) {
    std::vector<std::uint32_t> tags = {sig4("desc"), sig4("cprt"), sig4("pseq"), a2b0};
    if (v4 && is_xclr(header.colour_space)) {
      tags.push_back(sig4("clrt"));
    }
    if (v4 && is_xclr(header.pcs)) {
      tags.push_back(sig4("clot"));
    }
    alternatives.push_back({"", tags, clause("ICC.1:2022 8.6", "ICC.1:2001-04 6.3.4.1")});
  } else if (cls == sig4("spac")) {
    alternatives.push_back({"", {b2a0, a2b0}, clause("ICC.1:2022 8.7", "ICC.1:2001-04 6.3.4.2")});
  } else if (cls == sig4("abst")) {
    alternatives.push_back({"", {a2b0}, clause("ICC.1:2022 8.8", "ICC.1:2001-04 6.3.4.3")});
  } else {
    alternatives.push_back({"", {sig4("ncl2")}, clause("ICC.1:2022 8.9", "ICC.1:2001-04 6.3.4.4")});
    if (!v4) {
      // The older named colour tag, obsolete but still defined in version 2.
      alternatives.push_back({"", {sig4("ncol")}, "ICC.1:2001-04 6.3.4.4"});
    }
  }
  require(out, present, *class_text, alternatives);

  // Version 4 adapts colorimetry to D50 and records how in chad. A display's wtpt is then
  // D50; one that holds another white says that its adopted white is not D50, and the
  // adaptation from it must be given. Other classes' wtpt is a medium's white, which may
  // differ from D50 however it was measured, so it tells nothing about the adopted white.
  if (v4 && cls == sig4("mntr") && record.white.stored && !is_d50(*record.white.stored) &&
      !has(present, sig4("chad"))) {
    if (Finding *f = add(out, Grade::Noncompliant, "missing-tag", "ICC.1:2022 8.2")) {
      f->tag = sig4("chad");
      f->message = "the display's white " + xyz_text(*record.white.stored) +
                   " is not D50, so its adaptation to D50 must be recorded";
    }
  }
  sum_up(out);
}

// ---- Types each tag allows ----

enum class Shape { Any, OneXyz, NineNumbers };

struct TypeRule {
  std::string_view clause;
  std::uint32_t tag = 0;
  Shape shape = Shape::Any;
  std::array<std::uint32_t, 4> types{}; // 0: none
};

constexpr TypeRule type_rule(std::uint32_t tag, std::array<std::uint32_t, 4> types,
                             std::string_view clause, Shape shape = Shape::Any) {
  return TypeRule{clause, tag, shape, types};
}

// The type signatures the tables name.
constexpr std::uint32_t mft1_type = sig4("mft1");
constexpr std::uint32_t mft2_type = sig4("mft2");
constexpr std::uint32_t mab_type = sig4("mAB ");
constexpr std::uint32_t mba_type = sig4("mBA ");
constexpr std::uint32_t curv_type = sig4("curv");
constexpr std::uint32_t para_type = sig4("para");
constexpr std::uint32_t xyz_type = sig4("XYZ ");
constexpr std::uint32_t mluc_type = sig4("mluc");
constexpr std::uint32_t text_type = sig4("text");
constexpr std::uint32_t desc_type = sig4("desc");
constexpr std::uint32_t signature_type = sig4("sig ");

// ICC.1:2022 9.2: the permitted types of every tag it defines.
constexpr TypeRule v4_types[] = {
    type_rule(sig4("A2B0"), {mft1_type, mft2_type, mab_type}, "ICC.1:2022 9.2.1"),
    type_rule(sig4("A2B1"), {mft1_type, mft2_type, mab_type}, "ICC.1:2022 9.2.2"),
    type_rule(sig4("A2B2"), {mft1_type, mft2_type, mab_type}, "ICC.1:2022 9.2.3"),
    type_rule(sig4("bXYZ"), {xyz_type}, "ICC.1:2022 9.2.4", Shape::OneXyz),
    type_rule(sig4("bTRC"), {curv_type, para_type}, "ICC.1:2022 9.2.5"),
    type_rule(sig4("B2A0"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.6"),
    type_rule(sig4("B2A1"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.7"),
    type_rule(sig4("B2A2"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.8"),
    type_rule(sig4("B2D0"), {sig4("mpet")}, "ICC.1:2022 9.2.9"),
    type_rule(sig4("B2D1"), {sig4("mpet")}, "ICC.1:2022 9.2.10"),
    type_rule(sig4("B2D2"), {sig4("mpet")}, "ICC.1:2022 9.2.11"),
    type_rule(sig4("B2D3"), {sig4("mpet")}, "ICC.1:2022 9.2.12"),
    type_rule(sig4("calt"), {sig4("dtim")}, "ICC.1:2022 9.2.13"),
    type_rule(sig4("targ"), {text_type}, "ICC.1:2022 9.2.14"),
    type_rule(sig4("chad"), {sig4("sf32")}, "ICC.1:2022 9.2.15", Shape::NineNumbers),
    type_rule(sig4("chrm"), {sig4("chrm")}, "ICC.1:2022 9.2.16"),
    type_rule(sig4("cicp"), {sig4("cicp")}, "ICC.1:2022 9.2.17"),
    type_rule(sig4("clro"), {sig4("clro")}, "ICC.1:2022 9.2.18"),
    type_rule(sig4("clrt"), {sig4("clrt")}, "ICC.1:2022 9.2.19"),
    type_rule(sig4("clot"), {sig4("clrt")}, "ICC.1:2022 9.2.20"),
    type_rule(sig4("ciis"), {signature_type}, "ICC.1:2022 9.2.21"),
    type_rule(sig4("cprt"), {mluc_type}, "ICC.1:2022 9.2.22"),
    type_rule(sig4("dmnd"), {mluc_type}, "ICC.1:2022 9.2.23"),
    type_rule(sig4("dmdd"), {mluc_type}, "ICC.1:2022 9.2.24"),
    type_rule(sig4("D2B0"), {sig4("mpet")}, "ICC.1:2022 9.2.25"),
    type_rule(sig4("D2B1"), {sig4("mpet")}, "ICC.1:2022 9.2.26"),
    type_rule(sig4("D2B2"), {sig4("mpet")}, "ICC.1:2022 9.2.27"),
    type_rule(sig4("D2B3"), {sig4("mpet")}, "ICC.1:2022 9.2.28"),
    type_rule(sig4("gamt"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.29"),
    type_rule(sig4("kTRC"), {curv_type, para_type}, "ICC.1:2022 9.2.30"),
    type_rule(sig4("gXYZ"), {xyz_type}, "ICC.1:2022 9.2.31", Shape::OneXyz),
    type_rule(sig4("gTRC"), {curv_type, para_type}, "ICC.1:2022 9.2.32"),
    type_rule(sig4("lumi"), {xyz_type}, "ICC.1:2022 9.2.33", Shape::OneXyz),
    type_rule(sig4("meas"), {sig4("meas")}, "ICC.1:2022 9.2.34"),
    type_rule(sig4("meta"), {sig4("dict")}, "ICC.1:2022 9.2.35"),
    type_rule(sig4("wtpt"), {xyz_type}, "ICC.1:2022 9.2.36", Shape::OneXyz),
    type_rule(sig4("ncl2"), {sig4("ncl2")}, "ICC.1:2022 9.2.37"),
    type_rule(sig4("resp"), {sig4("rcs2")}, "ICC.1:2022 9.2.38"),
    type_rule(sig4("rig0"), {signature_type}, "ICC.1:2022 9.2.39"),
    type_rule(sig4("pre0"), {mft1_type, mft2_type, mab_type, mba_type}, "ICC.1:2022 9.2.40"),
    type_rule(sig4("pre1"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.41"),
    type_rule(sig4("pre2"), {mft1_type, mft2_type, mba_type}, "ICC.1:2022 9.2.42"),
    type_rule(sig4("desc"), {mluc_type}, "ICC.1:2022 9.2.43"),
    type_rule(sig4("pseq"), {sig4("pseq")}, "ICC.1:2022 9.2.44"),
    type_rule(sig4("psid"), {sig4("psid")}, "ICC.1:2022 9.2.45"),
    type_rule(sig4("rXYZ"), {xyz_type}, "ICC.1:2022 9.2.46", Shape::OneXyz),
    type_rule(sig4("rTRC"), {curv_type, para_type}, "ICC.1:2022 9.2.47"),
    type_rule(sig4("rig2"), {signature_type}, "ICC.1:2022 9.2.48"),
    type_rule(sig4("tech"), {signature_type}, "ICC.1:2022 9.2.49"),
    type_rule(sig4("vued"), {mluc_type}, "ICC.1:2022 9.2.50"),
    type_rule(sig4("view"), {sig4("view")}, "ICC.1:2022 9.2.51"),
};

// ICC.1:2001-04 6.4: the tag type of every tag it defines.
constexpr TypeRule v2_types[] = {
    type_rule(sig4("A2B0"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.1"),
    type_rule(sig4("A2B1"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.2"),
    type_rule(sig4("A2B2"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.3"),
    type_rule(sig4("bXYZ"), {xyz_type}, "ICC.1:2001-04 6.4.4", Shape::OneXyz),
    type_rule(sig4("bTRC"), {curv_type}, "ICC.1:2001-04 6.4.5"),
    type_rule(sig4("B2A0"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.6"),
    type_rule(sig4("B2A1"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.7"),
    type_rule(sig4("B2A2"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.8"),
    type_rule(sig4("calt"), {sig4("dtim")}, "ICC.1:2001-04 6.4.9"),
    type_rule(sig4("targ"), {text_type}, "ICC.1:2001-04 6.4.10"),
    type_rule(sig4("chad"), {sig4("sf32")}, "ICC.1:2001-04 6.4.11", Shape::NineNumbers),
    type_rule(sig4("chrm"), {sig4("chrm")}, "ICC.1:2001-04 6.4.12"),
    type_rule(sig4("cprt"), {text_type}, "ICC.1:2001-04 6.4.13"),
    type_rule(sig4("crdi"), {sig4("crdi")}, "ICC.1:2001-04 6.4.14"),
    type_rule(sig4("dmnd"), {desc_type}, "ICC.1:2001-04 6.4.15"),
    type_rule(sig4("dmdd"), {desc_type}, "ICC.1:2001-04 6.4.16"),
    type_rule(sig4("devs"), {sig4("devs")}, "ICC.1:2001-04 6.4.17"),
    type_rule(sig4("gamt"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.18"),
    type_rule(sig4("kTRC"), {curv_type}, "ICC.1:2001-04 6.4.19"),
    type_rule(sig4("gXYZ"), {xyz_type}, "ICC.1:2001-04 6.4.20", Shape::OneXyz),
    type_rule(sig4("gTRC"), {curv_type}, "ICC.1:2001-04 6.4.21"),
    type_rule(sig4("lumi"), {xyz_type}, "ICC.1:2001-04 6.4.22", Shape::OneXyz),
    type_rule(sig4("meas"), {sig4("meas")}, "ICC.1:2001-04 6.4.23"),
    type_rule(sig4("bkpt"), {xyz_type}, "ICC.1:2001-04 6.4.24", Shape::OneXyz),
    type_rule(sig4("wtpt"), {xyz_type}, "ICC.1:2001-04 6.4.25", Shape::OneXyz),
    type_rule(sig4("ncol"), {sig4("ncol")}, "ICC.1:2001-04 6.4.26"),
    type_rule(sig4("ncl2"), {sig4("ncl2")}, "ICC.1:2001-04 6.4.27"),
    type_rule(sig4("resp"), {sig4("rcs2")}, "ICC.1:2001-04 6.4.28"),
    type_rule(sig4("pre0"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.29"),
    type_rule(sig4("pre1"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.30"),
    type_rule(sig4("pre2"), {mft1_type, mft2_type}, "ICC.1:2001-04 6.4.31"),
    type_rule(sig4("desc"), {desc_type}, "ICC.1:2001-04 6.4.32"),
    type_rule(sig4("pseq"), {sig4("pseq")}, "ICC.1:2001-04 6.4.33"),
    type_rule(sig4("psd0"), {sig4("data")}, "ICC.1:2001-04 6.4.34"),
    type_rule(sig4("psd1"), {sig4("data")}, "ICC.1:2001-04 6.4.35"),
    type_rule(sig4("psd2"), {sig4("data")}, "ICC.1:2001-04 6.4.36"),
    type_rule(sig4("psd3"), {sig4("data")}, "ICC.1:2001-04 6.4.37"),
    type_rule(sig4("ps2s"), {sig4("data")}, "ICC.1:2001-04 6.4.38"),
    type_rule(sig4("ps2i"), {sig4("data")}, "ICC.1:2001-04 6.4.39"),
    type_rule(sig4("rXYZ"), {xyz_type}, "ICC.1:2001-04 6.4.40", Shape::OneXyz),
    type_rule(sig4("rTRC"), {curv_type}, "ICC.1:2001-04 6.4.41"),
    type_rule(sig4("scrd"), {desc_type}, "ICC.1:2001-04 6.4.42"),
    type_rule(sig4("scrn"), {sig4("scrn")}, "ICC.1:2001-04 6.4.43"),
    type_rule(sig4("tech"), {signature_type}, "ICC.1:2001-04 6.4.44"),
    type_rule(sig4("bfd "), {sig4("ucrb")}, "ICC.1:2001-04 6.4.45"),
    type_rule(sig4("vued"), {desc_type}, "ICC.1:2001-04 6.4.46"),
    type_rule(sig4("view"), {sig4("view")}, "ICC.1:2001-04 6.4.47"),
};

std::string type_list(const std::array<std::uint32_t, 4> &types) {
  std::string text;
  for (std::uint32_t type : types) {
    if (type != 0) {
      if (!text.empty()) {
        text += " or ";
      }
      text += quoted(type);
    }
  }
  return text;
}

void check_types(Out &out, Rules rules, const ProfileRecord &record) {
  const TypeRule *begin = rules == Rules::V4 ? std::begin(v4_types) : std::begin(v2_types);
  const TypeRule *end = rules == Rules::V4 ? std::end(v4_types) : std::end(v2_types);
  const std::vector<TagRecord> &tags = record.tags;
  for (std::uint32_t i = 0; i < tags.size(); ++i) {
    const TagRecord &t = tags[i];
    // Tags the version does not define (private ones among them) allow any type.
    const TypeRule *rule =
        std::find_if(begin, end, [&](const TypeRule &r) { return r.tag == t.signature; });
    if (rule == end || !t.type) {
      continue;
    }
    std::string problem;
    if (t.size < 8) {
      problem = "its " + number(t.size) +
                " bytes are too few for a type signature and the "
                "reserved bytes after it";
    } else if (std::find(rule->types.begin(), rule->types.end(), *t.type) == rule->types.end()) {
      problem = "its type is " + quoted(*t.type) + "; the tag allows " + type_list(rule->types);
    } else if (rule->shape == Shape::OneXyz && t.size != 20) {
      problem = "its " + number(t.size) +
                " bytes are not the one XYZ value (20 bytes) "
                "the tag holds";
    } else if (rule->shape == Shape::NineNumbers && t.size != 44) {
      problem = "its " + number(t.size) +
                " bytes are not the 3 x 3 matrix (44 bytes) "
                "the tag holds";
    } else {
      continue;
    }
    if (Finding *f = add_tag(out, Grade::Noncompliant, "wrong-type", rule->clause, t, i)) {
      f->message = problem;
    }
  }
  sum_up(out);
}

// ---- Values ----

std::optional<std::uint32_t> first_entry(const ProfileRecord &record, std::uint32_t signature) {
  for (std::uint32_t i = 0; i < record.tags.size(); ++i) {
    if (record.tags[i].signature == signature) {
      return i;
    }
  }
  return std::nullopt;
}

Finding *add_value(Out &out, Grade grade, std::string_view clause, const ProfileRecord &record,
                   std::uint32_t signature) {
  Finding *f = add(out, grade, "bad-value", clause);
  if (f) {
    f->tag = signature;
    f->entry = first_entry(record, signature);
  }
  return f;
}

void check_values(Out &out, Rules rules, const ProfileRecord &record, const HeaderRecord &header) {
  const bool v4 = rules == Rules::V4;
  const bool display = header.device_class == sig4("mntr");
  if (v4 && record.luminance && (record.luminance->X != 0 || record.luminance->Z != 0)) {
    if (Finding *f =
            add_value(out, Grade::Noncompliant, "ICC.1:2022 9.2.33", record, sig4("lumi"))) {
      f->message = xyz_text(*record.luminance) + ": the luminance is Y alone, X and Z are zero";
    }
  }
  if (v4 && display && record.white.stored && !is_d50(*record.white.stored)) {
    if (Finding *f =
            add_value(out, Grade::Noncompliant, "ICC.1:2022 9.2.36", record, sig4("wtpt"))) {
      f->message = xyz_text(*record.white.stored) +
                   ": a version 4 display's white point is the PCS illuminant, D50";
    }
  }
  if (record.chad && !record.chad_inverse) {
    if (Finding *f =
            add_value(out, Grade::Noncompliant, v4 ? "ICC.1:2022 9.2.15" : "ICC.1:2001-04 6.4.11",
                      record, sig4("chad"))) {
      f->message = "the matrix has no inverse, so nothing can be adapted back from D50";
    }
  }
  // The three colorants of a matrix display, at full drive, give its white: relative
  // colorimetry puts that white on the PCS white, D50. Values are s15Fixed16 numbers (steps of
  // 0.000015), and writers round chromaticities and choose an adaptation (Bradford or von
  // Kries) differently, which moves the sum by a few thousandths; beyond 0.01 in any of X, Y
  // and Z the white itself is off by about 1 %, which the eye sees.
  const Primaries &p = record.primaries.stored;
  if (display && p.red && p.green && p.blue) {
    const Xyz sum{p.red->X + p.green->X + p.blue->X, p.red->Y + p.green->Y + p.blue->Y,
                  p.red->Z + p.green->Z + p.blue->Z};
    // D50 itself: the colorants are adapted to it, whatever the header's field says (a wrong
    // field is a finding of its own).
    const Xyz &white = d50_pcs;
    constexpr double tolerance = 0.01;
    if (!(std::fabs(sum.X - white.X) <= tolerance && std::fabs(sum.Y - white.Y) <= tolerance &&
          std::fabs(sum.Z - white.Z) <= tolerance)) {
      if (Finding *f =
              add_value(out, Grade::Warning, v4 ? "ICC.1:2022 8.4.3" : "ICC.1:2001-04 6.3.2",
                        record, sig4("rXYZ"))) {
        f->message = "'rXYZ' + 'gXYZ' + 'bXYZ' = " + xyz_text(sum) + ", more than 0.01 from D50, " +
                     xyz_text(white);
      }
    }
  }
  sum_up(out);
}

} // namespace

std::string quoted_signature(std::uint32_t signature) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((signature >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(signature));
      return hex;
    }
    text += static_cast<char>(c);
  }
  return text + "'";
}

std::vector<Finding> check_record(const ProfileRecord &record) {
  Out out;
  if (!record.header || record.declared_size < 128) {
    // No header to grade: a file of fewer than 128 bytes is no profile, whatever it holds; a
    // longer one whose size field says fewer is a profile cut short at its first field (the
    // record still shows the header the file holds).
    if (record.file_size < 128) {
      if (Finding *f = add(out, Grade::Critical, "bad-magic", header_clause.v4)) {
        f->bytes = ByteRange{36, 39};
        f->message = "the file holds " + counted(record.file_size, "byte", "bytes") +
                     ", fewer than a profile's 128-byte header";
      }
    } else if (Finding *f = add(out, Grade::Critical, "size-mismatch", size_clause.v4)) {
      f->bytes = ByteRange{0, 3};
      f->message = "the header declares " + number(record.declared_size) +
                   " bytes, fewer than the 128 of the header itself; the file holds " +
                   number(record.file_size);
    }
    return std::move(out.findings);
  }
  const HeaderRecord &header = *record.header;
  const Rules rules = header.version_major == 2   ? Rules::V2
                      : header.version_major == 4 ? Rules::V4
                                                  : Rules::Other;
  if (header.magic != sig4("acsp")) {
    // Not a profile: the other fields would grade noise.
    if (Finding *f = add(out, Grade::Critical, "bad-magic", pick(rules, magic_clause))) {
      f->bytes = ByteRange{36, 39};
      f->message = "bytes 36-39 hold " + quoted(header.magic) + ", not 'acsp': not a profile";
    }
    return std::move(out.findings);
  }
  check_size(out, rules, record);
  check_version(out, rules, header);
  check_signatures(out, rules, header);
  check_date(out, rules, header);
  check_flags(out, rules, header);
  check_intent_and_illuminant(out, rules, header);
  check_id_and_reserved(out, rules, record, header);
  check_table(out, rules, record);
  check_entries(out, rules, record);
  check_gaps(out, rules, record);
  check_type_reserved(out, rules, record);
  if (rules != Rules::Other) {
    check_required(out, rules, record, header);
    check_types(out, rules, record);
    check_values(out, rules, record, header);
  }
  sum_up(out);
  return std::move(out.findings);
}

std::optional<Finding> check_image_space(const ProfileRecord &record, ImageSpace image) {
  if (image == ImageSpace::Unknown || !record.header || record.declared_size < 128 ||
      record.header->magic != sig4("acsp")) {
    return std::nullopt;
  }
  const HeaderRecord &header = *record.header;
  struct Model {
    ImageSpace image;
    std::uint32_t space;
    // cppcheck-suppress unusedStructMember ; read through the iterator below, unseen by it
    const char *name;
  };
  static constexpr std::array<Model, 4> models{{{ImageSpace::Grey, sig4("GRAY"), "grey"},
                                                {ImageSpace::Rgb, sig4("RGB "), "RGB"},
                                                {ImageSpace::Cmyk, sig4("CMYK"), "CMYK"},
                                                {ImageSpace::Lab, sig4("Lab "), "CIELAB"}}};
  const auto model =
      std::find_if(models.begin(), models.end(), [&](const Model &m) { return m.image == image; });
  if (model == models.end() || model->space == header.colour_space) {
    return std::nullopt;
  }
  // The data colour space is the space of the data the profile converts: embedded, that data
  // is the image's pixels, so the two must be the same.
  const Rules rules = header.version_major == 2 ? Rules::V2 : Rules::V4;
  Finding f;
  f.grade = Grade::Noncompliant;
  f.code = "image-colour-space";
  f.bytes = ByteRange{16, 19};
  f.message = "the profile's data colour space is " + quoted(header.colour_space) +
              ", but the image it is embedded in is " + model->name + " (" + quoted(model->space) +
              ")";
  f.clause = pick(rules, space_clause);
  return f;
}

Verdict verdict(const std::vector<Finding> &findings) {
  Verdict worst = Verdict::Valid;
  for (const Finding &f : findings) {
    const Verdict v = f.grade == Grade::Critical       ? Verdict::Critical
                      : f.grade == Grade::Noncompliant ? Verdict::Noncompliant
                                                       : Verdict::Warning;
    worst = std::max(worst, v);
  }
  return worst;
}

std::string_view grade_name(Grade grade) {
  switch (grade) {
  case Grade::Warning: return "warning";
  case Grade::Noncompliant: return "noncompliant";
  case Grade::Critical: return "critical";
  }
  return "critical";
}

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
  case Verdict::Valid: return "valid";
  case Verdict::Warning: return "warning";
  case Verdict::Noncompliant: return "noncompliant";
  case Verdict::Critical: return "critical";
  }
  return "critical";
}
