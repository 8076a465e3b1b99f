// The report's output: a large buffer in front of a C stream, handed on in whole blocks.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <string_view>

// Rendering appends here, a few lines at a time, which costs a fraction of a call into the C
// library for each of the many short pieces of a line.
struct Output {
  std::FILE *stream = nullptr;
  // The stream is a terminal: tag texts then show control bytes as '?' (see put_tag_text).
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

// Lines are reserved a few at a time (an entry's, the header's), filled by the writers
// without further checks (each returns where it stopped), and taken into the output by
// end_lines, which is told how many lines the room was for.
inline char *begin_lines(Output &out, std::size_t lines) {
  return reserve(out, lines * line_room);
}

inline void end_lines(Output &out, const char *end, std::size_t lines) {
  assert(end >= out.buffer + out.used && end <= out.buffer + out.used + lines * line_room);
  (void)lines;
  out.used = static_cast<std::size_t>(end - out.buffer);
}

// Text of any length, in order with the lines around it.
inline void put_text(Output &out, std::string_view text) {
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
