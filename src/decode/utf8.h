// UTF-8 read one character at a time, as Unicode defines its well-formed sequences, for every
// text the tools pass on from a profile or a file name.
#pragma once

#include <cstddef>
#include <string_view>

// The character `text` starts with: its length in bytes (1 to 4) and code point; where the
// bytes start none, `length` is 0 and `ill_formed` the length of the maximal ill-formed part
// (1 to 3: the bytes before the first that cannot continue it), which Unicode recommends
// replacing by one U+FFFD. `text` must not be empty.
struct Utf8Char {
  std::size_t length = 0;
  char32_t code = 0;
  std::size_t ill_formed = 0;
};
Utf8Char utf8_char(std::string_view text);

// Unicode's Bidi_Control characters (U+061C, U+200E-U+200F, U+202A-U+202E, U+2066-U+2069):
// each can reorder what a terminal shows after it.
bool is_bidi_control(char32_t code);
