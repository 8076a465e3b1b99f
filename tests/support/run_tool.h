// Runs the built velunor and velunor-check binaries as a user would and collects what they did.
#pragma once

#include "profile_builder.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the tool's standard output goes.
enum class OutputKind {
  File,       // stdout_path, or a file of this run's own
  Terminal,   // a pseudo-terminal in raw mode, read back as the tool writes
  Pipe,       // a pipe, read back as the tool writes
  ClosedPipe, // a pipe whose reader has gone
};

struct RunOptions {
  std::string binary; // run this copy of the binary in place of the built one, when set
  std::string stdin_path = "/dev/null";
  std::string stdout_path;               // a file of this run's own when empty
  std::uint64_t address_space_limit = 0; // bytes; 0 for none
  bool unprivileged = false;             // drop to the nobody user when running as root
  bool measure_memory = false;           // fill in peak_rss_kib (not through a launcher)
  OutputKind output = OutputKind::File;  // not a terminal or pipe when measuring memory
  bool ignore_sigpipe = false;           // start with SIGPIPE ignored, as some parents leave it
};

struct RunResult {
  int status = -1; // the exit status, or -1 when the process did not exit normally
  int signal = 0;  // the signal that ended it, if one did
  std::string out;
  std::string err;
  long peak_rss_kib = -1; // the tool's own peak resident memory, when measured
  double seconds = 0;
};

RunResult run_velunor(const std::vector<std::string> &args, const RunOptions &options = {});
// The same for velunor-check.
RunResult run_check(const std::vector<std::string> &args, RunOptions options = {});

// The binary the tests run: VELUNOR_BINARY, or the one just built.
std::string velunor_binary();
// The velunor-check they run: VELUNOR_CHECK_BINARY, or the one just built.
std::string check_binary();

// True when the binary runs through a launcher (VELUNOR_LAUNCHER, for example wine), where
// Linux process limits, users and device paths do not apply.
bool under_launcher();

// What the binary is, told by its first bytes: a Windows executable (run under wine, where
// Linux users, devices, signals and terminals do not reach it), or a 32-bit one.
bool windows_binary();
bool binary_is_32_bit();

// True when the binary is built with sanitizers, whose runtime needs terabytes of address
// space and writes shadow memory for every allocation.
constexpr bool sanitized() {
#ifdef VELUNOR_SANITIZED
  return true;
#else
  return false;
#endif
}

// True when the tool's own peak memory can be measured: not through a launcher, and not under
// the sanitizers, whose leak checker cannot run traced and whose memory use is their own.
inline bool can_measure_memory() {
  return !under_launcher() && !sanitized();
}

// Writes `bytes` to a new file in this test run's scratch folder and returns its path.
std::string write_profile(const std::string &name, const Bytes &bytes);
// The same for an image: into the corpus as HASH.image, which the page's and the profiles'
// checks leave alone and the fuzzer takes.
std::string write_image(const std::string &name, const Bytes &bytes);
// The scratch folder itself.
std::string scratch_folder();

inline const std::string banner =
    "Velunor 1.00\nVelunor examines ICC colour management profiles.\n";
