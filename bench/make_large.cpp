// Writes the benchmarks' large profile: about 500 000 tag-table entries by default, cycling
// through the tag families, or all of the one family named.
#include "large_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: make_large OUTPUT.icc [ENTRIES [FAMILY]]\n", stderr);
    return 1;
  }
  const long entries = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 500000;
  std::size_t only = family_count;
  if (argc == 4) {
    for (only = 0; only < family_count && std::strcmp(argv[3], family_names[only]) != 0; ++only) {
    }
    if (only == family_count) {
      std::fprintf(stderr, "make_large: no family %s\n", argv[3]);
      return 1;
    }
  }
  return write_bytes(argv[1],
                     large_profile(static_cast<std::size_t>(entries < 0 ? 0 : entries), only))
             ? 0
             : 1;
}
