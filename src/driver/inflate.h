// The platform's inflater (zlib where the build has it) answering an image scan's requests.
#pragma once

#include "image/image.h"

#include <cstdint>
#include <vector>

// Whether this build has an inflater; without one every PNG's profile is CannotInflate.
bool can_inflate();

// The zlib stream `in` inflated, at most `most` bytes of it, and how the inflation ended.
struct Inflation {
  std::vector<std::uint8_t> bytes;
  InflateEnd end = InflateEnd::Unavailable;
};
Inflation inflate_stream(const ImageBytes &in, std::uint64_t most);

// Answers each of the scan's inflate requests from `file` until it has none.
void inflate_requests(const ImageBytes &file, ImageScan &scan);
