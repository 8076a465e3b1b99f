// velunor-check's driver through the built binary: hostile file names on every stream, and
// loading no more of a file than its record reads.
#include "../support/run_tool.h"
#include "driver/check.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void expect_run(const RunResult &run, int status, const std::string &out,
                const std::string &err = "") {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

// The smallest profile's verdict and findings (it lacks every tag a display profile needs),
// under the name `shown`.
std::string minimal_lines(const std::string &shown) {
  const std::string clause = " [ICC.1:2001-04 6.3.2]\n";
  std::string lines = shown + ": noncompliant, 9 findings\n";
  // Each tag with the format's name for it; the first of the matrix/TRC set names the LUT
  // tags, the other way, once.
  const std::pair<const char *, const char *> common[] = {
      {"desc", "profileDescriptionTag"}, {"cprt", "copyrightTag"}, {"wtpt", "mediaWhitePointTag"}};
  for (const auto &[tag, name] : common) {
    lines += std::string("  noncompliant missing-tag '") + tag + "': a display profile needs '" +
             tag + "' (" + name + ")" + clause;
  }
  const std::pair<const char *, const char *> matrix[] = {
      {"rXYZ", "redMatrixColumnTag"},  {"gXYZ", "greenMatrixColumnTag"},
      {"bXYZ", "blueMatrixColumnTag"}, {"rTRC", "redTRCTag"},
      {"gTRC", "greenTRCTag"},         {"bTRC", "blueTRCTag"}};
  for (const auto &[tag, name] : matrix) {
    lines += std::string("  noncompliant missing-tag '") + tag + "': a display profile needs '" +
             tag + "' (" + name +
             (tag == matrix[0].first ? "), one of the matrix/TRC tags 'rXYZ', 'gXYZ', 'bXYZ', "
                                       "'rTRC', 'gTRC', 'bTRC'; or else the LUT tags 'A2B0', "
                                       "'B2A0'"
                                     : "), another of the matrix/TRC tags") +
             clause;
  }
  return lines;
}

// A name, how the lines and messages show it, and how the record's JSON string holds it.
struct HostileName {
  const char *what;
  std::string name;
  std::string shown;
  std::string json;
};

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

const HostileName hostile_names[] = {
    {"a line feed and an escape that forge a verdict line and clear the screen",
     "a.icc: valid\n\x1b[2Jb.icc", "a.icc: valid??[2Jb.icc", "a.icc: valid\\u000a\\u001b[2Jb.icc"},
    {"DEL and a tab", "del\x7f\t.icc", "del??.icc", "del\\u007f\\u0009.icc"},
    {"a raw 0x9B, the one-byte CSI",
     "csi\x9b"
     "31m.icc",
     "csi?31m.icc", "csi" + replacement + "31m.icc"},
    {"U+009B as UTF-8",
     "c1\xC2\x9B"
     "31m.icc",
     "c1?31m.icc", "c1\\u009b31m.icc"},
    {"U+202E, right-to-left override",
     "rlo\xE2\x80\xAE"
     "cci.exe",
     "rlo?cci.exe", "rlo\\u202ecci.exe"},
    {"U+2066, left-to-right isolate",
     "lri\xE2\x81\xA6"
     "x.icc",
     "lri?x.icc", "lri\\u2066x.icc"},
    {"U+200F and U+061C, the bidirectional marks", "rlm\xE2\x80\x8F\xD8\x9C.icc", "rlm??.icc",
     "rlm\\u200f\\u061c.icc"},
    // A lone lead, a lead before ASCII, a surrogate and an overlong '/': each byte apart.
    {"bytes that are not UTF-8", "bad\xFF\xC3(\xED\xA0\x80\xC0\xAF.icc",
     "bad?"
     "?(?????.icc",
     "bad" + replacement + replacement + "(" + replacement + replacement + replacement +
         replacement + replacement + ".icc"},
    {"a sequence cut short at the end", "cut.icc\xE2\x80", "cut.icc??", "cut.icc" + replacement},
    // Names that need nothing stay as they are.
    {"letters of other scripts", "Farbe \xC3\xB6 \xE8\x89\xB2 \xF0\x9F\x8E\xA8.icc",
     "Farbe \xC3\xB6 \xE8\x89\xB2 \xF0\x9F\x8E\xA8.icc",
     "Farbe \xC3\xB6 \xE8\x89\xB2 \xF0\x9F\x8E\xA8.icc"},
    {"quotes, a backslash and a question mark", "it's \"q\" \\ ?.icc", "it's \"q\" \\ ?.icc",
     "it's \\\"q\\\" \\\\ ?.icc"},
};

// The names as given: on standard output, on standard error, and in the record.
TEST(CheckNames, HostileNamesOnEveryStream) {
  if (windows_binary()) {
    GTEST_SKIP() << "Windows names hold no control characters, nor bytes that are not UTF-8";
  }
  const Bytes profile = build_profile({});
  const std::string plain = write_profile("plain.icc", profile);
  const RunResult plain_json = run_check({"--json", plain});
  const std::string plain_member = "{\"file\":\"" + plain + "\",";
  ASSERT_TRUE(plain_json.out.starts_with(plain_member));
  const std::string folder = scratch_folder() + "/";
  for (const HostileName &c : hostile_names) {
    SCOPED_TRACE(c.what);
    const std::string path = write_profile(c.name, profile);
    const std::string shown = folder + c.shown;
    expect_run(run_check({path}), 1, minimal_lines(shown));
    expect_run(run_check({"-q", path}), 1, shown + ": noncompliant, 9 findings\n");
    expect_run(run_check({"--json", path}), 1,
               "{\"file\":\"" + folder + c.json + "\"," +
                   plain_json.out.substr(plain_member.size()));
    // A file that is not there, between two that are: its message in its place.
    expect_run(run_check({"-q", path, path + ".missing", plain}), 2,
               shown + ": noncompliant, 9 findings\n" + plain + ": noncompliant, 9 findings\n",
               "velunor-check: " + shown + ".missing: No such file or directory\n");
    expect_run(run_check({"--json", path + ".missing"}), 2, "",
               "velunor-check: " + shown + ".missing: No such file or directory\n");
    // Arguments that are wrong: the usage after them.
    const std::string usage(check_usage);
    expect_run(run_check({"--" + c.name}), 2, "",
               "velunor-check: unknown option '--" + c.shown + "'\n" + usage);
    expect_run(run_check({"--json", "--language=" + c.name, plain}), 2, "",
               "velunor-check: --language wants tags such as de-CH,de, not '" + c.shown + "'\n" +
                   usage);
  }
}

// A declared size of 0 before a gibibyte: the header is read, the rest counted, not held.
TEST(CheckLoading, BytesAfterASmallDeclaredSizeAreCountedNotHeld) {
  const std::string path = write_profile("declares-0.icc", be32(0) + Bytes(124, 0));
  const std::uint64_t gib = std::uint64_t{1} << 30;
  std::filesystem::resize_file(path, gib); // sparse: no gibibyte of disk
  RunOptions measuring;
  measuring.measure_memory = can_measure_memory();
  const std::string finding =
      "  critical size-mismatch bytes 0-3: the header declares 0 bytes, fewer than the 128 of "
      "the header itself; the file holds 1073741824 [ICC.1:2022 7.2.2]\n";
  RunOptions from_stdin = measuring;
  from_stdin.stdin_path = path;
  for (const auto &[name, options] :
       {std::pair{path, measuring}, std::pair{std::string("-"), from_stdin}}) {
    SCOPED_TRACE(name);
    const RunResult run = run_check({name}, options);
    expect_run(run, 1, name + ": critical, 1 finding\n" + finding);
    if (can_measure_memory()) {
      EXPECT_GT(run.peak_rss_kib, 0);
      EXPECT_LT(run.peak_rss_kib, 4 * 1024);
    }
    if (!under_launcher()) {
      EXPECT_LT(run.seconds, 2.0);
    }
  }
}

// Beyond 4 GiB, a regular file by its length; a device by reading it to that point, bounded.
TEST(CheckLoading, LongerThanAnyProfileCanBe) {
  const std::string path = write_profile("declares-0-5-gib.icc", be32(0) + Bytes(124, 0));
  std::filesystem::resize_file(path, std::uint64_t{5} << 30);
  RunOptions measuring;
  measuring.measure_memory = can_measure_memory();
  std::vector<std::pair<std::string, RunOptions>> cases = {{path, measuring}};
  if (!windows_binary()) {
    RunOptions zeros = measuring;
    zeros.stdin_path = "/dev/zero";
    cases.emplace_back("-", zeros);
  }
  for (const auto &[name, options] : cases) {
    SCOPED_TRACE(name);
    const RunResult run = run_check({"-q", name}, options);
    expect_run(run, 2, "", "velunor-check: " + name + ": longer than any profile can be (4 GiB)\n");
    if (can_measure_memory()) {
      EXPECT_GT(run.peak_rss_kib, 0);
      EXPECT_LT(run.peak_rss_kib, 4 * 1024);
    }
    if (!under_launcher() && !sanitized()) {
      EXPECT_LT(run.seconds, 10.0);
    }
  }
}

} // namespace
