// Big-endian readers over the loaded profile and the rendering of report values.
#pragma once

#include "decode/output.h"
#include "decode/profile_image.h"

#include <array>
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
std::uint32_t be32_value(const std::uint8_t *bytes);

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

// Written in place of a field whose bytes lie outside the image.
inline constexpr std::string_view outside_text = "(outside the profile)";

// Rendering into lines reserved by begin_lines: each writer puts its text at `to`, unchecked
// (the line's room holds the widest line), and returns where it stopped. A field that lies
// outside is written as outside_text.
inline char *put_literal(char *to, std::string_view text) {
  return copy_bytes(to, text.data(), text.size());
}
// Four characters, printable ASCII kept and every other byte a space, then a line feed.
char *put_signature(char *to, Field<std::uint32_t> sig);
// Two decimal digits of a value below 100.
inline void put_pair(char *to, std::uint32_t value) {
  static constexpr std::array<char, 200> pairs = [] {
    std::array<char, 200> text{};
    for (std::size_t i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return text;
  }();
  copy_bytes(to, &pairs[std::size_t{2} * value], 2);
}
// The decimal digits of a value of 100 or more.
char *put_long_digits(char *to, std::uint32_t value);
// Decimal digits without leading zeros. Inline, writing the one- and two-digit values of most
// sizes and counts itself: a call would cost more than they do.
inline char *put_digits(char *to, std::uint32_t value) {
  if (value < 10) {
    *to = static_cast<char>('0' + value);
    return to + 1;
  }
  if (value < 100) {
    put_pair(to, value);
    return to + 2;
  }
  return put_long_digits(to, value);
}
// "%d" of a 32-bit field: 2^31 and more print as negative numbers.
inline char *put_decimal(char *to, Field<std::uint32_t> value) {
  if (!value) {
    return put_literal(to, outside_text);
  }
  if (*value < 0x80000000u) {
    return put_digits(to, *value);
  }
  *to = '-';
  return put_digits(to + 1, 0u - *value); // the magnitude, 2^32 - value
}
// "%02d": decimal, zero-padded to two digits.
char *put_decimal2(char *to, Field<std::uint32_t> value);
// "%X": upper-case hexadecimal without leading zeros.
char *put_hex(char *to, Field<std::uint32_t> value);
// "%c": the byte itself, whatever its value; on a terminal a control byte is '?'.
char *put_char(char *to, Field<std::uint8_t> value, bool terminal);
// "%e" in the report's form: d.dddddde+ddd, exact, ties rounded away from zero.
char *put_number_e(char *to, Fixed16 x);
// The field checked inline, so that only the value crosses the call.
inline char *put_number_e(char *to, Field<Fixed16> x) {
  return x ? put_number_e(to, *x) : put_literal(to, outside_text);
}

// A tag text byte for byte, of any length, on its own path beside the lines. On a terminal,
// where they could set the title, clear the screen or move the cursor to forge lines, the
// control bytes 00-1F and 7F and the UTF-8 encoded C1 controls (C2 80 to C2 9F) are each
// written as one '?'; files and pipes get every byte.
void put_tag_text(Output &out, std::string_view text);
