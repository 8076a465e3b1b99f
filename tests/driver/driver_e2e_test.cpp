// The command line, loading and exit status, through the built binary.
#include "../support/expected.h"
#include "../support/run_tool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

const std::string usage = "Call this function with the file path of\n"
                          "an ICC color management profile to examine.\n"
                          "Use \"| more\" or \"> data.txt\".\n";

// The smallest profile with a report: the header and a tag count of 0.
Bytes minimal_profile() {
  return build_profile({});
}

std::string minimal_report() {
  return complete_report(132, default_header_report, "Tag count: 0\n");
}

void expect_run(const RunResult &run, int status, const std::string &out) {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
}

TEST(Driver, WrongArgumentCountsGiveTheUsage) {
  const std::string profile = write_profile("usage.icc", minimal_profile());
  expect_run(run_velunor({}), 1, banner + usage);
  expect_run(run_velunor({profile, profile}), 1, banner + usage);
  expect_run(run_velunor({profile, "b", "c"}), 1, banner + usage);
}

TEST(Driver, FilesThatCannotBeOpened) {
  expect_run(run_velunor({scratch_folder() + "/no-such-file.icc"}), 1,
             banner + "Error when opening file.\n");
  expect_run(run_velunor({scratch_folder()}), 1, banner + "Error when opening file.\n");
  expect_run(run_velunor({""}), 1, banner + "Error when opening file.\n");
}

TEST(Driver, FailuresWhileLoading) {
  const std::string size_error = "Error when reading.\nError when reading profile size.\n";
  struct Case {
    const char *name;
    Bytes file;
    std::string out;
  } cases[] = {
      {"empty", {}, size_error},
      {"one-byte", {0x00}, size_error},
      {"three-bytes", {0x00, 0x00, 0x01}, size_error},
      {"size-only", be32(4),
       "Profile size: 4\nProfile too small: at least 132 bytes are needed.\n"},
      {"size-zero", be32(0),
       "Profile size: 0\nProfile too small: at least 132 bytes are needed.\n"},
      {"size-131", be32(131) + Bytes(127, 0),
       "Profile size: 131\nProfile too small: at least 132 bytes are needed.\n"},
      {"size-beyond-file", be32(133) + Bytes(128, 0),
       "Profile size: 133\nError when reading profile.\n"},
      {"size-beyond-empty", be32(1000), "Profile size: 1000\nError when reading profile.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    expect_run(run_velunor({write_profile(std::string(c.name) + ".icc", c.file)}), 1,
               banner + c.out);
  }
}

TEST(Driver, SmallestCompleteProfile) {
  expect_run(run_velunor({write_profile("minimal.icc", minimal_profile())}), 0, minimal_report());
}

TEST(Driver, BytesAfterTheDeclaredSizeAreIgnored) {
  // The tag count says 1, and the extra bytes would be that entry if they were read.
  ProfileLayout layout;
  layout.tag_count = 1;
  layout.declared_size = 132;
  const Bytes file = build_profile(layout) + be32(sig4("wtpt")) + be32(0) + be32(20);
  expect_run(run_velunor({write_profile("longer.icc", file)}), 0,
             complete_report(132, default_header_report,
                             "Tag count: 1\nTag table ends outside the profile.\n"));
}

TEST(Driver, ReadOnlyFileIsExamined) {
  if (windows_binary()) {
    GTEST_SKIP() << "Linux users do not carry over to Windows";
  }
  const std::string path = write_profile("read-only.icc", minimal_profile());
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // The unprivileged user runs a copy in the scratch folder: the checkout may lie in a folder
  // that only its owner can enter, as /root is.
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  unprivileged.binary = scratch_folder() + "/velunor-copy";
  std::filesystem::copy_file(velunor_binary(), unprivileged.binary,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(unprivileged.binary, std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec);
  expect_run(run_velunor({path}, unprivileged), 0, minimal_report());

  std::filesystem::permissions(path, std::filesystem::perms::none);
  expect_run(run_velunor({path}, unprivileged), 1, banner + "Error when opening file.\n");
}

TEST(Driver, ProfileFromAPipe) {
  if (windows_binary()) {
    GTEST_SKIP() << "/dev/stdin is a Linux path";
  }
  RunOptions from_stdin;
  from_stdin.stdin_path = write_profile("piped.icc", minimal_profile());
  expect_run(run_velunor({"/dev/stdin"}, from_stdin), 0, minimal_report());
}

TEST(Driver, AllocationFailure) {
  if (under_launcher() || sanitized()) {
    GTEST_SKIP() << "the launcher or sanitizer runtime needs more address space than the limit";
  }
  RunOptions limited;
  limited.address_space_limit = 256u << 20;
  const Bytes file = be32(0x80000000) + Bytes(196, 0);
  expect_run(run_velunor({write_profile("huge.icc", file)}, limited), 1,
             banner + "Profile size: -2147483648\nMemory allocation error.\n");
}

TEST(Driver, HugeDeclaredSizeCostsNeitherMemoryNorTime) {
  const Bytes file = be32(0xFFFFFFF0) + Bytes(196, 0);
  RunOptions measuring;
  measuring.measure_memory = can_measure_memory();
  const RunResult run = run_velunor({write_profile("near-4gib.icc", file)}, measuring);
  // A 32-bit process cannot hold 4 GiB: it says so at once, where a 64-bit one finds the file
  // short.
  expect_run(
      run, 1,
      banner + "Profile size: -16\n" +
          (binary_is_32_bit() ? "Memory allocation error.\n" : "Error when reading profile.\n"));
  if (can_measure_memory()) {
    EXPECT_GT(run.peak_rss_kib, 0);
    EXPECT_LT(run.peak_rss_kib, 4 * 1024);
  }
  // Windows commits all of an allocation, which wine emulates page by page.
  if (!under_launcher()) {
    EXPECT_LT(run.seconds, 2.0);
  }
}

TEST(Driver, UnwritableOutputFails) {
  if (windows_binary()) {
    GTEST_SKIP() << "/dev/full is a Linux device";
  }
  RunOptions full;
  full.stdout_path = "/dev/full";
  const RunResult run = run_velunor({write_profile("to-full.icc", minimal_profile())}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "velunor: the report could not be written\n");
}

// Names in any script reach the file: on Windows they must not pass through the ANSI code
// page, which holds none of these but the first.
TEST(Driver, FileNamesInAnyScript) {
  const std::string names[] = {"Farbe ö.icc", "色彩 プロファイル.icc", "палитра 🎨.icc",
                               "with  two spaces .icc"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    expect_run(run_velunor({write_profile(name, minimal_profile())}), 0, minimal_report());
  }
}

// 20 000 entries that all point at one 8 MiB text make a 160 GB report. The first write that
// fails (a full disk, or a pipe whose reader has gone while SIGPIPE is ignored) ends the run
// at once; with SIGPIPE at its default the signal ends it, as it ends any filter.
TEST(Driver, FailedWriteEndsTheRunAtOnce) {
  if (windows_binary()) {
    GTEST_SKIP() << "/dev/full and SIGPIPE are Linux's";
  }
  ProfileLayout layout;
  layout.tags.push_back({sig4("cprt"), text_type(std::string(std::size_t{8} << 20, 'x'))});
  for (int i = 1; i < 20000; ++i) {
    layout.tags.push_back({sig4("cprt"), {}, 0});
  }
  const std::string path = write_profile("one-long-text.icc", build_profile(layout));
  RunOptions full;
  full.stdout_path = "/dev/full";
  RunOptions closed_pipe;
  closed_pipe.output = OutputKind::ClosedPipe;
  closed_pipe.ignore_sigpipe = true;
  for (const RunOptions &options : {full, closed_pipe}) {
    const RunResult run = run_velunor({path}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velunor: the report could not be written\n");
    EXPECT_LT(run.seconds, 1.0);
  }
  closed_pipe.ignore_sigpipe = false;
  const RunResult killed = run_velunor({path}, closed_pipe);
  EXPECT_EQ(killed.signal, SIGPIPE);
  EXPECT_EQ(killed.err, "");
}

} // namespace
