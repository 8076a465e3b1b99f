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
