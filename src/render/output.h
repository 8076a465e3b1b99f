// The report's output and every writer of its text, over values the decode readers give. Two
// kinds: the writers into an Output (write_...), and the line writers (put_...), which fill
// lines reserved by begin_lines at a cursor and return where they stopped. A line's feed is
// written by the writers named ..._line, and only by them.
#pragma once

#include "decode/decode.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// Rendering appends here, a few lines at a time, which costs a fraction of a call into the C
// library for each of the many short pieces of a line.
struct Output {
  std::FILE *stream = nullptr;
  // The stream is a terminal: tag texts then show control bytes as '?' (see
  // put_tag_text_line).
  bool terminal = false;
  // A write has failed: nothing more is written, and the report stops at its next entry.
  bool failed = false;
  std::size_t used = 0;
  char buffer[1 << 16];
};

// Room for any one report line but a tag text: its label, the widest values it can hold and
// its line feed. The widest is the date line with all six fields "(outside the profile)":
// 157 bytes.
inline constexpr std::size_t line_room = 160;

// Written in place of a field whose bytes lie outside the image.
inline constexpr std::string_view outside_text = "(outside the profile)";

// Every copy into the output is into room that reserve or begin_lines has already proved
// large enough. The builtin does not go through a fortified build's __memcpy_chk, so the
// copies cost the same whether or not the compiler can see the buffer's size.
inline char *copy_bytes(char *to, const void *from, std::size_t n) {
  __builtin_memcpy(to, from, n);
  return to + n;
}

// Hands the buffered bytes to the stream. The first short write marks the output failed;
// after that the bytes are dropped, since a full disk or a closed pipe will not take them.
inline void flush_output(Output &out) {
  if (out.used != 0 && !out.failed) {
    out.failed = std::fwrite(out.buffer, 1, out.used, out.stream) != out.used;
  }
  out.used = 0;
}

// Room for `n` more bytes (at most the buffer's size) at buffer + used, handing the buffered
// bytes on first when there is not.
inline char *reserve(Output &out, std::size_t n) {
  if (n > sizeof out.buffer - out.used) {
    flush_output(out);
  }
  return out.buffer + out.used;
}

// Room reserved for a few lines at once (an entry's, the header's): the line writers fill it
// from `start` without further checks, and end_lines takes what they wrote into the output.
struct Lines {
  char *start; // where the first line goes
  char *end;   // the end of the room
};

inline Lines begin_lines(Output &out, std::size_t count) {
  char *const start = reserve(out, count * line_room);
  return {start, start + count * line_room};
}

// `to` is where the writers stopped.
inline void end_lines(Output &out, [[maybe_unused]] Lines lines, const char *to) {
  assert(lines.start == out.buffer + out.used && to >= lines.start && to <= lines.end);
  out.used = static_cast<std::size_t>(to - out.buffer);
}

// Text of any length, in order with the lines around it.
inline void write_text(Output &out, std::string_view text) {
  if (text.size() > sizeof out.buffer) { // a long tag text goes straight through
    flush_output(out);
    if (!out.failed) {
      out.failed = std::fwrite(text.data(), 1, text.size(), out.stream) != text.size();
    }
    return;
  }
  copy_bytes(reserve(out, text.size()), text.data(), text.size());
  out.used += text.size();
}

// The line writers: each puts its text at `to`, unchecked (the line's room holds the widest
// line), and returns where it stopped. A field that lies outside is written as outside_text.
// Those for a value write it alone; the ..._line ones a whole line, its feed included.

inline char *put_literal(char *to, std::string_view text) {
  return copy_bytes(to, text.data(), text.size());
}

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

// Decimal digits without leading zeros: up to four directly, as most sizes and counts are,
// longer values two digits at a time from the last.
inline char *put_digits(char *to, std::uint32_t value) {
  if (value < 10) {
    *to = static_cast<char>('0' + value);
    return to + 1;
  }
  if (value < 100) {
    put_pair(to, value);
    return to + 2;
  }
  if (value < 1000) {
    *to = static_cast<char>('0' + value / 100);
    put_pair(to + 1, value % 100);
    return to + 3;
  }
  if (value < 10000) [[likely]] {
    put_pair(to, value / 100);
    put_pair(to + 2, value % 100);
    return to + 4;
  }
  std::size_t digits = 5;
  for (std::uint64_t bound = 100000; value >= bound; bound *= 10) {
    ++digits;
  }
  char *const end = to + digits;
  char *p = end;
  for (; value >= 100; value /= 100) {
    p -= 2;
    put_pair(p, value % 100);
  }
  if (value >= 10) {
    put_pair(p - 2, value);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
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
// A byte that drives a terminal rather than showing on it: C0 controls and DEL. (The C1
// controls come as UTF-8 pairs, which put_tag_text_line looks for itself.)
inline bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}
// "%c": the byte itself, whatever its value; on a terminal a control byte is '?'.
char *put_char(char *to, Field<std::uint8_t> value, bool terminal);
// "%e" in the report's form: d.dddddde+ddd, exact, ties rounded away from zero.
char *put_number_e(char *to, Fixed16 x);
inline char *put_number_e(char *to, Field<Fixed16> x) {
  return x ? put_number_e(to, *x) : put_literal(to, outside_text);
}
// Four characters, printable ASCII kept and every other byte a space.
char *put_signature(char *to, Field<std::uint32_t> sig);

// "label%d\n".
inline char *put_line(char *to, std::string_view label, Field<std::uint32_t> value) {
  to = put_decimal(put_literal(to, label), value);
  *to = '\n';
  return to + 1;
}

// The label, then the signature's four characters and the line feed.
inline char *put_signature_line(char *to, std::string_view label, Field<std::uint32_t> sig) {
  to = put_signature(put_literal(to, label), sig);
  *to = '\n';
  return to + 1;
}

// "X = %e, Y = %e, Z = %e\n": an XYZNumber's three s15Fixed16Numbers.
inline char *put_xyz_line(char *to, Field<Fixed16> x, Field<Fixed16> y, Field<Fixed16> z) {
  to = put_literal(to, "X = ");
  to = put_number_e(to, x);
  to = put_literal(to, ", Y = ");
  to = put_number_e(to, y);
  to = put_literal(to, ", Z = ");
  to = put_number_e(to, z);
  *to = '\n';
  return to + 1;
}

// The longest tag text copied into the lines around it: a caller's room holds that much and
// one line more (the text's line feed and what follows it) where the text starts.
inline constexpr std::size_t short_text = 6 * line_room;

// A tag text byte for byte, of any length, then its line feed. A short one is copied like any
// value. A long one, or any shown on a terminal, goes to the output on its own: the room so
// far is taken in first, and `lines` is then new room for one line (its line feed and what
// follows). On a terminal, where they could set the title, clear the screen or move the
// cursor to forge lines, the control bytes 00-1F and 7F and the UTF-8 encoded C1 controls
// (C2 80 to C2 9F) are each written as one '?'; files and pipes get every byte.
inline char *put_tag_text_line(Output &out, Lines &lines, char *to, Field<std::string_view> text) {
  if (!text) {
    to = put_literal(to, outside_text);
  } else if (text->size() <= short_text && !out.terminal) {
    assert(to + text->size() + line_room <= lines.end);
    to = put_literal(to, *text);
  } else [[unlikely]] {
    end_lines(out, lines, to);
    // On a terminal the runs between the bytes to mark go out whole; elsewhere the whole
    // text is one run.
    std::size_t run = 0;
    for (std::size_t i = 0; out.terminal && i < text->size(); ++i) {
      const auto c = static_cast<unsigned char>((*text)[i]);
      const bool c1 = c == 0xC2 && i + 1 < text->size() &&
                      static_cast<unsigned char>((*text)[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>((*text)[i + 1]) <= 0x9F;
      if (is_control(c) || c1) {
        write_text(out, std::string_view(text->data() + run, i - run));
        write_text(out, "?"); // one mark for a C1 pair too
        i += c1 ? 1 : 0;
        run = i + 1;
      }
    }
    write_text(out, std::string_view(text->data() + run, text->size() - run));
    lines = begin_lines(out, 1);
    to = lines.start;
  }
  *to = '\n';
  return to + 1;
}

// One line on its own: "label%d\n".
inline void write_line(Output &out, std::string_view label, Field<std::uint32_t> value) {
  const Lines lines = begin_lines(out, 1);
  end_lines(out, lines, put_line(lines.start, label, value));
}
