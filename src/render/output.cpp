// The line writers that output.h declares only: signatures, "%02d", "%X", "%c" and "%e".
#include "render/output.h"

#include <bit>

char *put_signature(char *to, Field<std::uint32_t> sig) {
  if (!sig) {
    return put_literal(to, outside_text);
  }
  // Each byte as shown: printable ASCII as itself, every other byte a space.
  static constexpr std::array<char, 256> shown = [] {
    std::array<char, 256> as{};
    for (std::size_t c = 0; c < 256; ++c) {
      as[c] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
    }
    return as;
  }();
  // The four whole, then stored at once.
  const std::uint32_t bytes = *sig;
  const char text[4] = {shown[bytes >> 24], shown[bytes >> 16 & 0xFF], shown[bytes >> 8 & 0xFF],
                        shown[bytes & 0xFF]};
  return copy_bytes(to, text, sizeof text);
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
