// The benchmarks' large profile: tag-table entries cycling through every tag family.
#pragma once

#include "profile_builder.h"

// `entries` entries, each family's entries sharing one block of data.
Bytes large_profile(std::size_t entries);
