// libFuzzer target: the loading step and the whole report on the fuzzer's bytes, in memory.
#include "driver/driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::FILE *const sink = std::fopen("/dev/null", "w");
  // The same loading code as for a file: a stream over the fuzzer's bytes.
  std::FILE *in = size == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  if (in && sink) {
    static Output out;
    out.stream = sink;
    out.terminal = size % 2 == 1; // half the inputs rendered as for a terminal
    examine(in, out);
    flush_output(out);
  }
  return 0;
}
