// The loaded profile and the one test that decides whether a read lies inside it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// A profile file as loaded:
//
//   file offset   bytes  held in the image
//   0 ..   3        4    declared size (big-endian); read by the driver, not held
//   4 .. size-1  size-4  image index = file offset - 4
//
// Every reader addresses the profile by file offset.
// The image's memory comes from the C allocator (see allocate_image in the driver).
struct FreeBytes {
  void operator()(std::uint8_t *bytes) const { std::free(bytes); }
};

struct ProfileImage {
  std::unique_ptr<std::uint8_t[], FreeBytes> bytes; // capacity `size`; size - 4 are file bytes
  std::uint32_t size = 0;                           // the declared size, at least 4
};

// The image's first and last file offsets are 4 and size - 1. Offsets and widths come from
// the file and are 64-bit, so that offset + width can never wrap round to a small value; the
// comparison is arranged so that it cannot overflow either.
inline bool inside(const ProfileImage &image, std::uint64_t offset, std::uint64_t width) {
  const std::uint64_t held = image.size < 4 ? 0 : image.size - 4u;
  return offset >= 4 && width <= held && offset - 4 <= held - width;
}
