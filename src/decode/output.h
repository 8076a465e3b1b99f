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
  // The stream is a terminal: tag texts then show control bytes as '?' (see put_tag_text).
  bool terminal = false;
  // A write has failed: nothing more is written, and the report stops at its next entry.
  bool failed = false;
  std::size_t used = 0;
  char buffer[1 << 16];
};

// Hands the buffered bytes to the stream. The first short write marks the output failed;
// after that the bytes are dropped, since a full disk or a closed pipe will not take them.
inline void flush_output(Output &out) {
  if (out.used != 0 && !out.failed) {
    out.failed = std::fwrite(out.buffer, 1, out.used, out.stream) != out.used;
  }
  out.used = 0;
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
    if (!out.failed) {
      out.failed = std::fwrite(text.data(), 1, text.size(), out.stream) != text.size();
    }
    return;
  }
  std::memcpy(reserve(out, text.size()), text.data(), text.size());
  out.used += text.size();
}
