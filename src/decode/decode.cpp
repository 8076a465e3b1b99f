// Big-endian readers over the loaded profile.
#include "decode/decode.h"

#include <cstring>

namespace {

// Only called after `inside` has accepted the whole read.
const std::uint8_t *at(const ProfileImage &image, std::uint64_t offset) {
  return image.bytes.get() + (offset - 4);
}

} // namespace

Field<std::uint8_t> byte_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 1)) {
    return std::nullopt;
  }
  return *at(image, offset);
}

Field<std::uint16_t> be16_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 2)) {
    return std::nullopt;
  }
  const std::uint8_t *p = at(image, offset);
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

Field<std::uint32_t> be32_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 4)) {
    return std::nullopt;
  }
  return be32_value(at(image, offset));
}

Field<Be32Triple> be32_triple_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 12)) {
    return std::nullopt;
  }
  const std::uint8_t *p = at(image, offset);
  return Be32Triple{be32_value(p), be32_value(p + 4), be32_value(p + 8)};
}

Field<Fixed16> fixed16_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 4)) {
    return std::nullopt;
  }
  // Conversion to a signed type is modular (C++20): the bits are the two's complement value.
  return Fixed16{static_cast<std::int32_t>(be32_value(at(image, offset)))};
}

Field<std::string_view> text_at(const ProfileImage &image, std::uint64_t offset) {
  if (!inside(image, offset, 1)) {
    return std::nullopt;
  }
  const std::size_t left = image.size - static_cast<std::size_t>(offset);
  const char *start = reinterpret_cast<const char *>(at(image, offset));
  const void *nul = std::memchr(start, 0, left);
  return std::string_view(start, nul ? static_cast<const char *>(nul) - start : left);
}

bool inside(const Extent &extent, std::uint64_t offset, std::uint64_t width) {
  if (!extent.image || width > extent.end || offset > extent.end - width) {
    return false;
  }
  // The part at 4 and up must lie in the image too, whatever the extent claims.
  const std::uint64_t from = offset < 4 ? 4 : offset;
  const std::uint64_t to = offset + width; // no wrap: at most extent.end
  return to <= from || inside(*extent.image, from, to - from);
}

Extent part_of(const Extent &extent, std::uint64_t offset, std::uint64_t size) {
  Extent part = extent;
  if (size <= extent.end && offset <= extent.end - size) { // else the data runs past the end
    part.end = offset + size;
  }
  return part;
}

namespace {

// A held byte of the extent, from the size word below offset 4.
std::uint8_t held_byte(const Extent &extent, std::uint64_t offset) {
  return offset < 4 ? static_cast<std::uint8_t>(extent.size_word >> (24 - 8 * offset))
                    : *at(*extent.image, offset);
}

// `width` held bytes from `offset`, most significant first.
std::uint32_t held_value(const Extent &extent, std::uint64_t offset, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned k = 0; k < width; ++k) {
    value = value << 8 | held_byte(extent, offset + k);
  }
  return value;
}

// Four held bytes at `offset` as a big-endian word.
std::uint32_t held_word(const Extent &extent, std::uint64_t offset) {
  return offset >= 4 ? be32_value(at(*extent.image, offset)) : held_value(extent, offset, 4);
}

} // namespace

Field<std::span<const std::uint8_t>> bytes_at(const Extent &extent, std::uint64_t offset,
                                              std::uint64_t width) {
  if (offset < 4 || !inside(extent, offset, width)) {
    return std::nullopt;
  }
  return std::span<const std::uint8_t>(at(*extent.image, offset), static_cast<std::size_t>(width));
}

Field<std::uint8_t> byte_at(const Extent &extent, std::uint64_t offset) {
  if (!inside(extent, offset, 1)) {
    return std::nullopt;
  }
  return held_byte(extent, offset);
}

Field<std::uint16_t> be16_at(const Extent &extent, std::uint64_t offset) {
  if (!inside(extent, offset, 2)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(held_value(extent, offset, 2));
}

Field<std::uint32_t> be32_at(const Extent &extent, std::uint64_t offset) {
  if (!inside(extent, offset, 4)) {
    return std::nullopt;
  }
  return held_word(extent, offset);
}

Field<Be32Triple> be32_triple_at(const Extent &extent, std::uint64_t offset) {
  if (!inside(extent, offset, 12)) {
    return std::nullopt;
  }
  return Be32Triple{held_word(extent, offset), held_word(extent, offset + 4),
                    held_word(extent, offset + 8)};
}

Field<Fixed16> fixed16_at(const Extent &extent, std::uint64_t offset) {
  const Field<std::uint32_t> raw = be32_at(extent, offset);
  if (!raw) {
    return std::nullopt;
  }
  return Fixed16{static_cast<std::int32_t>(*raw)};
}

Field<std::string_view> text_at(const Extent &extent, std::uint64_t offset, std::size_t most) {
  if (offset < 4 || !inside(extent, offset, 1)) {
    return std::nullopt;
  }
  // Cut at the image's end too, should an extent claim more.
  const std::uint64_t end = extent.end < extent.image->size ? extent.end : extent.image->size;
  const std::uint64_t left = end - offset;
  const auto length = static_cast<std::size_t>(left < most ? left : most);
  const char *start = reinterpret_cast<const char *>(at(*extent.image, offset));
  const void *nul = std::memchr(start, 0, length);
  return std::string_view(start, nul ? static_cast<const char *>(nul) - start : length);
}
