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

// The image holds file offsets 4 to size - 1, so a read of `width` bytes at `offset` is
// inside when offset >= 4 and offset + width <= size. Offsets and widths come from the file
// and are 64-bit, so that offset + width can never wrap round to a small value; the test is
// written without that sum, so that it cannot overflow either.
inline bool inside(const ProfileImage &image, std::uint64_t offset, std::uint64_t width) {
  return offset >= 4 && width <= image.size && offset <= image.size - width;
}
