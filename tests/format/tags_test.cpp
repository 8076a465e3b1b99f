// The tag registry and its views: the report's families, the record's known tags and the
// clauses of each version's tag list.
#include "format/tags.h"
#include "format/types.h"
#include "report/report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A signature from four characters that need not end a string literal.
std::uint32_t sig4_of(const char *name) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}

std::string text(std::uint32_t signature) {
  return {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
          static_cast<char>(signature >> 8), static_cast<char>(signature)};
}

// The report's families as its first version decided them, signature by signature.
struct OldFamily {
  const char *tag;
  TagFamily family;
};
constexpr OldFamily old_families[] = {
    {"A2B0", TagFamily::Table},       {"A2B1", TagFamily::Table},
    {"A2B2", TagFamily::Table},       {"B2A0", TagFamily::Table},
    {"B2A1", TagFamily::Table},       {"B2A2", TagFamily::Table},
    {"gamt", TagFamily::Table},       {"pre0", TagFamily::Table},
    {"pre1", TagFamily::Table},       {"pre2", TagFamily::Table},
    {"bXYZ", TagFamily::Xyz},         {"gXYZ", TagFamily::Xyz},
    {"rXYZ", TagFamily::Xyz},         {"lumi", TagFamily::Xyz},
    {"bkpt", TagFamily::Xyz},         {"wtpt", TagFamily::Xyz},
    {"1amt", TagFamily::Xyz},         {"bTRC", TagFamily::Curve},
    {"gTRC", TagFamily::Curve},       {"rTRC", TagFamily::Curve},
    {"targ", TagFamily::Text},        {"cprt", TagFamily::Text},
    {"dmnd", TagFamily::Description}, {"dmdd", TagFamily::Description},
    {"desc", TagFamily::Description}, {"scrd", TagFamily::Description},
    {"vued", TagFamily::Description},
};

TagFamily old_family(std::uint32_t signature) {
  for (const OldFamily &old : old_families) {
    if (sig4_of(old.tag) == signature) {
      return old.family;
    }
  }
  return TagFamily::Other;
}

} // namespace

TEST(TagRegistry, EveryRowKeepsTheReportsFamily) {
  for (const TagRow &row : tag_rows) {
    EXPECT_EQ(row.family, old_family(row.signature)) << text(row.signature);
    EXPECT_EQ(tag_family(row.signature), old_family(row.signature)) << text(row.signature);
  }
  // Every signature with a family of its own has a row; any other is Other.
  for (const OldFamily &old : old_families) {
    EXPECT_NE(tag_row(sig4_of(old.tag)), nullptr) << old.tag;
  }
  for (const char *other : {"kTRC", "chad", "vlnr", "    ", "1amu", "A2B3", "\xFF\xFF\xFF\xFF"}) {
    EXPECT_EQ(tag_family(sig4_of(other)), TagFamily::Other) << other;
  }
}

// Each version's clauses are its tag list, numbered from 1 without a gap, one a tag.
TEST(TagRegistry, ClausesAreEachVersionsTagList) {
  struct Version {
    TagTypes TagRow::*types;
    std::string prefix;
    int tags;
    Versions bit;
  };
  for (const Version &v : {Version{&TagRow::v2, "ICC.1:2001-04 6.4.", 47, in_v2},
                           Version{&TagRow::v4, "ICC.1:2022 9.2.", 51, in_v4}}) {
    std::set<int> numbers;
    for (const TagRow &row : tag_rows) {
      const TagTypes &allowed = row.*v.types;
      if (allowed.clause.empty()) {
        continue;
      }
      ASSERT_EQ(std::string(allowed.clause).rfind(v.prefix, 0), 0u) << allowed.clause;
      numbers.insert(std::stoi(std::string(allowed.clause.substr(v.prefix.size()))));
      EXPECT_FALSE(row.name.empty()) << text(row.signature);
      // A version allows only types it defines.
      for (std::uint8_t k = 0; k < allowed.count; ++k) {
        const TypeRow *type = type_row(allowed.types[k]);
        ASSERT_NE(type, nullptr) << text(allowed.types[k]);
        EXPECT_NE(type->versions & v.bit, 0) << text(row.signature) << " " << type->name;
      }
    }
    EXPECT_EQ(static_cast<int>(numbers.size()), v.tags) << v.prefix;
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), v.tags);
  }
}

// The record's colour and text tags, whose first entries it reads.
TEST(TagRegistry, TheRecordReadsTheColourAndTextTags) {
  std::set<std::string> read;
  for (const TagRow &row : tag_rows) {
    if (row.record_reads) {
      read.insert(text(row.signature));
    }
  }
  EXPECT_EQ(read, (std::set<std::string>{"bTRC", "bXYZ", "bkpt", "chad", "cprt", "desc", "gTRC",
                                         "gXYZ", "kTRC", "lumi", "rTRC", "rXYZ", "wtpt"}));
}

TEST(TagRegistry, ZeroTypeIsNoAllowedType) {
  const TagRow *wtpt = tag_row(sig4("wtpt"));
  ASSERT_NE(wtpt, nullptr);
  EXPECT_TRUE(allows_type(wtpt->v2, type_xyz));
  EXPECT_FALSE(allows_type(wtpt->v2, 0));
  EXPECT_FALSE(allows_type(wtpt->v4, 0));
  EXPECT_FALSE(allows_type(TagTypes{}, 0));
}
