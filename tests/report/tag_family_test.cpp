// Which family each tag signature selects: exact, case-sensitive 32-bit comparison.
#include "report/report.h"

#include "../support/profile_builder.h"

#include <gtest/gtest.h>

namespace {

// Calls tag_family directly on signature values and compares the family it returns, with no
// profile built or tool run. The table pairs the signatures that belong to a family with values
// close to them that must fall to TagFamily::Other, so a comparison that ignores case, a bit or a
// final digit is caught.
TEST(TagFamily, EveryListedSignatureAndItsNearMisses) {
  struct Case {
    // The first character sits in the highest byte, so "desc" is 0x64657363. Near misses differ in
    // as little as one bit: "desd" ends in 0x64 instead of 0x63, and "A2B3" is one past the last
    // A2B entry.
    std::uint32_t sig;
    TagFamily family;
  } cases[] = {
      {sig4("A2B0"), TagFamily::Table},
      {sig4("A2B1"), TagFamily::Table},
      {sig4("A2B2"), TagFamily::Table},
      {sig4("B2A0"), TagFamily::Table},
      {sig4("B2A1"), TagFamily::Table},
      {sig4("B2A2"), TagFamily::Table},
      {sig4("gamt"), TagFamily::Table},
      {sig4("pre0"), TagFamily::Table},
      {sig4("pre1"), TagFamily::Table},
      {sig4("pre2"), TagFamily::Table},
      {sig4("bXYZ"), TagFamily::Xyz},
      {sig4("gXYZ"), TagFamily::Xyz},
      {sig4("rXYZ"), TagFamily::Xyz},
      {sig4("lumi"), TagFamily::Xyz},
      {sig4("bkpt"), TagFamily::Xyz},
      {sig4("wtpt"), TagFamily::Xyz},
      {sig4("1amt"), TagFamily::Xyz},
      {sig4("bTRC"), TagFamily::Curve},
      {sig4("gTRC"), TagFamily::Curve},
      {sig4("rTRC"), TagFamily::Curve},
      {sig4("targ"), TagFamily::Text},
      {sig4("cprt"), TagFamily::Text},
      {sig4("dmnd"), TagFamily::Description},
      {sig4("dmdd"), TagFamily::Description},
      {sig4("desc"), TagFamily::Description},
      {sig4("scrd"), TagFamily::Description},
      {sig4("vued"), TagFamily::Description},
      // One byte off: case, a letter l for the digit one, neighbours in the registry.
      {sig4("a2b0"), TagFamily::Other},
      {sig4("A2B3"), TagFamily::Other},
      {sig4("GAMT"), TagFamily::Other},
      {sig4("lamt"), TagFamily::Other},
      {sig4("wtPt"), TagFamily::Other},
      {sig4("kTRC"), TagFamily::Other},
      {sig4("rtrc"), TagFamily::Other},
      {sig4("CPRT"), TagFamily::Other},
      {sig4("Desc"), TagFamily::Other},
      {sig4("desd"), TagFamily::Other},
      {0x64657363 ^ 0x80000000, TagFamily::Other}, // "desc" with the high bit set
      {0, TagFamily::Other},
      {0xFFFFFFFF, TagFamily::Other},
  };
  for (const Case &c : cases) {
    // Prints the signature in hexadecimal on failure, so its four character codes can be read off
    // in pairs.
    EXPECT_EQ(tag_family(c.sig), c.family) << std::hex << c.sig;
  }
}

} // namespace
