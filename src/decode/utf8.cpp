// UTF-8 read one character at a time.
#include "decode/utf8.h"

Utf8Char utf8_char(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    return {1, lead, 0};
  }
  // The lead fixes how many bytes follow and the first one's range: no overlong forms, no
  // surrogates, nothing above U+10FFFF. The others are 0x80-0xBF.
  std::size_t follow = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0Fu;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07u;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {0, 0, 1};
  }
  for (std::size_t k = 1; k <= follow; ++k) {
    if (k >= text.size() || byte(k) < low || byte(k) > high) {
      return {0, 0, k};
    }
    code = code << 6 | (byte(k) & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {follow + 1, code, 0};
}

bool is_bidi_control(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}
