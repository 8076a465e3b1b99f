// Big-endian readers over the loaded profile: every field the report shows is read here.
#pragma once

#include "decode/profile_image.h"

#include <cstdint>
#include <optional>
#include <string_view>

// A value read from the profile, or nothing where any of its bytes lies outside the image.
template <typename T> using Field = std::optional<T>;

// An s15Fixed16Number: the value raw / 65536, held exactly as its raw signed integer, so that
// it is always a whole number of 1/65536 steps.
struct Fixed16 {
  std::int32_t raw = 0;
};

// A byte or 16-bit field as the 32-bit value that "%d" prints.
template <typename T> Field<std::uint32_t> widen(Field<T> value) {
  if (!value) {
    return std::nullopt;
  }
  return std::uint32_t{*value};
}

// The big-endian value of four bytes, most significant first, as every 32-bit field of a
// profile is stored (the declared size included).
inline std::uint32_t be32_value(const std::uint8_t *bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// Readers by file offset. Each checks its bytes with `inside` and reads nothing otherwise.
Field<std::uint8_t> byte_at(const ProfileImage &image, std::uint64_t offset);
Field<std::uint16_t> be16_at(const ProfileImage &image, std::uint64_t offset);
Field<std::uint32_t> be32_at(const ProfileImage &image, std::uint64_t offset);
// Three 32-bit fields in a row, read only when all twelve bytes are inside.
struct Be32Triple {
  std::uint32_t first, second, third;
};
Field<Be32Triple> be32_triple_at(const ProfileImage &image, std::uint64_t offset);
// A big-endian two's-complement s15Fixed16Number (its value is raw / 65536).
Field<Fixed16> fixed16_at(const ProfileImage &image, std::uint64_t offset);
// The bytes from `offset` up to the first NUL, or up to the image's end when no NUL comes
// first; nothing when `offset` itself lies outside.
Field<std::string_view> text_at(const ProfileImage &image, std::uint64_t offset);
