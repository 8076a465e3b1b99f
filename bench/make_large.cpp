// Writes a large profile for the benchmarks: about 500 000 tag-table entries cycling through
// every tag family, each family's entries sharing one block of data.
#include "profile_builder.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make_large OUTPUT.icc [ENTRIES]\n", stderr);
    return 1;
  }
  const long entries = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 500000;
  const Tag families[] = {
      {sig4("A2B0"), lut16_type(3, 3, 17, 256, 256)},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rTRC"), curve_type(1, {0x0233})},
      {sig4("cprt"), text_type("No copyright: use freely.")},
      {sig4("desc"), text_description_type("Large benchmark profile")},
      {sig4("kTRC"), curve_type(0)},
  };
  constexpr std::size_t family_count = sizeof families / sizeof families[0];
  ProfileSpec spec;
  for (long i = 0; i < entries; ++i) {
    Tag tag = families[static_cast<std::size_t>(i) % family_count];
    if (static_cast<std::size_t>(i) >= family_count) {
      tag.data.clear();
      tag.same_data_as = static_cast<std::size_t>(i) % family_count;
    }
    spec.tags.push_back(tag);
  }
  const Bytes profile = build_profile(spec);
  std::FILE *file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(profile.data(), 1, profile.size(), file) != profile.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
