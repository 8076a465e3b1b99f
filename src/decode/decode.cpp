// Big-endian readers over the loaded profile and the rendering of report values.
#include "decode/decode.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Only called after `inside` has accepted the whole read.
const std::uint8_t *at(const ProfileImage &image, std::uint64_t offset) {
  return image.bytes.get() + (offset - 4);
}

// A byte that drives a terminal rather than showing on it: C0 controls and DEL. (The C1
// controls come as UTF-8 pairs, which put_tag_text looks for itself.)
bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The leading digits, then four more; its own function, so that three and four digits need
// no stack frame.
[[gnu::noinline]] char *put_five_digits_or_more(char *to, std::uint32_t value) {
  to = put_digits(to, value / 10000); // at most 429496: two levels deep at most
  put_pair(to, value / 100 % 100);
  put_pair(to + 2, value % 100);
  return to + 4;
}

} // namespace

// By magnitude: three and four digits directly.
char *put_long_digits(char *to, std::uint32_t value) {
  if (value < 1000) {
    *to = static_cast<char>('0' + value / 100);
    put_pair(to + 1, value % 100);
    return to + 3;
  }
  if (value < 10000) {
    put_pair(to, value / 100);
    put_pair(to + 2, value % 100);
    return to + 4;
  }
  return put_five_digits_or_more(to, value);
}

std::uint32_t be32_value(const std::uint8_t *bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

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

char *put_signature(char *to, Field<std::uint32_t> sig) {
  if (!sig) {
    to = put_literal(to, outside_text);
    *to = '\n';
    return to + 1;
  }
  // Each byte as shown: printable ASCII as itself, every other byte a space.
  static constexpr std::array<char, 256> shown = [] {
    std::array<char, 256> as{};
    for (std::size_t c = 0; c < 256; ++c) {
      as[c] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
    }
    return as;
  }();
  // Made whole before it is stored: stores into the line could otherwise alias the value.
  const std::uint32_t bytes = *sig;
  const char line[5] = {shown[bytes >> 24], shown[bytes >> 16 & 0xFF], shown[bytes >> 8 & 0xFF],
                        shown[bytes & 0xFF], '\n'};
  return copy_bytes(to, line, sizeof line);
}

char *put_decimal2(char *to, Field<std::uint32_t> value) {
  if (!value) {
    return put_literal(to, outside_text);
  }
  if (*value < 10) { // the leading zero
    *to++ = '0';
  }
  return put_digits(to, *value);
}

char *put_hex(char *to, Field<std::uint32_t> value) {
  if (!value) {
    return put_literal(to, outside_text);
  }
  const int n = (static_cast<int>(std::bit_width(*value | 1u)) + 3) / 4; // one digit for zero
  for (int i = n - 1; i >= 0; --i) {
    to[i] = "0123456789ABCDEF"[*value >> (4 * (n - 1 - i)) & 0xF];
  }
  return to + n;
}

char *put_char(char *to, Field<std::uint8_t> value, bool terminal) {
  if (!value) {
    return put_literal(to, outside_text);
  }
  *to = terminal && is_control(*value) ? '?' : static_cast<char>(*value);
  return to + 1;
}

void put_tag_text(Output &out, std::string_view text) {
  if (!out.terminal) {
    put_text(out, text);
    return;
  }
  // The runs between the bytes to mark go out whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (is_control(c) || c1) {
      put_text(out, std::string_view(text.data() + run, i - run));
      put_text(out, "?"); // one mark for a C1 pair too
      i += c1 ? 1 : 0;
      run = i + 1;
    }
  }
  put_text(out, std::string_view(text.data() + run, text.size() - run));
}

// Works on the raw value m = |x| * 65536, a whole number, so the decimal digits come out
// exact and a tie can round away from zero.
char *put_number_e(char *to, Fixed16 x) {
  if (x.raw < 0) {
    *to++ = '-';
  }
  const std::uint64_t m = x.raw < 0 ? 0u - static_cast<std::uint64_t>(std::int64_t{x.raw})
                                    : static_cast<std::uint64_t>(x.raw);
  if (m == 0) {
    return put_literal(to, "0.000000e+000");
  }
  // The exponent e = k - 5 is the largest with m >= 10^e * 65536: lowest[k] is that bound
  // rounded up. m's bit length narrows k to two neighbours, since 2^b spans less than a
  // decade. Then n = m * 10^(6 - e) holds the seven leading digits times 65536; it stays
  // below 10^7 * 65536, far from overflowing.
  static constexpr std::uint64_t lowest[] = {1,     7,      66,      656,      6554,
                                             65536, 655360, 6553600, 65536000, 655360000};
  static constexpr std::uint64_t scale[] = {100000000000, 10000000000, 1000000000, 100000000,
                                            10000000,     1000000,     100000,     10000,
                                            1000,         100};
  static constexpr std::array<std::uint8_t, 34> by_bits = [] {
    std::array<std::uint8_t, 34> k_of{};
    for (int bits = 1; bits < 34; ++bits) { // m in [2^(bits-1), 2^bits)
      std::uint8_t k = 0;
      while (k < 9 && lowest[k + 1] <= std::uint64_t{1} << (bits - 1)) {
        ++k;
      }
      k_of[static_cast<std::size_t>(bits)] = k;
    }
    return k_of;
  }();
  unsigned k = by_bits[static_cast<std::size_t>(std::bit_width(m))];
  if (k < 9 && m >= lowest[k + 1]) {
    ++k;
  }
  std::uint64_t digits = (m * scale[k] + 32768) / 65536; // a remainder of one half rounds up
  if (digits == 10000000) {                              // 9.9999995 became 10.000000
    digits = 1000000;
    ++k; // never past 9: the largest value, 32768, has no carry
  }
  // The exponent k - 5 as written, for k from 0 to 9.
  static constexpr char exponents[10][6] = {"e-005", "e-004", "e-003", "e-002", "e-001",
                                            "e+000", "e+001", "e+002", "e+003", "e+004"};
  const auto fraction = static_cast<std::uint32_t>(digits % 1000000);
  to[0] = static_cast<char>('0' + digits / 1000000);
  to[1] = '.';
  put_pair(to + 2, fraction / 10000);
  put_pair(to + 4, fraction / 100 % 100);
  put_pair(to + 6, fraction % 100);
  return copy_bytes(to + 8, exponents[k], 5);
}
