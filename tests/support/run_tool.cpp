// Runs the built velunor and velunor-check binaries as a user would and collects what they did.
#include "run_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <pty.h>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command that runs `binary`: the launcher's words, if any, then the binary.
std::vector<std::string> command(const std::string &binary) {
  std::vector<std::string> words;
  if (const char *launcher = std::getenv("VELUNOR_LAUNCHER"); launcher && *launcher) {
    std::istringstream in(launcher);
    for (std::string word; in >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(binary);
  return words;
}

// The peak resident memory of the process's current program, in KiB. (The rusage figure
// would also count the test process's own memory, which the child shares until its exec.)
long high_water_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

} // namespace

std::string velunor_binary() {
  const char *binary = std::getenv("VELUNOR_BINARY");
  return binary && *binary ? binary : VELUNOR_BINARY_DEFAULT;
}

std::string check_binary() {
  const char *binary = std::getenv("VELUNOR_CHECK_BINARY");
  return binary && *binary ? binary : VELUNOR_CHECK_BINARY_DEFAULT;
}

namespace {

// The binary's first five bytes: "MZ" for Windows; ELF's magic and its class byte.
std::string binary_start() {
  std::ifstream in(velunor_binary(), std::ios::binary);
  char start[5] = {};
  in.read(start, sizeof start);
  return std::string(start, sizeof start);
}

} // namespace

bool windows_binary() {
  return binary_start().starts_with("MZ");
}

bool binary_is_32_bit() {
  return binary_start() == std::string("\x7f"
                                       "ELF\x01",
                                       5);
}

bool under_launcher() {
  const char *launcher = std::getenv("VELUNOR_LAUNCHER");
  return launcher && *launcher;
}

std::string scratch_folder() {
  // Never destroyed, so that the clean-up at exit can still read it.
  static const std::string *const folder = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("velunor-tests-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    // Readable by an unprivileged user, for the tests that drop privileges.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    std::atexit([] { std::filesystem::remove_all(scratch_folder()); });
    return new std::string(path.string());
  }();
  return *folder;
}

namespace {

// Writes `bytes` to the scratch folder as `name`, and into the corpus (VELUNOR_CORPUS_DIR)
// named by their content with `extension`.
std::string write_file(const std::string &name, const Bytes &bytes, const std::string &extension) {
  const std::string path = scratch_folder() + "/" + name;
  std::filesystem::remove(path); // a read-only one from an earlier test
  write_bytes(path, bytes);
  // Every profile a test makes, damaged ones included, can seed the fuzzer (and the page's
  // test). A seed that cannot be written fails the test: the fuzzer would start from less
  // than it seems to.
  const char *corpus = std::getenv("VELUNOR_CORPUS_DIR");
  if (corpus && *corpus) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: one stable name per content
    for (const std::uint8_t byte : bytes) {
      hash = (hash ^ byte) * 1099511628211ull;
    }
    const std::string seed = std::string(corpus) + "/" + std::to_string(hash) + extension;
    if (!write_bytes(seed, bytes)) {
      ADD_FAILURE() << "cannot write the fuzzer seed " << seed;
    }
  }
  return path;
}

} // namespace

std::string write_profile(const std::string &name, const Bytes &bytes) {
  return write_file(name, bytes, ".icc");
}

std::string write_image(const std::string &name, const Bytes &bytes) {
  return write_file(name, bytes, ".image");
}

RunResult run_velunor(const std::vector<std::string> &args, const RunOptions &options) {
  static int runs = 0;
  const std::string base = scratch_folder() + "/run" + std::to_string(++runs);
  const std::string out_path = options.stdout_path.empty() ? base + ".out" : options.stdout_path;
  const std::string err_path = base + ".err";
  std::vector<std::string> words =
      command(options.binary.empty() ? velunor_binary() : options.binary);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // A terminal in raw mode, so that the bytes read back are the bytes written; or a pipe.
  int reader = -1;
  int writer = -1;
  if (options.output == OutputKind::Terminal) {
    if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) {
      return {};
    }
    termios mode{};
    tcgetattr(writer, &mode);
    cfmakeraw(&mode);
    tcsetattr(writer, TCSANOW, &mode);
  } else if (options.output != OutputKind::File) {
    int ends[2];
    if (pipe(ends) != 0) {
      return {};
    }
    reader = ends[0];
    writer = ends[1];
  }
  if (options.output == OutputKind::ClosedPipe) {
    close(reader); // the reader goes away before the tool starts
    reader = -1;
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(options.stdin_path.c_str(), O_RDONLY);
    const int out =
        writer >= 0 ? writer : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    if (reader >= 0) {
      close(reader);
    }
    std::signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (options.address_space_limit != 0) {
      const rlimit limit{options.address_space_limit, options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(126);
      }
    }
    if (options.unprivileged && geteuid() == 0) {
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        _exit(126);
      }
    }
    if (options.measure_memory && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  if (writer >= 0) {
    close(writer);
  }
  if (reader >= 0) {
    char block[4096];
    // Ends at the end of the pipe, or with EIO once the terminal's last writer has exited.
    for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) {
      result.out.append(block, static_cast<std::size_t>(n));
    }
    close(reader);
  }
  int status = 0;
  rusage usage{};
  while (child > 0 && wait4(child, &status, 0, &usage) == child && WIFSTOPPED(status)) {
    // Traced: stopped after the exec, at the exit, or by a signal to pass on.
    int signal = 0;
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      result.peak_rss_kib = high_water_kib(child);
    } else if (WSTOPSIG(status) == SIGTRAP) {
      ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  if (child > 0 && (WIFEXITED(status) || WIFSIGNALED(status))) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.output == OutputKind::File) {
    result.out = options.stdout_path.empty() ? read_file(out_path) : "";
  }
  result.err = read_file(err_path);
  return result;
}

RunResult run_check(const std::vector<std::string> &args, RunOptions options) {
  if (options.binary.empty()) {
    options.binary = check_binary();
  }
  return run_velunor(args, options);
}
