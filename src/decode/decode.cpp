// Big-endian readers over the loaded profile and the rendering of report values.
#include "decode/decode.h"

#include <cmath>
#include <cstring>

namespace {

// Only called after `inside` has accepted the whole read.
const std::uint8_t *at(const ProfileImage &image, std::uint64_t offset) {
  return image.bytes.get() + (offset - 4);
}

std::uint32_t load_be32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// Decimal digits, at least `min_digits` of them, written straight into the output buffer.
void put_digits(Output &out, std::uint32_t value, int min_digits) {
  int n = 1;
  for (std::uint32_t rest = value; rest >= 10; rest /= 10) {
    ++n;
  }
  n = n < min_digits ? min_digits : n;
  char *const end = reserve(out, static_cast<std::size_t>(n)) + n;
  for (char *p = end; p != end - n;) { // leading zeros come out of value 0
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.used += static_cast<std::size_t>(n);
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
  return load_be32(at(image, offset));
}

Field<double> fixed16_at(const ProfileImage &image, std::uint64_t offset) {
  const Field<std::uint32_t> raw = be32_at(image, offset);
  if (!raw) {
    return std::nullopt;
  }
  // Two's complement by arithmetic, so no conversion of an out-of-range value is needed.
  const std::int64_t bits = *raw;
  const std::int64_t value = bits < 0x80000000 ? bits : bits - 0x100000000;
  return static_cast<double>(value) / 65536.0;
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

void put_signature(Output &out, std::uint32_t sig) {
  char line[5];
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(sig >> (24 - 8 * i));
    line[i] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
  }
  line[4] = '\n';
  put_text(out, std::string_view(line, sizeof line));
}

void put_signature(Output &out, Field<std::uint32_t> sig) {
  if (!sig) {
    put_text(out, outside_text);
    put_text(out, "\n");
    return;
  }
  put_signature(out, *sig);
}

void put_decimal(Output &out, Field<std::uint32_t> value) {
  if (!value) {
    put_text(out, outside_text);
    return;
  }
  if (*value >= 0x80000000u) {
    put_text(out, "-");
    put_digits(out, 0u - *value, 1); // the magnitude, 2^32 - value
    return;
  }
  put_digits(out, *value, 1);
}

void put_decimal2(Output &out, Field<std::uint32_t> value) {
  if (!value) {
    put_text(out, outside_text);
    return;
  }
  put_digits(out, *value, 2);
}

void put_hex(Output &out, Field<std::uint32_t> value) {
  if (!value) {
    put_text(out, outside_text);
    return;
  }
  char digits[8];
  int n = 0;
  std::uint32_t rest = *value;
  do {
    digits[sizeof digits - 1 - n++] = "0123456789ABCDEF"[rest & 0xF];
    rest >>= 4;
  } while (rest != 0);
  put_text(out, std::string_view(digits + sizeof digits - n, static_cast<std::size_t>(n)));
}

void put_char(Output &out, Field<std::uint8_t> value) {
  if (!value) {
    put_text(out, outside_text);
    return;
  }
  const char c = static_cast<char>(*value);
  put_text(out, std::string_view(&c, 1));
}

// Works on the value's fixed-point form m / 65536 (m a whole number, as for every value that
// fixed16_at gives), so the decimal digits come out exact and a tie can round away from zero.
void put_number_e(Output &out, double x) {
  if (x < 0) {
    put_text(out, "-");
  }
  const double scaled = std::fabs(x) * 65536.0;
  // Guards the conversion below; no fixed-point value comes near this bound.
  const std::uint64_t m =
      scaled < 4294967296.0 ? static_cast<std::uint64_t>(scaled + 0.5) : 4294967295u;
  if (m == 0) {
    put_text(out, "0.000000e+000");
    return;
  }
  // Find the exponent e with 10^e <= m / 65536 < 10^(e+1), so that n = m * 10^(6-e) holds
  // the seven leading digits times 65536. The first n that reaches 10^6 * 65536 is below
  // 10^7 * 65536, so n never overflows.
  constexpr std::uint64_t low = 1000000ull * 65536;
  int e = 4;
  std::uint64_t n = m * 100;
  while (n < low) {
    n *= 10;
    --e;
  }
  std::uint64_t digits = (n + 32768) / 65536; // a remainder of one half rounds up
  if (digits == 10000000) {                   // 9.9999995 became 10.000000
    digits = 1000000;
    ++e;
  }
  char text[13];
  text[0] = static_cast<char>('0' + digits / 1000000);
  text[1] = '.';
  for (int i = 7; i >= 2; --i) {
    text[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  text[8] = 'e';
  text[9] = e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  text[10] = '0';
  text[11] = static_cast<char>('0' + magnitude / 10);
  text[12] = static_cast<char>('0' + magnitude % 10);
  put_text(out, std::string_view(text, sizeof text));
}

void put_number_e(Output &out, Field<double> x) {
  if (!x) {
    put_text(out, outside_text);
    return;
  }
  put_number_e(out, *x);
}
