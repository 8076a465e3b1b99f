// velunor-lookup through its binary: colours in, colours out, and every way a run stops.
#include "../support/run_tool.h"
#include "../transform/transform_fixtures.h"
#include "driver/lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string lookup_binary() {
  const char *binary = std::getenv("VELUNOR_LOOKUP_BINARY");
  return binary && *binary ? binary : VELUNOR_LOOKUP_BINARY_DEFAULT;
}

RunResult run_lookup(const std::vector<std::string> &args, const std::string &input) {
  const std::string in = scratch_folder() + "/lookup-input.txt";
  std::ofstream(in, std::ios::binary) << input;
  RunOptions options;
  options.binary = lookup_binary();
  options.stdin_path = in;
  return run_velunor(args, options);
}

// The built binary is for this machine: under a launcher only one named for it runs.
bool runnable() {
  const char *binary = std::getenv("VELUNOR_LOOKUP_BINARY");
  return !under_launcher() || (binary && *binary);
}

struct Case {
  const char *name;
  Bytes profile;
  std::vector<std::string> options;
  std::string input;
  int status;
  std::string out;
  std::string err; // "FILE" stands for the profile's path
};

std::string with_path(std::string text, const std::string &path) {
  for (std::size_t at; (at = text.find("FILE")) != std::string::npos;) {
    text.replace(at, 4, path);
  }
  return text;
}

TEST(Lookup, ColoursAndFailures) {
  if (!runnable()) {
    GTEST_SKIP() << "no velunor-lookup for this launcher (VELUNOR_LOOKUP_BINARY)";
  }
  ProfileLayout named;
  named.header.device_class = sig4("nmcl");
  ProfileLayout link;
  link.header.device_class = sig4("link");
  link.header.connection_space = sig4("CMYK");
  const std::string want3 = "velunor-lookup: line 1: wants 3 device values, not ";
  const Case cases[] = {
      {"grey to XYZ",
       grey_profile(),
       {"--pcs=xyz"},
       "1\n0\n",
       0,
       "0.964200 1.000000 0.824900\n0.000000 0.000000 0.000000\n",
       ""},
      {"grey to CIELAB, a CR LF line",
       grey_profile(),
       {},
       "1\r\n",
       0,
       "100.000000 0.000000 0.000000\n",
       ""},
      {"grey back",
       grey_profile(),
       {"--inverse"},
       "100 0 0\n0 0 0",
       0,
       // Black: the middle of the table's flat run of 0s (its first 2 entries).
       "1.000000\n0.001961\n",
       ""},
      {"an mft2's corner",
       mft2_profile(),
       {"--intent=perceptual"},
       "  1\t0 0  \n",
       0,
       "30.000000 40.000000 -10.000000\n",
       ""},
      {"too few numbers",
       grey_profile(),
       {"--inverse"},
       "100 0\n",
       2,
       "",
       "velunor-lookup: line 1: wants 3 L* a* b* values, not '100 0'\n"},
      {"lines before the bad one",
       mft2_profile(),
       {},
       "1 0 0\n1 0 x\n",
       2,
       "30.000000 40.000000 -10.000000\n",
       "velunor-lookup: line 2: wants 3 device values, not '1 0 x'\n"},
      {"too many", mft2_profile(), {}, "1 0 0 0\n", 2, "", want3 + "'1 0 0 0'\n"},
      {"not finite", mft2_profile(), {}, "nan 0 0\n", 2, "", want3 + "'nan 0 0'\n"},
      {"an empty line", mft2_profile(), {}, "\n", 2, "", want3 + "''\n"},
      {"a line too long",
       mft2_profile(),
       {},
       std::string(5000, '1') + "\n",
       2,
       "",
       "velunor-lookup: line 1: wants 3 device values, not a line this long\n"},
      {"named colours",
       build_profile(named),
       {},
       "1 0 0\n",
       2,
       "",
       "velunor-lookup: FILE: no forward transform: a named colour profile has no transform\n"},
      {"a link backwards",
       build_profile(link),
       {"--inverse"},
       "",
       2,
       "",
       "velunor-lookup: FILE: no inverse transform: a device link runs one way only\n"},
      {"no such tag",
       mft2_profile(),
       {"--tag=B2A2"},
       "",
       2,
       "",
       "velunor-lookup: FILE: no forward transform: it has no B2A2 tag\n"},
      {"not a profile",
       Bytes(10, 0),
       {},
       "",
       2,
       "",
       "velunor-lookup: FILE: not a profile (shorter than a header and tag count)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_profile("lookup.icc", c.profile);
    std::vector<std::string> args = c.options;
    args.push_back(path);
    const RunResult run = run_lookup(args, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, with_path(c.err, path));
  }
}

TEST(Lookup, Arguments) {
  if (!runnable()) {
    GTEST_SKIP() << "no velunor-lookup for this launcher (VELUNOR_LOOKUP_BINARY)";
  }
  const std::string usage(lookup_usage);
  struct ArgumentCase {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "velunor-lookup 1.00\n", ""},
      {{}, 2, "", "velunor-lookup: no FILE given\n" + usage},
      {{"a.icc", "b.icc"}, 2, "", "velunor-lookup: one FILE only\n" + usage},
      {{"-"},
       2,
       "",
       "velunor-lookup: the colours come on standard input; the profile must be a FILE\n" + usage},
      {{"--intent=vivid", "a.icc"},
       2,
       "",
       "velunor-lookup: --intent is perceptual, relative, saturation or absolute, not 'vivid'\n" +
           usage},
      {{"--tag=A2B0X", "a.icc"},
       2,
       "",
       "velunor-lookup: --tag wants a tag signature of 1 to 4 characters, such as A2B0, not "
       "'A2B0X'\n" +
           usage},
      {{"--pcs=luv", "a.icc"}, 2, "", "velunor-lookup: unknown option '--pcs=luv'\n" + usage},
      {{scratch_folder() + "/absent.icc"},
       2,
       "",
       "velunor-lookup: " + scratch_folder() + "/absent.icc: No such file or directory\n"},
  };
  for (const ArgumentCase &c : cases) {
    const RunResult run = run_lookup(c.args, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

} // namespace
