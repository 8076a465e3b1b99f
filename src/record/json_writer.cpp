// The JSON writer (json_writer.h): where commas go, and the number and string encoders.
#include "record/json_writer.h"

#include "decode/utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// ---- Numbers

// A finite, positive double as its shortest significant digits: value = 0.DIGITS x 10^point.
struct Decimal {
  char digits[24];
  int count = 0;
  int point = 0;
};

#if defined(__cpp_lib_to_chars) && !defined(VELUNOR_JSON_OWN_DIGITS)

Decimal shortest_decimal(double value) {
  char text[48];
  const char *const end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  // text is d[.ddd]e(+|-)dd.
  Decimal decimal;
  const char *at = text;
  for (; at < end && *at != 'e'; ++at) {
    if (*at >= '0' && *at <= '9' && decimal.count < static_cast<int>(sizeof decimal.digits)) {
      decimal.digits[decimal.count++] = *at;
    }
  }
  int exponent = 0;
  bool negative = false;
  for (; at < end; ++at) {
    if (*at == '-') {
      negative = true;
    } else if (*at >= '0' && *at <= '9') {
      exponent = exponent * 10 + (*at - '0');
    }
  }
  while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') {
    --decimal.count;
  }
  decimal.point = (negative ? -exponent : exponent) + 1;
  return decimal;
}

#else

// No shortest form in this C++ library (Emscripten's; the tests force this way too, to see
// that it writes the same): the digits worked out exactly, in integers, so that they are the
// same on every platform, whatever its printf and strtod do. The shortest decimal inside the
// interval of reals that read back as the value (its ends too when the significand is even,
// as reading rounds ties to even), the nearest such one, a tie to the even digit: as
// to_chars does.

// An unsigned integer of up to 40 32-bit words, least significant first: enough for the
// largest of the scaled values (the smallest subnormal times 10^324 is below 2^1140).
struct Big {
  std::uint32_t words[40] = {};
  int used = 0;
};

Big big_of(std::uint64_t value) {
  Big b;
  for (; value != 0; value >>= 32) {
    b.words[b.used++] = static_cast<std::uint32_t>(value);
  }
  return b;
}

void big_multiply(Big &b, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < b.used; ++i) {
    carry += std::uint64_t{b.words[i]} * factor;
    b.words[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  if (carry != 0 && b.used < 40) {
    b.words[b.used++] = static_cast<std::uint32_t>(carry);
  }
}

void big_shift(Big &b, int bits) {
  for (; bits >= 32 && b.used < 40; bits -= 32) {
    for (int i = b.used; i > 0; --i) {
      b.words[i] = b.words[i - 1];
    }
    b.words[0] = 0;
    ++b.used;
  }
  if (bits > 0) {
    std::uint32_t carry = 0;
    for (int i = 0; i < b.used; ++i) {
      const std::uint32_t word = b.words[i];
      b.words[i] = word << bits | carry;
      carry = word >> (32 - bits);
    }
    if (carry != 0 && b.used < 40) {
      b.words[b.used++] = carry;
    }
  }
}

void big_power_of_ten(Big &b, int exponent) {
  for (; exponent >= 9; exponent -= 9) {
    big_multiply(b, 1000000000u);
  }
  for (; exponent > 0; --exponent) {
    big_multiply(b, 10);
  }
}

int big_compare(const Big &a, const Big &b) {
  if (a.used != b.used) {
    return a.used < b.used ? -1 : 1;
  }
  for (int i = a.used - 1; i >= 0; --i) {
    if (a.words[i] != b.words[i]) {
      return a.words[i] < b.words[i] ? -1 : 1;
    }
  }
  return 0;
}

Big big_sum(const Big &a, const Big &b) {
  Big sum;
  std::uint64_t carry = 0;
  const int used = a.used > b.used ? a.used : b.used;
  for (int i = 0; i < used; ++i) {
    carry += std::uint64_t{a.words[i]} + b.words[i];
    sum.words[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  sum.used = used;
  if (carry != 0 && used < 40) {
    sum.words[sum.used++] = static_cast<std::uint32_t>(carry);
  }
  return sum;
}

// a -= b, for a >= b.
void big_subtract(Big &a, const Big &b) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < a.used; ++i) {
    const std::uint64_t taken = (i < b.used ? b.words[i] : 0u) + borrow;
    borrow = a.words[i] < taken ? 1 : 0;
    a.words[i] = static_cast<std::uint32_t>(a.words[i] - taken); // modulo 2^32
  }
  while (a.used > 0 && a.words[a.used - 1] == 0) {
    --a.used;
  }
}

Decimal shortest_decimal(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t f = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int e = (biased == 0 ? 1 : biased) - 1075;
  // value = r / s; the interval's ends are (r - low) / s and (r + high) / s. Below a power of
  // two the next double down is half as far as the next one up.
  const bool closer_below = fraction == 0 && biased > 1;
  const int scale = closer_below ? 2 : 1;
  Big r = big_of(f);
  Big s = big_of(1);
  Big high = big_of(1);
  if (e >= 0) {
    big_shift(r, e + scale);
    big_shift(high, e + scale - 1);
  } else {
    big_shift(r, scale);
    big_shift(high, scale - 1);
  }
  Big low = big_of(1);
  if (e >= 0) {
    big_shift(low, e);
  }
  big_shift(s, scale + (e >= 0 ? 0 : -e));
  const bool ends_read_back = (f & 1) == 0;
  // k, the first estimate of the decimal exponent from the binary one (low by at most one).
  int bit_length = 0;
  for (std::uint64_t rest = f; rest != 0; rest >>= 1) {
    ++bit_length;
  }
  int k = static_cast<int>(std::ceil((e + bit_length - 1) * 0.30102999566398114 - 1e-10));
  if (k >= 0) {
    big_power_of_ten(s, k);
  } else {
    big_power_of_ten(r, -k);
    big_power_of_ten(high, -k);
    big_power_of_ten(low, -k);
  }
  // Now the interval's top is to be below 10^k (or at it, where that end reads back).
  const int top = big_compare(big_sum(r, high), s);
  if (top > 0 || (top == 0 && ends_read_back)) {
    big_multiply(s, 10);
    ++k;
  }
  Decimal decimal;
  decimal.point = k;
  for (;;) {
    big_multiply(r, 10);
    big_multiply(high, 10);
    big_multiply(low, 10);
    int digit = 0;
    while (big_compare(r, s) >= 0) {
      big_subtract(r, s);
      ++digit;
    }
    const int below = big_compare(r, low);
    const int above = big_compare(big_sum(r, high), s);
    const bool stop_low = below < 0 || (below == 0 && ends_read_back);
    const bool stop_high = above > 0 || (above == 0 && ends_read_back);
    if (stop_low && stop_high) {
      Big twice = r;
      big_shift(twice, 1);
      const int half = big_compare(twice, s);
      if (half > 0 || (half == 0 && digit % 2 == 1)) {
        ++digit;
      }
    } else if (stop_high) {
      ++digit;
    }
    if (decimal.count < static_cast<int>(sizeof decimal.digits)) {
      decimal.digits[decimal.count++] = static_cast<char>('0' + digit);
    }
    if (stop_low || stop_high || decimal.count >= 17) {
      break;
    }
  }
  while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') {
    --decimal.count;
  }
  return decimal;
}

#endif

void append_zeros(std::string &out, int count) {
  if (count > 0) {
    out.append(static_cast<std::size_t>(count), '0');
  }
}

// ---- Strings

void append_escape(std::string &out, unsigned code) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {
      '\\', 'u', hex[code >> 12 & 15], hex[code >> 8 & 15], hex[code >> 4 & 15], hex[code & 15]};
  out.append(escape, sizeof escape);
}

} // namespace

void append_json_unsigned(std::string &out, std::uint64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

void append_json_number(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0'; // and -0 too, as JavaScript writes it
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
#if defined(__cpp_lib_to_chars) && !defined(VELUNOR_JSON_OWN_DIGITS)
  // Where JavaScript writes no exponent, the shortest digits in fixed form are its text: the
  // curves' points, most of the record's numbers, take this way. (Above 2^53 to_chars writes
  // an integer's every digit, not the shortest with zeros after them.)
  if (value >= 1e-6 && value < 9007199254740992.0) {
    char text[48];
    const char *const end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
    return;
  }
#endif
  const Decimal decimal = shortest_decimal(value);
  const std::string_view digits(decimal.digits, static_cast<std::size_t>(decimal.count));
  const int count = decimal.count;
  const int point = decimal.point;
  if (count <= point && point <= 21) {
    out += digits;
    append_zeros(out, point - count);
  } else if (0 < point && point <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-6 < point && point <= 0) {
    out += "0.";
    append_zeros(out, -point);
    out += digits;
  } else {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    const int exponent = point - 1;
    out += exponent < 0 ? "e-" : "e+";
    append_json_unsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
  }
}

void append_json_string(std::string &out, std::string_view text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t size = text.size();
  out += '"';
  std::size_t plain = 0; // where the bytes not yet appended start
  std::size_t at = 0;
  while (at < size) {
    const unsigned byte = bytes[at];
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      ++at; // the common case: copied in runs
      continue;
    }
    out.append(text.data() + plain, at - plain);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x80) {
      append_escape(out, byte); // C0 controls and DEL
      ++at;
    } else {
      const Utf8Char c = utf8_char(text.substr(at));
      if (c.length == 0) {
        out += "\xEF\xBF\xBD";
        at += c.ill_formed;
      } else {
        // C1 controls, and the line and paragraph separators, which JavaScript's string
        // literals did not allow; and the bidirectional controls, which reorder a
        // terminal's line.
        if ((c.code >= 0x80 && c.code <= 0x9F) || c.code == 0x2028 || c.code == 0x2029 ||
            is_bidi_control(c.code)) {
          append_escape(out, static_cast<unsigned>(c.code));
        } else {
          out.append(text.data() + at, c.length);
        }
        at += c.length;
      }
    }
    plain = at;
  }
  out.append(text.data() + plain, size - plain);
  out += '"';
}

namespace {

// Before a key, or a value not after a key: a comma unless it is the first inside its object
// or array.
void separate(JsonWriter &w) {
  if (w.after_key) {
    w.after_key = false;
    return;
  }
  if (!w.empty.empty()) {
    if (w.empty.back() == 0) {
      w.out += ',';
    }
    w.empty.back() = 0;
  }
}

} // namespace

void json_object_begin(JsonWriter &w) {
  separate(w);
  w.out += '{';
  w.empty.push_back(1);
}

void json_object_end(JsonWriter &w) {
  w.out += '}';
  if (!w.empty.empty()) {
    w.empty.pop_back();
  }
}

void json_array_begin(JsonWriter &w) {
  separate(w);
  w.out += '[';
  w.empty.push_back(1);
}

void json_array_end(JsonWriter &w) {
  w.out += ']';
  if (!w.empty.empty()) {
    w.empty.pop_back();
  }
}

void json_key(JsonWriter &w, std::string_view key) {
  separate(w);
  append_json_string(w.out, key);
  w.out += ':';
  w.after_key = true;
}

void json_value(JsonWriter &w, std::string_view text) {
  separate(w);
  append_json_string(w.out, text);
}

void json_value(JsonWriter &w, const char *text) {
  json_value(w, std::string_view(text));
}

void json_value(JsonWriter &w, double value) {
  separate(w);
  append_json_number(w.out, value);
}

void json_value(JsonWriter &w, bool value) {
  separate(w);
  w.out += value ? "true" : "false";
}

void json_unsigned(JsonWriter &w, std::uint64_t value) {
  separate(w);
  append_json_unsigned(w.out, value);
}

void json_null(JsonWriter &w) {
  separate(w);
  w.out += "null";
}

void json_number_or_null(JsonWriter &w, const std::optional<double> &value) {
  if (value) {
    json_value(w, *value);
  } else {
    json_null(w);
  }
}

void json_raw(JsonWriter &w, std::string_view json) {
  if (!json.empty()) {
    separate(w);
    w.out += json;
  }
}
