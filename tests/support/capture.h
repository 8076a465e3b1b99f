// Runs a writer on a scratch stream, or a line writer on a line of its own, and returns what
// it wrote.
#pragma once

#include "driver/driver.h"

#include <cstdio>
#include <string>

template <typename Writer> std::string capture(Writer write) {
  std::FILE *stream = std::tmpfile();
  if (!stream) {
    return "(no scratch file)";
  }
  const OutputPtr out = new_output(stream);
  if (!out) {
    std::fclose(stream);
    return "(no memory for the output)";
  }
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

template <typename LineWriter> std::string rendered(LineWriter write) {
  char line[line_room];
  const char *end = write(line);
  return std::string(static_cast<const char *>(line), end);
}
