// libFuzzer target: the whole report, as the command line and the page write it, on the
// fuzzer's bytes in memory.
#include "driver/driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::FILE *const sink = std::fopen("/dev/null", "w");
  static const OutputPtr out = sink ? new_output(sink) : nullptr;
  if (!out) {
    return 0;
  }
  out->failed = false;
  out->terminal = size % 2 == 1; // half the inputs rendered as for a terminal
  // The same loading code as for a file: a stream over the fuzzer's bytes, its length known
  // (as the page knows it) for half of them.
  std::FILE *in = size == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  write_report(in, size / 2 % 2 == 1 ? size : unknown_length, *out);
  flush_output(*out);
  return 0;
}
