// The JSON writer (json_writer.h): where commas go, and the number and string encoders.
#include "record/json_writer.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- Numbers

// A finite, positive double as its shortest significant digits: value = 0.DIGITS x 10^point.
struct Decimal {
  char digits[24];
  int count = 0;
  int point = 0;
};

Decimal shortest_decimal(double value) {
  char text[48];
#if defined(__cpp_lib_to_chars) && !defined(VELUNOR_JSON_PRINTF_DIGITS)
  const char *const end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
#else
  const char *end = text;
  // No shortest form in this C++ library (Emscripten's; the tests force this way too, to
  // see that it writes the same): the fewest significant digits that read back as the same
  // double. A decimal of at most 15 digits reads back as itself from a normal double
  // (DBL_DIG), so where a form that short exists, 15 digits with their trailing zeros dropped
  // are it; a subnormal one holds fewer digits, and is tried from one up.
  for (int digits = value < DBL_MIN ? 1 : 15; digits <= 17; ++digits) {
    const int n = std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    end = text + (n > 0 && n < static_cast<int>(sizeof text) ? n : 0);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
#endif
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

void append_zeros(std::string &out, int count) {
  if (count > 0) {
    out.append(static_cast<std::size_t>(count), '0');
  }
}

// ---- Strings

// The length of the well-formed UTF-8 sequence that `bytes` starts with (1 to 4), or minus
// the length of its longest start that could begin one (each such part becomes one U+FFFD,
// as the Unicode standard recommends).
int utf8_length(const unsigned char *bytes, std::size_t available) {
  const unsigned lead = bytes[0];
  if (lead < 0x80) {
    return 1;
  }
  int follow = 0;
  // The second byte's range, narrower after some leads.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k <= follow; ++k) {
    if (static_cast<std::size_t>(k) >= available || bytes[k] < low || bytes[k] > high) {
      return -k;
    }
    low = 0x80;
    high = 0xBF;
  }
  return follow + 1;
}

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
      const int length = utf8_length(bytes + at, size - at);
      if (length < 0) {
        out += "\xEF\xBF\xBD";
        at += static_cast<std::size_t>(-length);
      } else {
        // C1 controls, and the line and paragraph separators, which JavaScript's string
        // literals did not allow.
        const bool c1 = byte == 0xC2 && bytes[at + 1] < 0xA0;
        const bool separator = byte == 0xE2 && bytes[at + 1] == 0x80 &&
                               (bytes[at + 2] == 0xA8 || bytes[at + 2] == 0xA9);
        if (c1) {
          append_escape(out, bytes[at + 1]);
        } else if (separator) {
          append_escape(out, 0x2000u + bytes[at + 2] - 0x80u);
        } else {
          out.append(text.data() + at, static_cast<std::size_t>(length));
        }
        at += static_cast<std::size_t>(length);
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
    if (!w.empty.back()) {
      w.out += ',';
    }
    w.empty.back() = false;
  }
}

} // namespace

void json_object_begin(JsonWriter &w) {
  separate(w);
  w.out += '{';
  w.empty.push_back(true);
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
  w.empty.push_back(true);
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

void json_raw(JsonWriter &w, std::string_view json) {
  if (!json.empty()) {
    separate(w);
    w.out += json;
  }
}
