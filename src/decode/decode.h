// Big-endian readers over the loaded profile and the rendering of report values.
#pragma once

#include "decode/output.h"
#include "decode/profile_image.h"

#include <cstdint>
#include <optional>
#include <string_view>

// A value read from the profile, or nothing where any of its bytes lies outside the image.
template <typename T> using Field = std::optional<T>;

// A byte or 16-bit field as the 32-bit value that "%d" prints.
template <typename T> Field<std::uint32_t> widen(Field<T> value) {
  if (!value) {
    return std::nullopt;
  }
  return std::uint32_t{*value};
}

// The big-endian value of four bytes, most significant first, as every 32-bit field of a
// profile is stored (the declared size included).
std::uint32_t be32_value(const std::uint8_t *bytes);

// Readers by file offset. Each checks its bytes with `inside` and reads nothing otherwise.
Field<std::uint8_t> byte_at(const ProfileImage &image, std::uint64_t offset);
Field<std::uint16_t> be16_at(const ProfileImage &image, std::uint64_t offset);
Field<std::uint32_t> be32_at(const ProfileImage &image, std::uint64_t offset);
// A big-endian two's-complement s15Fixed16Number, divided by 65536.
Field<double> fixed16_at(const ProfileImage &image, std::uint64_t offset);
// The bytes from `offset` up to the first NUL, or up to the image's end when no NUL comes
// first; nothing when `offset` itself lies outside.
Field<std::string_view> text_at(const ProfileImage &image, std::uint64_t offset);

// Written in place of a field whose bytes lie outside the image.
inline constexpr std::string_view outside_text = "(outside the profile)";

// Rendering. Every function writes to `out` and nothing else; put_text is in output.h.
// Four characters, printable ASCII kept and every other byte a space, then a line feed.
void put_signature(Output &out, std::uint32_t sig);
void put_signature(Output &out, Field<std::uint32_t> sig);
// "%d" of a 32-bit field: 2^31 and more print as negative numbers.
void put_decimal(Output &out, Field<std::uint32_t> value);
// "%02d": decimal, zero-padded to two digits.
void put_decimal2(Output &out, Field<std::uint32_t> value);
// "%X": upper-case hexadecimal without leading zeros.
void put_hex(Output &out, Field<std::uint32_t> value);
// "%c": the byte itself, whatever its value; on a terminal a control byte is '?'.
void put_char(Output &out, Field<std::uint8_t> value);
// A tag text byte for byte. On a terminal, where they could set the title, clear the screen
// or move the cursor to forge lines, the control bytes 00-1F and 7F and the UTF-8 encoded C1
// controls (C2 80 to C2 9F) are each written as one '?'; files and pipes get every byte.
void put_tag_text(Output &out, std::string_view text);
// "%e" in the report's form: d.dddddde+ddd, ties rounded away from zero.
void put_number_e(Output &out, double x);
void put_number_e(Output &out, Field<double> x);
