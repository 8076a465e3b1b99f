// The header report through the built binary: each field through its odd values.
#include "../support/expected.h"
#include "../support/run_tool.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the header report end to end: each case changes fields of a fresh default layout, builds
// a profile from it, runs the tool on the file and compares the whole output. The expected text
// starts as the default report, in which the lines a case lists replace those with the same label.
// A change that leaks into another line therefore fails too.
TEST(HeaderReport, FieldsAsFound) {
  struct Case {
    const char *name;
    std::function<void(Header &)> set;
    // Complete lines, each with its label and newline; an empty list means the report must stay at
    // its default, as for flags 0xFFFFFFFC, where bits 0 and 1 are clear. In the version lines the
    // major byte's nibbles count as tens and units, so 0xFF gives 15 * 10 + 15 = 165, while the
    // minor byte's nibbles are shown separately, 0xFE as 15.14.
    std::vector<std::string> lines;
  } cases[] = {
      {"version 2.1.0",
       [](Header &h) { h.version_major = 0x02, h.version_minor = 0x10; },
       {"Profile version number: 2.1.0\n"}},
      {"version 4.2.0",
       [](Header &h) { h.version_major = 0x04, h.version_minor = 0x20; },
       {"Profile version number: 4.2.0\n"}},
      {"version 21",
       [](Header &h) { h.version_major = 0x21, h.version_minor = 0x00; },
       {"Profile version number: 21.0.0\n"}},
      {"version nibbles above 9",
       [](Header &h) { h.version_major = 0x0A, h.version_minor = 0xFE; },
       {"Profile version number: 10.15.14\n"}},
      {"version FF",
       [](Header &h) { h.version_major = 0xFF, h.version_minor = 0x4F; },
       {"Profile version number: 165.4.15\n"}},
      {"class and spaces",
       [](Header &h) {
         h.device_class = sig4("prtr");
         h.colour_space = sig4("CMYK");
         h.connection_space = sig4("Lab ");
       },
       {"Profile/Device Class: prtr\n", "Color space: CMYK\n", "Profile Connection Space: Lab \n"}},
      {"non-printing bytes and percent signs",
       [](Header &h) {
         h.cmm = 0x7F41E97E;
         h.device_class = 0;
         h.file_signature = sig4("%s%n");
         // Line feed, carriage return, tab and space: all must show as spaces, or the value would
         // break its line.
         h.platform = 0x0A0D0920;
         h.manufacturer = 0x25642564;
         h.model = 0x80FF2125;
       },
       {"CMM Type signature:  A ~\n", "Profile/Device Class:     \n", "acsp signature: %s%n\n",
        "Primary plattform:     \n", "Device manufacturer: %d%d\n", "Device model:   !%\n"}},
      {"date padding and odd values",
       [](Header &h) {
         // Nothing is clamped or rejected: day 0 is padded to 00, the year stays 7, and 100 and
         // 65535 show that two digits are a minimum width.
         h.year = 7, h.month = 13, h.day = 0, h.hours = 99, h.minutes = 100, h.seconds = 65535;
       },
       {"Date of first creation: 7-13-00, 99:100:65535\n"}},
      {"flag bit 0", [](Header &h) { h.flags = 1; }, {"Embedded: 1\n"}},
      {"flag bit 1 only",
       [](Header &h) { h.flags = 2; },
       {"Cannot be used independently from embedded: 1\n"}},
      {"higher flag bits never show", [](Header &h) { h.flags = 0xFFFFFFFC; }, {}},
      {"attribute bits", [](Header &h) { h.attributes = 3; }, {"Transparency: 1\n", "Matte: 1\n"}},
      {"high attribute word changes nothing",
       [](Header &h) { h.attributes = 0xFFFFFFFFFFFFFFFCull; },
       {}},
      {"intent 2", [](Header &h) { h.intent = 2; }, {"Rendering intent: 2\n"}},
      {"intent low byte only",
       [](Header &h) { h.intent = 0x010203FF; },
       {"Rendering intent: 255\n"}},
      {"illuminant odd values",
       [](Header &h) {
         h.illuminant_x = 0x80000000, h.illuminant_y = 0x04001000, h.illuminant_z = 0;
       },
       {"X = -3.276800e+004, Y = 1.024063e+003, Z = 0.000000e+000\n"}},
      {"creator zero", [](Header &h) { h.creator = 0; }, {"Profile creator: 0\n"}},
      {"creator without leading zeros",
       [](Header &h) { h.creator = 0x00000A1B; },
       {"Profile creator: A1B\n"}},
      {"creator high bit",
       [](Header &h) { h.creator = 0xFEDCBA98; },
       {"Profile creator: FEDCBA98\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ProfileLayout layout;
    c.set(layout.header);
    std::string header = default_header_report;
    for (const std::string &line : c.lines) {
      const std::string label = line.substr(0, line.find(':') + 1);
      // The illuminant line has no colon, so find returns npos, adding 1 wraps to 0 and the label
      // is empty. An empty label would match at position 0 and overwrite the first line of the
      // report.
      const std::size_t start =
          line.rfind("X = ", 0) == 0 ? header.find("X = ") : header.find(label);
      // Must come before replace, which throws std::out_of_range when start is npos.
      ASSERT_NE(start, std::string::npos);
      // The count takes in the old line's newline, since the new line brings its own.
      header.replace(start, header.find('\n', start) + 1 - start, line);
    }
    const RunResult run = run_velunor({write_profile("header.icc", build_profile(layout))});
    EXPECT_EQ(run.status, 0);
    // 132 bytes are the 128-byte header and the 4-byte tag count, with no tags after them.
    EXPECT_EQ(run.out, complete_report(132, header, "Tag count: 0\n"));
  }
}

} // namespace
