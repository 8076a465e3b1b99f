// The benchmarks' large profile: tag-table entries cycling through every tag family.
#include "large_profile.h"

Bytes large_profile(std::size_t entries, std::size_t only) {
  const Tag families[family_count] = {
      {sig4("A2B0"), lut16_type(3, 3, 17, 256, 256)},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rTRC"), curve_type(1, {0x0233})},
      {sig4("cprt"), text_type("No copyright: use freely.")},
      {sig4("desc"), text_description_type("Large benchmark profile")},
      {sig4("kTRC"), curve_type(0)},
  };
  // Each family's first entry carries its data; the rest point at it.
  const std::size_t distinct = only < family_count ? 1 : family_count;
  ProfileLayout layout;
  for (std::size_t i = 0; i < entries; ++i) {
    Tag tag = families[only < family_count ? only : i % family_count];
    if (i >= distinct) {
      tag.data.clear();
      tag.same_data_as = i % distinct;
    }
    layout.tags.push_back(tag);
  }
  return build_profile(layout);
}
