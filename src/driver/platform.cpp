// What differs between the platforms the tool runs on; nothing else knows about them.
#include "driver/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdlib>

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

bool is_terminal(std::FILE *stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::uint8_t *allocate_image(std::size_t size) {
#ifdef __linux__
  // Large images go on transparent huge pages where the system offers them: filling one then
  // costs a page fault per 2 MiB instead of per 4 KiB, most of the time of loading it. Pages
  // the read never reaches are never touched, as before.
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  if (size >= huge_page) {
    void *memory = nullptr;
    if (posix_memalign(&memory, huge_page, size) != 0) {
      return nullptr;
    }
    (void)madvise(memory, size / huge_page * huge_page, MADV_HUGEPAGE); // advice only
    return static_cast<std::uint8_t *>(memory);
  }
#endif
  return static_cast<std::uint8_t *>(std::malloc(size));
}
