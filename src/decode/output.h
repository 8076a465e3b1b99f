// The report's output: a large buffer in front of a C stream, handed on in whole blocks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

// Rendering appends here with a bounds check and a copy, which costs a fraction of a call
// into the C library for each of the many short pieces of a line.
struct Output {
  std::FILE *stream = nullptr;
  std::size_t used = 0;
  char buffer[1 << 16];
};

// Hands the buffered bytes to the stream. Write errors stay in the stream's error flag.
inline void flush_output(Output &out) {
  if (out.used != 0) {
    std::fwrite(out.buffer, 1, out.used, out.stream);
    out.used = 0;
  }
}

// Room for `n` more bytes (at most the buffer's size) at buffer + used, handing the buffered
// bytes on first when there is not. The caller writes them and adds n to `used`.
inline char *reserve(Output &out, std::size_t n) {
  if (n > sizeof out.buffer - out.used) {
    flush_output(out);
  }
  return out.buffer + out.used;
}

inline void put_text(Output &out, std::string_view text) {
  if (text.size() > sizeof out.buffer) { // a long tag text goes straight through, in order
    flush_output(out);
    std::fwrite(text.data(), 1, text.size(), out.stream);
    return;
  }
  std::memcpy(reserve(out, text.size()), text.data(), text.size());
  out.used += text.size();
}
