// The header report in process, on an image that holds none of its fields: every value is
// "(outside the profile)", and even the widest line fits the room a line is given (asserted
// in debug and sanitizer builds).
#include "report/report.h"

#include "../support/capture.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderReport, EveryFieldOutsideTheImage) {
  ProfileImage empty; // declared size 4: no file byte after the size is held
  empty.size = 4;
  std::string expected = "CMM Type signature: @\n"
                         "Profile version number: @.@.@\n"
                         "Profile/Device Class: @\n"
                         "(scnr = input, mntr = display, output = prtr)\n"
                         "Color space: @\n"
                         "Profile Connection Space: @\n"
                         "Date of first creation: @-@-@, @:@:@\n"
                         "acsp signature: @\n"
                         "Primary plattform: @\n"
                         "Embedded: @\n"
                         "Cannot be used independently from embedded: @\n"
                         "Device manufacturer: @\n"
                         "Device model: @\n"
                         "Transparency: @\n"
                         "Matte: @\n"
                         "Rendering intent: @\n"
                         "(0 = percpt., 1 = rel.color., 2 = sat., 3 = abs.color.)\n"
                         "Illuminant of connection space:\n"
                         "X = @, Y = @, Z = @\n"
                         "Profile creator: @\n";
  for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@')) {
    expected.replace(at, 1, "(outside the profile)");
  }
  EXPECT_EQ(capture([&](Output &out) { report_header(empty, out); }), expected);
}

} // namespace
