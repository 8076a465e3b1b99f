// Runs a writer on a scratch stream and returns what it wrote.
#pragma once

#include "decode/output.h"

#include <cstdio>
#include <memory>
#include <string>

template <typename Writer> std::string capture(Writer write) {
  std::FILE *stream = std::tmpfile();
  if (!stream) {
    return "(no scratch file)";
  }
  const auto out = std::make_unique<Output>();
  out->stream = stream;
  write(*out);
  flush_output(*out);
  std::string text;
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(stream);
  return text;
}
