// Writes the benchmarks' large profile: about 500 000 tag-table entries by default.
#include "large_profile.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make_large OUTPUT.icc [ENTRIES]\n", stderr);
    return 1;
  }
  const long entries = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 500000;
  return write_bytes(argv[1], large_profile(static_cast<std::size_t>(entries < 0 ? 0 : entries)))
             ? 0
             : 1;
}
