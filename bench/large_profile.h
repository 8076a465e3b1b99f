// The benchmarks' large profile: tag-table entries cycling through every tag family.
#pragma once

#include "profile_builder.h"

#include <cstddef>

// The families in the order the large profile cycles through them, as make_large names them.
inline constexpr const char *family_names[] = {"Table", "Xyz",         "Curve",
                                               "Text",  "Description", "Other"};
inline constexpr std::size_t family_count = sizeof family_names / sizeof family_names[0];

// `entries` entries, each family's entries sharing one block of data; all of one family
// (an index into family_names) when `only` is below family_count.
Bytes large_profile(std::size_t entries, std::size_t only = family_count);
