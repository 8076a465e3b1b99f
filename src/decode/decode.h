// Big-endian readers over the loaded profile: every field the report shows is read here.
#pragma once

#include "decode/profile_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A stretch of the profile that reads may use: file offsets below `end`. Offsets 4 and up come
// from the image; 0-3 from the declared size, which the driver read and the image does not
// hold, so that data placed at offset 0 reads as the file holds it. One tag's data is the
// stretch from its offset to offset + size, cut at the profile's end (`part_of`).
struct Extent {
  const ProfileImage *image = nullptr;
  std::uint32_t size_word = 0; // the declared size, file offsets 0-3
  std::uint64_t end = 0;       // at most image->size; 0 when even the size word is not held
};

// Whether `width` bytes at `offset` lie before the extent's end (and so are held).
bool inside(const Extent &extent, std::uint64_t offset, std::uint64_t width);
// The part of `extent` from `offset` to `offset + size`; reads keep their file offsets.
Extent part_of(const Extent &extent, std::uint64_t offset, std::uint64_t size);

Field<std::uint8_t> byte_at(const Extent &extent, std::uint64_t offset);
Field<std::uint16_t> be16_at(const Extent &extent, std::uint64_t offset);
Field<std::uint32_t> be32_at(const Extent &extent, std::uint64_t offset);
Field<Be32Triple> be32_triple_at(const Extent &extent, std::uint64_t offset);
Field<Fixed16> fixed16_at(const Extent &extent, std::uint64_t offset);
// `width` bytes from `offset` as the image holds them, for arrays read in bulk; nothing where
// any lies outside the extent or below offset 4 (the size word is not in the image).
Field<std::span<const std::uint8_t>> bytes_at(const Extent &extent, std::uint64_t offset,
                                              std::uint64_t width);
// At most `most` bytes from `offset`, up to the first NUL or the extent's end; nothing when
// `offset` lies outside or below 4 (no text starts in the size word).
Field<std::string_view> text_at(const Extent &extent, std::uint64_t offset, std::size_t most);
