// The conformance rules on records made field by field: each rule's fault is found in a
// near-copy of a valid profile, and the valid profile itself has no finding.
#include "conformance/rules.h"

#include "decode/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

// One tag-table entry: its data follows the previous one's at the next 4-byte boundary, or
// is the previous entry's own data.
struct TagPlan {
  std::uint32_t signature = 0;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  bool shares_previous = false;
};

std::uint64_t align4(std::uint64_t n) {
  return (n + 3) / 4 * 4;
}

// What the record builder derives from the entries: the table's end, each entry's span,
// whether its data runs past the end, and one entry it overlaps in part.
void derive(ProfileRecord &r) {
  const auto n = static_cast<std::uint32_t>(r.tags.size());
  r.tag_entries = n;
  r.table_end = 132 + 12 * std::uint64_t{n};
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const TagRecord &x = r.tags[a], &y = r.tags[b];
    return x.offset != y.offset ? x.offset < y.offset : x.size < y.size;
  });
  r.spans.clear();
  std::uint32_t last = record_no_entry; // the span's entry before this one
  for (std::uint32_t i : order) {
    TagRecord &t = r.tags[i];
    if (r.spans.empty() || r.spans.back().offset != t.offset || r.spans.back().size != t.size) {
      SpanRecord span;
      span.offset = t.offset;
      span.size = t.size;
      span.first = i;
      r.spans.push_back(span);
    } else {
      r.tags[last].next_in_span = i;
    }
    ++r.spans.back().entries;
    t.span = static_cast<std::uint32_t>(r.spans.size() - 1);
    t.next_in_span = record_no_entry;
    last = i;
  }
  for (TagRecord &t : r.tags) {
    t.past_end = std::uint64_t{t.offset} + t.size > r.declared_size;
    t.overlaps.reset();
    const SpanRecord &own = r.spans[t.span];
    for (std::uint32_t s = 0; s < r.spans.size(); ++s) {
      const SpanRecord &other = r.spans[s];
      const std::uint64_t own_end = std::uint64_t{own.offset} + own.size;
      const std::uint64_t other_end = std::uint64_t{other.offset} + other.size;
      if (s != t.span && own.size > 0 && other.size > 0 && own.offset < other_end &&
          other.offset < own_end) {
        t.overlaps = other.first;
        break;
      }
    }
  }
}

constexpr Xyz d65{0.9505, 1.0, 1.0891};
constexpr Xyz srgb_red{0.4361, 0.2225, 0.0139}, srgb_green{0.3851, 0.7169, 0.0971},
    srgb_blue{0.1431, 0.0606, 0.7141}; // adapted to D50: they sum to it within 0.0002

// A record with `plans` laid out after the table, its header that of a valid profile.
ProfileRecord record_of(std::uint8_t major, const std::vector<TagPlan> &plans) {
  ProfileRecord r;
  HeaderRecord h;
  h.cmm = sig4("VELU");
  h.version_major = major;
  h.version_minor = major == 4 ? 3 : 1;
  h.device_class = sig4("mntr");
  h.colour_space = sig4("RGB ");
  h.pcs = sig4("XYZ ");
  h.date = DateTime{2026, 12, 22, 9, 5, 7};
  h.magic = sig4("acsp");
  h.platform = sig4("APPL");
  h.intent = 0;
  h.illuminant = d50_pcs;
  h.creator = sig4("VELU");
  std::uint64_t at = 132 + 12 * std::uint64_t{plans.size()};
  std::uint64_t end = at;
  for (const TagPlan &plan : plans) {
    TagRecord t;
    t.signature = plan.signature;
    t.type = plan.type;
    t.reserved = 0;
    t.size = plan.size;
    if (plan.shares_previous && !r.tags.empty()) {
      t.offset = r.tags.back().offset;
    } else {
      t.offset = static_cast<std::uint32_t>(align4(end));
      end = t.offset + std::uint64_t{plan.size};
    }
    r.tags.push_back(t);
  }
  r.declared_size = static_cast<std::uint32_t>(align4(end));
  r.file_size = r.declared_size;
  r.tag_count = static_cast<std::uint32_t>(plans.size());
  std::array<std::uint8_t, 16> md5{};
  for (std::uint8_t i = 0; i < 16; ++i) {
    md5[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  r.computed_id = md5;
  if (major == 4) {
    h.id = md5;
  }
  r.header = h;
  derive(r);
  return r;
}

const std::uint32_t mluc = sig4("mluc"), xyz = sig4("XYZ "), para = sig4("para"),
                    curv = sig4("curv"), sf32 = sig4("sf32");

std::vector<TagPlan> v4_display_specs() {
  return {{sig4("desc"), mluc, 60}, {sig4("wtpt"), xyz, 20},  {sig4("lumi"), xyz, 20},
          {sig4("chad"), sf32, 44}, {sig4("rXYZ"), xyz, 20},  {sig4("gXYZ"), xyz, 20},
          {sig4("bXYZ"), xyz, 20},  {sig4("rTRC"), para, 16}, {sig4("gTRC"), para, 16},
          {sig4("bTRC"), para, 16}, {sig4("cprt"), mluc, 58}}; // 2 pad bytes after it
}

std::vector<TagPlan> v2_display_specs() {
  return {{sig4("desc"), sig4("desc"), 119}, {sig4("cprt"), sig4("text"), 30},
          {sig4("wtpt"), xyz, 20},           {sig4("rXYZ"), xyz, 20},
          {sig4("gXYZ"), xyz, 20},           {sig4("bXYZ"), xyz, 20},
          {sig4("rTRC"), curv, 14},          {sig4("gTRC"), curv, 14, true},
          {sig4("bTRC"), curv, 14, true}}; // one gamma curve for the three, 2 pad bytes
}

// The values the record builder reads from those tags.
void fill_values(ProfileRecord &r) {
  const bool v4 = r.header->version_major == 4;
  r.white.stored = v4 ? d50_pcs : d65;
  r.primaries.stored = Primaries{srgb_red, srgb_green, srgb_blue};
  if (v4) {
    r.luminance = Xyz{0, 160, 0};
    r.chad = Matrix3{1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519};
    r.chad_inverse =
        Matrix3{0.9555, -0.0231, 0.0633, -0.0284, 1.0100, 0.0210, 0.0123, -0.0205, 1.3304};
  }
}

// A valid display profile of each version: matrix/TRC, sRGB primaries; v4 with a profile ID,
// D50 white, a luminance and the adaptation from D65.
ProfileRecord valid_display(std::uint8_t major) {
  ProfileRecord r = record_of(major, major == 4 ? v4_display_specs() : v2_display_specs());
  fill_values(r);
  return r;
}

std::vector<std::string> graded(const std::vector<Finding> &findings) {
  std::vector<std::string> lines;
  for (const Finding &f : findings) {
    lines.push_back(std::string(grade_name(f.grade)) + " " + std::string(f.code));
  }
  return lines;
}

std::size_t index_of(const ProfileRecord &r, const char (&name)[5]) {
  for (std::size_t i = 0; i < r.tags.size(); ++i) {
    if (r.tags[i].signature == sig4(name)) {
      return i;
    }
  }
  ADD_FAILURE() << "no tag " << name;
  return 0;
}

// Drops a tag from the plans, and its value from the record.
std::vector<TagPlan> without(std::vector<TagPlan> plans, const char (&name)[5]) {
  plans.erase(std::remove_if(plans.begin(), plans.end(),
                             [&](const TagPlan &s) { return s.signature == sig4(name); }),
              plans.end());
  return plans;
}

struct Case {
  const char *name;
  std::uint8_t major;
  // The plans to lay out in place of the valid display's, if any.
  std::function<std::vector<TagPlan>(std::vector<TagPlan>)> plans;
  // The fault, on the record.
  std::function<void(ProfileRecord &)> fault;
  std::vector<std::string> expected; // every finding, "grade code"
};

ProfileRecord make(const Case &c) {
  std::vector<TagPlan> plans = c.major == 4 ? v4_display_specs() : v2_display_specs();
  if (c.plans) {
    plans = c.plans(plans);
  }
  ProfileRecord r = record_of(c.major == 2 ? 2 : 4, plans);
  if (c.major != 2 && c.major != 4) {
    r.header->version_major = c.major;
  }
  fill_values(r);
  if (c.fault) {
    c.fault(r);
  }
  return r;
}

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      // The header.
      {"not a profile",
       4,
       {},
       [](ProfileRecord &r) { r.header->magic = sig4("acsq"); },
       {"critical bad-magic"}},
      {"shorter than a header",
       4,
       {},
       [](ProfileRecord &r) {
         r = ProfileRecord{};
         r.file_size = 100;
         r.declared_size = 100;
       },
       {"critical bad-magic"}},
      {"declared shorter than a header",
       4,
       {},
       [](ProfileRecord &r) {
         r = ProfileRecord{};
         r.file_size = 164;
         r.declared_size = 100;
       },
       {"critical size-mismatch"}},
      {"file longer than declared",
       4,
       {},
       [](ProfileRecord &r) { r.file_size += 16; },
       {"noncompliant size-mismatch"}},
      {"file shorter than declared",
       4,
       {},
       [](ProfileRecord &r) { r.file_size -= 10; },
       {"critical size-mismatch"}},
      {"v4 size not a multiple of 4",
       4,
       {},
       [](ProfileRecord &r) {
         r.declared_size -= 2; // the last tag's pad bytes left out
         r.file_size -= 2;
       },
       {"noncompliant size-not-multiple-of-4"}},
      {"v2 size not a multiple of 4 (a v4 rule)",
       2,
       {},
       [](ProfileRecord &r) {
         r.declared_size -= 2;
         r.file_size -= 2;
       },
       {}},
      {"version 5", 5, {}, {}, {"critical unknown-version"}},
      {"version bytes 10-11 set",
       4,
       {},
       [](ProfileRecord &r) { r.header->version_reserved = 1; },
       {"noncompliant version-reserved"}},
      {"version minor nibble 10",
       4,
       {},
       [](ProfileRecord &r) { r.header->version_minor = 10; },
       {"warning version-not-bcd"}},
      {"version bug-fix nibble 15",
       2,
       {},
       [](ProfileRecord &r) { r.header->version_bugfix = 15; },
       {"warning version-not-bcd"}},
      {"class 'mnt '",
       4,
       {},
       [](ProfileRecord &r) { r.header->device_class = sig4("mnt "); },
       {"critical unknown-class"}},
      {"colour space 'RGBA'",
       4,
       {},
       [](ProfileRecord &r) { r.header->colour_space = sig4("RGBA"); },
       {"critical unknown-colour-space"}},
      {"colour space 'FCLR', the table's last",
       4,
       {},
       [](ProfileRecord &r) { r.header->colour_space = sig4("FCLR"); },
       {"noncompliant missing-tag", "noncompliant missing-tag"}}, // a LUT display's A2B0, B2A0
      {"PCS 'RGB '",
       4,
       {},
       [](ProfileRecord &r) { r.header->pcs = sig4("RGB "); },
       {"critical unknown-pcs"}},
      {"month 13",
       4,
       {},
       [](ProfileRecord &r) { r.header->date.month = 13; },
       {"noncompliant invalid-date"}},
      {"second 60",
       2,
       {},
       [](ProfileRecord &r) { r.header->date.second = 60; },
       {"noncompliant invalid-date"}},
      {"day 0",
       4,
       {},
       [](ProfileRecord &r) { r.header->date.day = 0; },
       {"noncompliant invalid-date"}},
      {"date all zero",
       4,
       {},
       [](ProfileRecord &r) { r.header->date = DateTime{}; },
       {"warning zero-date"}},
      {"flags: embedded and not independent (defined)",
       4,
       {},
       [](ProfileRecord &r) { r.header->flags = 3; },
       {}},
      {"flags: bit 2",
       4,
       {},
       [](ProfileRecord &r) { r.header->flags = 4; },
       {"noncompliant reserved-flags"}},
      {"flags: bit 16",
       2,
       {},
       [](ProfileRecord &r) { r.header->flags = 0x00010000; },
       {"warning vendor-flags"}},
      {"attributes: bits 0-3 (defined)",
       4,
       {},
       [](ProfileRecord &r) { r.header->attributes = 15; },
       {}},
      {"attributes: bit 4",
       4,
       {},
       [](ProfileRecord &r) { r.header->attributes = 16; },
       {"noncompliant reserved-attributes"}},
      {"attributes: bit 32",
       4,
       {},
       [](ProfileRecord &r) { r.header->attributes = std::uint64_t{1} << 32; },
       {"warning vendor-attributes"}},
      {"intent 3 (ICC-absolute)", 4, {}, [](ProfileRecord &r) { r.header->intent = 3; }, {}},
      {"intent 7",
       4,
       {},
       [](ProfileRecord &r) { r.header->intent = 7; },
       {"noncompliant bad-intent"}},
      {"intent in the upper 16 bits",
       2,
       {},
       [](ProfileRecord &r) { r.header->intent = 0x10000; },
       {"noncompliant bad-intent"}},
      {"illuminant D65",
       4,
       {},
       [](ProfileRecord &r) { r.header->illuminant = d65; },
       {"noncompliant illuminant-not-d50"}},
      {"illuminant F6D5 00010000 D32C (rounds to D50)",
       4,
       {},
       [](ProfileRecord &r) {
         r.header->illuminant = Xyz{63189.0 / 65536, 1.0, 54060.0 / 65536};
       },
       {}},
      {"illuminant X 0000F6C0",
       2,
       {},
       [](ProfileRecord &r) { r.header->illuminant.X = 63168.0 / 65536; },
       {"noncompliant illuminant-not-d50"}},
      {"v4 profile ID off by one bit",
       4,
       {},
       [](ProfileRecord &r) { r.header->id[15] ^= 1; },
       {"noncompliant profile-id-mismatch"}},
      {"v4 profile ID not computed", 4, {}, [](ProfileRecord &r) { r.header->id = {}; }, {}},
      {"v2 profile with an MD5 in bytes 84-99",
       2,
       {},
       [](ProfileRecord &r) { r.header->id = *r.computed_id; },
       {"warning profile-id-in-v2"}},
      {"byte 127 set",
       4,
       {},
       [](ProfileRecord &r) { r.header->reserved[27] = 1; },
       {"noncompliant reserved-header"}},
      // The tag table.
      {"tag count beyond the profile",
       4,
       {},
       [](ProfileRecord &r) {
         *r.tag_count += 1000;
         r.table_end = 132 + 12 * std::uint64_t{*r.tag_count}; // as declared, not as read
       },
       {"critical tag-table-past-end"}},
      {"no tag count",
       4,
       [](std::vector<TagPlan>) { return std::vector<TagPlan>{}; },
       [](ProfileRecord &r) {
         r.tag_count.reset();
         r.declared_size = r.file_size = 128;
         r.white = {};
         r.primaries = {};
         r.luminance.reset();
         r.chad.reset();
         r.chad_inverse.reset();
       },
       {"critical tag-table-past-end", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag"}},
      {"last tag 100 bytes longer",
       4,
       {},
       [](ProfileRecord &r) {
         r.tags.back().size += 100;
         derive(r);
       },
       {"critical tag-past-end"}},
      {"wtpt's data inside the table",
       4,
       {},
       [](ProfileRecord &r) {
         r.tags[index_of(r, "wtpt")].offset = 140;
         derive(r);
       },
       {"critical tag-inside-table", "warning gap"}}, // where its data was
      {"wtpt's data inside the header",
       2,
       {},
       [](ProfileRecord &r) {
         r.tags[index_of(r, "wtpt")].offset = 68; // the PCS illuminant's bytes
         derive(r);
       },
       {"critical tag-inside-table", "warning gap"}},
      {"cprt one byte on",
       4,
       {},
       [](ProfileRecord &r) {
         ++r.tags.back().offset; // into its own pad bytes
         derive(r);
       },
       {"noncompliant unaligned-tag"}},
      {"desc twice",
       4,
       [](std::vector<TagPlan> s) {
         s.push_back({sig4("desc"), mluc, 60, false});
         return s;
       },
       {},
       {"noncompliant duplicate-tag"}},
      {"rTRC running 4 bytes into gTRC",
       4,
       {},
       [](ProfileRecord &r) {
         r.tags[index_of(r, "rTRC")].size += 4;
         derive(r);
       },
       {"noncompliant partial-overlap"}},
      {"rTRC 4 bytes longer than the gTRC and bTRC at its offset: once",
       2,
       {},
       [](ProfileRecord &r) {
         r.tags[index_of(r, "rTRC")].size += 4; // into its pad bytes and beyond
         r.declared_size += 4;
         r.file_size += 4;
         derive(r);
       },
       {"noncompliant partial-overlap"}},
      {"rXYZ and gXYZ the same data (shared, not overlapping)",
       4,
       {},
       [](ProfileRecord &r) {
         r.tags[index_of(r, "gXYZ")].offset = r.tags[index_of(r, "rXYZ")].offset;
         r.primaries.stored.green = r.primaries.stored.red;
         derive(r);
       },
       {"warning gap", "warning bad-value"}}, // gXYZ's old place; the primaries' sum
      {"16 bytes before cprt",
       4,
       {},
       [](ProfileRecord &r) {
         r.tags.back().offset += 16;
         r.declared_size += 16;
         r.file_size += 16;
         derive(r);
       },
       {"warning gap"}},
      {"16 bytes after the last tag",
       2,
       {},
       [](ProfileRecord &r) {
         r.declared_size += 16;
         r.file_size += 16;
       },
       {"warning gap"}},
      {"4 bytes between the table and the first tag",
       4,
       {},
       [](ProfileRecord &r) {
         for (TagRecord &t : r.tags) {
           t.offset += 4;
         }
         r.declared_size += 4;
         r.file_size += 4;
         derive(r);
       },
       {"warning gap"}},
      {"wtpt's reserved bytes set",
       4,
       {},
       [](ProfileRecord &r) { r.tags[index_of(r, "wtpt")].reserved = 0x01000000; },
       {"warning type-reserved"}},
      {"a shared curve's reserved bytes set: once",
       2,
       {},
       [](ProfileRecord &r) {
         for (TagRecord &t : r.tags) {
           if (t.type == curv) {
             t.reserved = 7;
           }
         }
       },
       {"warning type-reserved"}},
      // The tags each class requires.
      {"v4 display without cprt",
       4,
       [](std::vector<TagPlan> s) { return without(s, "cprt"); },
       {},
       {"noncompliant missing-tag"}},
      {"v2 display without desc",
       2,
       [](std::vector<TagPlan> s) { return without(s, "desc"); },
       {},
       {"noncompliant missing-tag"}},
      {"v2 display without bTRC",
       2,
       [](std::vector<TagPlan> s) { return without(s, "bTRC"); },
       {},
       {"noncompliant missing-tag"}},
      {"v4 display with a D65 wtpt and no chad",
       4,
       [](std::vector<TagPlan> s) { return without(s, "chad"); },
       [](ProfileRecord &r) {
         r.chad.reset();
         r.chad_inverse.reset();
         r.white.stored = d65;
       },
       {"noncompliant missing-tag", "noncompliant bad-value"}},
      {"v4 display with D50 and no chad (measured in D50)",
       4,
       [](std::vector<TagPlan> s) { return without(s, "chad"); },
       [](ProfileRecord &r) {
         r.chad.reset();
         r.chad_inverse.reset();
       },
       {}},
      // The types each tag allows.
      {"v4 desc as 'desc'",
       4,
       [](std::vector<TagPlan> s) {
         s[0].type = sig4("desc");
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"v2 desc as 'mluc'",
       2,
       [](std::vector<TagPlan> s) {
         s[0].type = mluc;
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"v2 cprt as 'mluc'",
       2,
       [](std::vector<TagPlan> s) {
         s[1].type = mluc;
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"v2 TRCs as 'para'",
       2,
       [](std::vector<TagPlan> s) {
         for (TagPlan &plan : s) {
           if (plan.type == curv) {
             plan.type = para;
           }
         }
         return s;
       },
       {},
       {"noncompliant wrong-type", "noncompliant wrong-type", "noncompliant wrong-type"}},
      {"v4 wtpt of two XYZ values",
       4,
       [](std::vector<TagPlan> s) {
         s[1].size = 32;
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"v4 chad of 8 numbers",
       4,
       [](std::vector<TagPlan> s) {
         s[3].size = 40;
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"v4 rTRC of 6 bytes",
       4,
       [](std::vector<TagPlan> s) {
         s[7].size = 6;
         return s;
       },
       {},
       {"noncompliant wrong-type"}},
      {"a private tag of any type",
       4,
       [](std::vector<TagPlan> s) {
         s.push_back({sig4("vlnr"), sig4("zzzz"), 9});
         return s;
       },
       {},
       {}},
      {"v2 with a colorant table, a version 4 tag",
       2,
       [](std::vector<TagPlan> s) {
         s.push_back({sig4("clrt"), sig4("clrt"), 12});
         return s;
       },
       {},
       {"noncompliant version-specific-tag"}},
      // Values.
      {"v4 lumi with X set",
       4,
       {},
       [](ProfileRecord &r) { r.luminance->X = 1; },
       {"noncompliant bad-value"}},
      {"v2 lumi with X set (a v4 rule)",
       2,
       [](std::vector<TagPlan> s) {
         s.push_back({sig4("lumi"), xyz, 20});
         return s;
       },
       [](ProfileRecord &r) {
         r.luminance = Xyz{1, 80, 1};
       },
       {}},
      {"v4 display wtpt D65 (chad given)",
       4,
       {},
       [](ProfileRecord &r) { r.white.stored = d65; },
       {"noncompliant bad-value"}},
      {"v4 display wtpt 0000F6D5 (rounds to D50)",
       4,
       {},
       [](ProfileRecord &r) { r.white.stored->X = 63189.0 / 65536; },
       {}},
      {"singular chad",
       4,
       {},
       [](ProfileRecord &r) { r.chad_inverse.reset(); },
       {"noncompliant bad-value"}},
      {"primaries summing 0.011 off in Z",
       2,
       {},
       [](ProfileRecord &r) { r.primaries.stored.blue->Z += 0.0108; },
       {"warning bad-value"}},
      {"primaries summing 0.009 off in X",
       4,
       {},
       [](ProfileRecord &r) { r.primaries.stored.red->X += 0.0089; },
       {}},
  };
  return all;
}

TEST(ConformanceRules, ValidDisplayProfilesHaveNoFinding) {
  EXPECT_EQ(graded(check_record(valid_display(2))), std::vector<std::string>{});
  EXPECT_EQ(graded(check_record(valid_display(4))), std::vector<std::string>{});
}

TEST(ConformanceRules, EachFaultIsFoundAndNothingElse) {
  for (const Case &c : cases()) {
    EXPECT_EQ(graded(check_record(make(c))), c.expected) << c.name;
  }
}

TEST(ConformanceRules, EveryCodeHasAFixture) {
  std::set<std::string> fixtures;
  for (const Case &c : cases()) {
    for (const std::string &line : c.expected) {
      fixtures.insert(line.substr(line.find(' ') + 1));
    }
  }
  for (std::string_view code : finding_codes) {
    EXPECT_TRUE(fixtures.count(std::string(code))) << code;
  }
  EXPECT_EQ(fixtures.size(), std::size(finding_codes));
}

// Whole findings: grade, code, where, what and the clause.
TEST(ConformanceRules, FindingsSayWhereAndWhatAndWhy) {
  ProfileRecord r = valid_display(4);
  r.header->intent = 7;
  r.tags[index_of(r, "rTRC")].type = sig4("text");
  const std::vector<Finding> findings = check_record(r);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].grade, Grade::Noncompliant);
  EXPECT_EQ(findings[0].code, "bad-intent");
  EXPECT_FALSE(findings[0].tag);
  ASSERT_TRUE(findings[0].bytes);
  EXPECT_EQ(findings[0].bytes->first, 64u);
  EXPECT_EQ(findings[0].bytes->last, 67u);
  EXPECT_EQ(findings[0].message,
            "rendering intent 7 is none of 0 (perceptual) to 3 (ICC-absolute)");
  EXPECT_EQ(findings[0].clause, "ICC.1:2022 7.2.15");
  EXPECT_EQ(findings[0].count, 1u);
  EXPECT_EQ(findings[1].code, "wrong-type");
  EXPECT_EQ(findings[1].tag, sig4("rTRC"));
  EXPECT_EQ(findings[1].entry, 7u);
  EXPECT_FALSE(findings[1].bytes);
  EXPECT_EQ(findings[1].message, "its type is 'text'; the tag allows 'curv' or 'para'");
  EXPECT_EQ(findings[1].clause, "ICC.1:2022 9.2.47");

  ProfileRecord v2 = valid_display(2);
  v2.header->intent = 7;
  v2.tags[index_of(v2, "rTRC")].type = sig4("text");
  const std::vector<Finding> v2_findings = check_record(v2);
  ASSERT_EQ(v2_findings.size(), 2u);
  EXPECT_EQ(v2_findings[0].clause, "ICC.1:2001-04 6.1.11");
  EXPECT_EQ(v2_findings[1].entry, 6u);
  EXPECT_EQ(v2_findings[1].message, "its type is 'text'; the tag allows 'curv'");
  EXPECT_EQ(v2_findings[1].clause, "ICC.1:2001-04 6.4.41");
}

TEST(ConformanceRules, MissingTagNamesTheAlternatives) {
  std::vector<TagPlan> plans = v4_display_specs();
  plans = without(plans, "bTRC");
  ProfileRecord r = record_of(4, plans);
  fill_values(r);
  const std::vector<Finding> findings = check_record(r);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].tag, sig4("bTRC"));
  EXPECT_FALSE(findings[0].entry);
  EXPECT_EQ(findings[0].message,
            "a display profile needs 'bTRC' (blueTRCTag), one of the matrix/TRC tags 'rXYZ', "
            "'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC'; or else the LUT tags 'A2B0', 'B2A0'");
  EXPECT_EQ(findings[0].clause, "ICC.1:2022 8.4.3");
}

TEST(ConformanceRules, SignaturesThatAreNotTextAreWrittenInHex) {
  ProfileRecord r = valid_display(4);
  r.header->device_class = 0x6D6E0A72; // "mn\nr"
  const std::vector<Finding> findings = check_record(r);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, "profile class 0x6D6E0A72 is none of the seven");
}

// The tags each class requires, per version, with the alternatives.
TEST(ConformanceRules, RequiredTagsPerClassAndVersion) {
  // A type the tag allows in both versions where there is one, so that only presence counts.
  auto type_of = [](std::uint32_t tag, std::uint8_t major) -> std::uint32_t {
    if (tag == sig4("desc")) {
      return major == 4 ? mluc : sig4("desc");
    }
    if (tag == sig4("cprt")) {
      return major == 4 ? mluc : sig4("text");
    }
    if (tag == sig4("rTRC") || tag == sig4("gTRC") || tag == sig4("bTRC") || tag == sig4("kTRC")) {
      return curv;
    }
    if (tag == sig4("chad")) {
      return sf32;
    }
    if ((tag >> 8) == (sig4("A2B0") >> 8) || (tag >> 8) == (sig4("B2A0") >> 8) ||
        tag == sig4("gamt")) {
      return sig4("mft2");
    }
    if (tag == sig4("ncl2") || tag == sig4("ncol") || tag == sig4("pseq")) {
      return tag;
    }
    if (tag == sig4("clrt") || tag == sig4("clot")) {
      return sig4("clrt");
    }
    return xyz;
  };
  struct Required {
    std::uint8_t major;
    const char *device_class;
    const char *space;
    const char *pcs;
    std::vector<const char *> tags;
    std::vector<const char *> missing;
  };
  const std::vector<const char *> common = {"desc", "cprt", "wtpt"};
  auto with = [&](std::vector<const char *> tags) {
    tags.insert(tags.begin(), common.begin(), common.end());
    return tags;
  };
  const std::vector<const char *> matrix = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
  const std::vector<const char *> output_lut = {"A2B0", "A2B1", "A2B2", "B2A0",
                                                "B2A1", "B2A2", "gamt"};
  auto plus = [](std::vector<const char *> a, std::vector<const char *> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Required cases[] = {
      {4, "mntr", "RGB ", "XYZ ", with(matrix), {}},
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0"}), {"B2A0"}},
      // One of each: the LUT model lacks one tag, the matrix five.
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0", "rTRC"}), {"B2A0"}},
      {4, "mntr", "RGB ", "Lab ", with(matrix), {"A2B0", "B2A0"}}, // a matrix gives XYZ only
      {4, "mntr", "GRAY", "XYZ ", with({"kTRC"}), {}},
      {4, "mntr", "GRAY", "XYZ ", with({}), {"kTRC"}},
      {2, "mntr", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {2,
       "mntr",
       "RGB ",
       "XYZ ",
       {},
       {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}},
      {4, "scnr", "RGB ", "XYZ ", with({"A2B0"}), {}},
      {2, "scnr", "RGB ", "XYZ ", with({"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC"}), {"bTRC"}},
      {4, "scnr", "RGB ", "Lab ", with({"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}), {"A2B0"}},
      {4, "scnr", "CMYK", "Lab ", with({}), {"A2B0"}},
      {2, "scnr", "GRAY", "XYZ ", with({"A2B0"}), {}},
      {4, "prtr", "CMYK", "Lab ", with(output_lut), {}},
      {4, "prtr", "CMYK", "Lab ", with({"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}), {"gamt"}},
      {4, "prtr", "6CLR", "Lab ", with(output_lut), {"clrt"}},
      {4, "prtr", "6CLR", "Lab ", with(plus(output_lut, {"clrt"})), {}},
      {2, "prtr", "6CLR", "Lab ", with(output_lut), {}}, // colorant tables came with v4
      {2, "prtr", "GRAY", "Lab ", with({"kTRC"}), {}},
      {2, "prtr", "CMYK", "Lab ", with({"A2B0"}), {"A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"}},
      {4, "link", "RGB ", "CMYK", {"desc", "cprt", "pseq", "A2B0"}, {}}, // no wtpt
      {4, "link", "RGB ", "CMYK", {"desc", "cprt", "A2B0"}, {"pseq"}},
      {4, "link", "6CLR", "CMYK", {"desc", "cprt", "pseq", "A2B0"}, {"clrt"}},
      {4, "link", "RGB ", "7CLR", {"desc", "cprt", "pseq", "A2B0"}, {"clot"}},
      {2, "link", "RGB ", "CMYK", {"desc", "pseq", "A2B0"}, {"cprt"}},
      {4, "spac", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {2, "spac", "RGB ", "XYZ ", with({"A2B0"}), {"B2A0"}},
      {4, "abst", "Lab ", "Lab ", with({"A2B0"}), {}},
      {2, "abst", "Lab ", "Lab ", with({}), {"A2B0"}},
      {4, "nmcl", "RGB ", "Lab ", with({"ncl2"}), {}},
      {2, "nmcl", "RGB ", "Lab ", with({"ncol"}), {}},
      {4, "nmcl", "RGB ", "Lab ", with({"ncol"}), {"ncl2"}}, // the old tag is gone in v4
  };
  auto sig = [](const char *name) {
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[3])};
  };
  for (const Required &c : cases) {
    std::vector<TagPlan> plans;
    for (const char *tag : c.tags) {
      plans.push_back({sig(tag), type_of(sig(tag), c.major), 20});
    }
    ProfileRecord r = record_of(c.major, plans);
    r.header->device_class = sig(c.device_class);
    r.header->colour_space = sig(c.space);
    r.header->pcs = sig(c.pcs);
    std::vector<std::uint32_t> missing;
    for (const Finding &f : check_record(r)) {
      if (f.code == "missing-tag") {
        missing.push_back(f.tag.value_or(0));
      }
    }
    std::vector<std::uint32_t> expected;
    for (const char *tag : c.missing) {
      expected.push_back(sig(tag));
    }
    EXPECT_EQ(missing, expected) << int{c.major} << " " << c.device_class << " " << c.space << " "
                                 << c.pcs << " with " << c.tags.size() << " tags";
  }
}

// The types each tag allows, per version.
TEST(ConformanceRules, AllowedTypesPerTagAndVersion) {
  struct Typed {
    std::uint8_t major;
    const char *tag;
    const char *type;
    std::uint32_t size;
    const char *code; // the finding, if any
  };
  const Typed cases[] = {
      {4, "A2B0", "mAB ", 32, nullptr},
      {2, "A2B0", "mAB ", 32, "wrong-type"},
      {4, "A2B1", "mBA ", 32, "wrong-type"},
      {4, "A2B2", "mft1", 48, nullptr},
      {2, "A2B2", "mft2", 52, nullptr},
      {4, "B2A0", "mBA ", 32, nullptr},
      {2, "B2A1", "mBA ", 32, "wrong-type"},
      {4, "B2A2", "mAB ", 32, "wrong-type"},
      {4, "gamt", "mBA ", 32, nullptr},
      {2, "gamt", "mBA ", 32, "wrong-type"},
      {4, "kTRC", "para", 16, nullptr},
      {2, "kTRC", "para", 16, "wrong-type"},
      {4, "bkpt", "XYZ ", 32, "version-specific-tag"}, // no longer in v4
      {2, "bkpt", "XYZ ", 32, "wrong-type"},
      {4, "lumi", "XYZ ", 20, nullptr},
      {4, "chad", "sf32", 44, nullptr},
      {2, "chad", "sf32", 44, nullptr},
      {2, "chad", "XYZ ", 44, "wrong-type"},
      {4, "chad", "sf32", 8, "wrong-type"},
      {4, "pre0", "mAB ", 32, nullptr},
      {4, "pre1", "mAB ", 32, "wrong-type"},
      {4, "ncl2", "ncl2", 100, nullptr},
      {4, "dmnd", "desc", 40, "wrong-type"},
      {2, "dmnd", "desc", 40, nullptr},
      {4, "tech", "sig ", 12, nullptr},
      {4, "meta", "dict", 16, nullptr},
      {4, "cicp", "cicp", 12, nullptr},
      {2, "cicp", "text", 12, "version-specific-tag"},
      {4, "targ", "text", 4, "wrong-type"},
      {4, "view", "view", 36, nullptr},
      {2, "ncol", "ncl2", 100, "wrong-type"},
      // A type of four zero bytes is no type: it does not match the table's padding.
      {2, "wtpt", "\0\0\0\0", 20, "wrong-type"},
      {2, "rTRC", "\0\0\0\0", 14, "wrong-type"},
      {2, "desc", "\0\0\0\0", 90, "wrong-type"},
      {4, "desc", "\0\0\0\0", 28, "wrong-type"},
      {4, "A2B0", "\0\0\0\0", 32, "wrong-type"},
      // Tags and types of the other version only.
      {2, "clrt", "clrt", 12, "version-specific-tag"},
      {2, "clro", "clro", 12, "version-specific-tag"},
      {2, "ciis", "sig ", 12, "version-specific-tag"},
      {2, "meta", "dict", 16, "version-specific-tag"},
      {4, "scrd", "mluc", 16, "version-specific-tag"},
      {4, "ncol", "ncol", 16, "version-specific-tag"},
      {2, "vlnr", "mluc", 16, "version-specific-tag"},
      {4, "vlnr", "desc", 90, "version-specific-tag"},
      {2, "vlnr", "text", 12, nullptr},
      {4, "vlnr", "vcgt", 12, nullptr},
      {2, "cprt", "mluc", 16, "wrong-type"},
      {4, "cprt", "text", 12, "wrong-type"},
  };
  // The type's four bytes may be NUL.
  auto sig = [](const char *name) {
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[3])};
  };
  for (const Typed &c : cases) {
    std::vector<TagPlan> plans = c.major == 4 ? v4_display_specs() : v2_display_specs();
    // In place of the valid profile's own entry of that signature, if it has one.
    auto same = std::find_if(plans.begin(), plans.end(),
                             [&](const TagPlan &s) { return s.signature == sig(c.tag); });
    if (same != plans.end()) {
      *same = {sig(c.tag), sig(c.type), c.size};
    } else {
      plans.push_back({sig(c.tag), sig(c.type), c.size});
    }
    ProfileRecord r = record_of(c.major, plans);
    fill_values(r);
    const std::vector<std::string> expected =
        c.code ? std::vector<std::string>{"noncompliant " + std::string(c.code)}
               : std::vector<std::string>{};
    EXPECT_EQ(graded(check_record(r)), expected)
        << int{c.major} << " " << c.tag << " " << c.type << " " << c.size;
  }
}

// Half a million bad entries: ten listed, the rest counted in one.
TEST(ConformanceRules, FindingsAreBoundedPerCode) {
  std::vector<TagPlan> plans = v4_display_specs();
  const std::uint32_t extra = 500000;
  plans.push_back({0x70000000, sig4("zzzz"), 2});
  for (std::uint32_t i = 1; i < extra; ++i) {
    plans.push_back({0x70000000 + i, sig4("zzzz"), 2, true});
  }
  ProfileRecord r = record_of(4, plans);
  fill_values(r);
  // Every added entry one byte on from its 4-byte boundary.
  for (std::size_t i = plans.size() - extra; i < r.tags.size(); ++i) {
    r.tags[i].offset += 1;
  }
  derive(r);
  const std::vector<Finding> findings = check_record(r);
  std::vector<std::string> expected(findings_listed_per_code + 1, "noncompliant unaligned-tag");
  ASSERT_EQ(graded(findings), expected);
  EXPECT_EQ(findings.back().count, extra - findings_listed_per_code);
  EXPECT_EQ(findings.back().message, "and 499990 more like these");
  EXPECT_FALSE(findings.back().tag);
  EXPECT_EQ(findings.back().clause, "ICC.1:2022 7.3.4");
}

// Half a million entries of one signature sharing one data element: the repeats are counted
// in one pass, not against each other.
TEST(ConformanceRules, RepeatedSignaturesAreBoundedToo) {
  std::vector<TagPlan> plans = v4_display_specs();
  const std::uint32_t extra = 500000;
  for (std::uint32_t i = 0; i < extra; ++i) {
    plans.push_back({sig4("desc"), mluc, 58, true}); // cprt's data
  }
  ProfileRecord r = record_of(4, plans);
  fill_values(r);
  const std::vector<Finding> findings = check_record(r);
  // Each is a 'desc' again, and holds cprt's 'mluc', which desc allows.
  std::vector<std::string> expected(findings_listed_per_code + 1, "noncompliant duplicate-tag");
  ASSERT_EQ(graded(findings), expected);
  EXPECT_EQ(findings.front().entry, 11u);
  EXPECT_EQ(findings.front().message, "entry 0 has the same signature");
  EXPECT_EQ(findings.back().count, extra - findings_listed_per_code);
}

TEST(ConformanceRules, VerdictIsTheWorstGrade) {
  auto finding = [](Grade grade) {
    Finding f;
    f.grade = grade;
    return f;
  };
  EXPECT_EQ(verdict({}), Verdict::Valid);
  EXPECT_EQ(verdict({finding(Grade::Warning)}), Verdict::Warning);
  EXPECT_EQ(verdict({finding(Grade::Warning), finding(Grade::Noncompliant)}),
            Verdict::Noncompliant);
  EXPECT_EQ(verdict({finding(Grade::Critical), finding(Grade::Warning)}), Verdict::Critical);
  EXPECT_EQ(verdict_name(Verdict::Valid), "valid");
  EXPECT_EQ(verdict_name(Verdict::Warning), "warning");
  EXPECT_EQ(verdict_name(Verdict::Noncompliant), "noncompliant");
  EXPECT_EQ(verdict_name(Verdict::Critical), "critical");
  EXPECT_EQ(grade_name(Grade::Warning), "warning");
  EXPECT_EQ(grade_name(Grade::Noncompliant), "noncompliant");
  EXPECT_EQ(grade_name(Grade::Critical), "critical");
}

} // namespace

// A profile in an image: its data colour space must be the image's model; an unknown model,
// or a file that is not a profile, gives no finding.
TEST(ConformanceRules, ImageColourSpace) {
  struct ImageCase {
    std::uint8_t major;
    std::uint32_t space;
    ImageSpace image;
    const char *expected; // the finding as `graded` writes it, or empty for none
  };
  const ImageCase image_cases[] = {
      {4, sig4("RGB "), ImageSpace::Rgb, ""},
      {2, sig4("RGB "), ImageSpace::Rgb, ""},
      {4, sig4("RGB "), ImageSpace::Unknown, ""},
      {4, sig4("GRAY"), ImageSpace::Grey, ""},
      {4, sig4("CMYK"), ImageSpace::Cmyk, ""},
      {4, sig4("Lab "), ImageSpace::Lab, ""},
      {4, sig4("CMYK"), ImageSpace::Rgb,
       "noncompliant image-colour-space: the profile's data colour space is 'CMYK', but the "
       "image it is embedded in is RGB ('RGB ') [ICC.1:2022 7.2.6]"},
      {2, sig4("RGB "), ImageSpace::Grey,
       "noncompliant image-colour-space: the profile's data colour space is 'RGB ', but the "
       "image it is embedded in is grey ('GRAY') [ICC.1:2001-04 6.1.5]"},
      {4, sig4("RGB "), ImageSpace::Cmyk,
       "noncompliant image-colour-space: the profile's data colour space is 'RGB ', but the "
       "image it is embedded in is CMYK ('CMYK') [ICC.1:2022 7.2.6]"},
      {4, sig4("GRAY"), ImageSpace::Lab,
       "noncompliant image-colour-space: the profile's data colour space is 'GRAY', but the "
       "image it is embedded in is CIELAB ('Lab ') [ICC.1:2022 7.2.6]"},
  };
  for (const ImageCase &c : image_cases) {
    ProfileRecord r = valid_display(c.major);
    r.header->colour_space = c.space;
    const std::optional<Finding> f = check_image_space(r, c.image);
    const std::string got = f ? std::string(grade_name(f->grade)) + " " + std::string(f->code) +
                                    ": " + f->message + " [" + std::string(f->clause) + "]"
                              : "";
    EXPECT_EQ(got, c.expected) << quoted_signature(c.space) << " in model "
                               << static_cast<int>(c.image);
    if (f) {
      EXPECT_EQ(f->bytes->first, 16u);
      EXPECT_EQ(f->bytes->last, 19u);
    }
  }
  ProfileRecord not_profile = valid_display(4);
  not_profile.header->magic = sig4("abcd");
  EXPECT_FALSE(check_image_space(not_profile, ImageSpace::Cmyk));
  ProfileRecord headless = valid_display(4);
  headless.header.reset();
  EXPECT_FALSE(check_image_space(headless, ImageSpace::Cmyk));
}
