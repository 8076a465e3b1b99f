// What differs between the platforms the tool runs on; nothing else knows about them.
#include "driver/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

std::FILE *open_profile(const char *path) {
  std::FILE *stream = std::fopen(path, "rb");
#ifndef _WIN32
  struct stat info {};
  if (stream && (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
#endif
  return stream;
}

void prepare_output(std::FILE *out) {
#ifdef _WIN32
  // Line feeds stay line feeds, so the report's bytes are the same everywhere.
  _setmode(_fileno(out), _O_BINARY);
#else
  (void)out;
#endif
}
