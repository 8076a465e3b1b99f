// What differs between the platforms the tool runs on; nothing else knows about them.
#include "driver/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdlib>

char **utf8_arguments(int &argc, char **argv) {
#ifdef _WIN32
  // The wide command line holds every name; each argument becomes UTF-8, all in one block.
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) {
    return argv;
  }
  std::size_t bytes = (static_cast<std::size_t>(count) + 1) * sizeof(char *);
  for (int i = 0; i < count; ++i) {
    bytes += static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr));
  }
  char **utf8 = static_cast<char **>(std::malloc(bytes));
  if (!utf8) {
    LocalFree(wide);
    return argv;
  }
  char *text = reinterpret_cast<char *>(utf8 + count + 1);
  char *const end = reinterpret_cast<char *>(utf8) + bytes;
  for (int i = 0; i < count; ++i) {
    utf8[i] = text;
    text += WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, static_cast<int>(end - text),
                                nullptr, nullptr);
  }
  utf8[count] = nullptr;
  LocalFree(wide);
  argc = count;
  return utf8;
#else
  (void)argc;
  return argv;
#endif
}

namespace {

#ifdef _WIN32
// UTF-8 to UTF-16 for _wfopen: fopen would take the name in the ANSI code page.
std::FILE *open_wide(const char *path, const wchar_t *mode) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) {
    return nullptr;
  }
  auto *wide =
      static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(length)));
  if (!wide) {
    return nullptr;
  }
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, length);
  std::FILE *stream = _wfopen(wide, mode);
  std::free(wide);
  return stream;
}
#endif

} // namespace

std::FILE *create_file(const char *path) {
#ifdef _WIN32
  return open_wide(path, L"wb");
#else
  return std::fopen(path, "wb");
#endif
}

bool same_file(const char *a, const char *b) {
#ifdef _WIN32
  // Windows' stat has no inode: the volume and the file index of open handles say it.
  std::FILE *first = open_wide(a, L"rb");
  std::FILE *second = first ? open_wide(b, L"rb") : nullptr;
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  const bool same =
      second &&
      GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(first))), &x) &&
      GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(second))), &y) &&
      x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
      x.nFileIndexLow == y.nFileIndexLow;
  if (second) {
    std::fclose(second);
  }
  if (first) {
    std::fclose(first);
  }
  return same;
#else
  struct stat x {};
  struct stat y {};
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

std::FILE *open_profile(const char *path) {
#ifdef _WIN32
  std::FILE *stream = open_wide(path, L"rb");
#else
  std::FILE *stream = std::fopen(path, "rb");
  struct stat info {};
  if (stream && (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode))) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    std::fclose(stream);
    errno = error;
    return nullptr;
  }
#endif
  return stream;
}

void prepare_input(std::FILE *in) {
#ifdef _WIN32
  _setmode(_fileno(in), _O_BINARY);
#else
  (void)in;
#endif
}

void prepare_output(std::FILE *out) {
  // The report hands over whole blocks of its own buffer, which a second buffer in stdio
  // would only split into two writes, copying a part.
  std::setvbuf(out, nullptr, _IONBF, 0);
#ifdef _WIN32
  // Line feeds stay line feeds, so the report's bytes are the same everywhere.
  _setmode(_fileno(out), _O_BINARY);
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

std::optional<std::uint64_t> bytes_after(std::FILE *in) {
#ifdef _WIN32
  struct _stat64 info {};
  const bool regular = _fstat64(_fileno(in), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
  const std::int64_t position = regular ? _ftelli64(in) : -1;
#else
  struct stat info {};
  const bool regular = fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode);
  const std::int64_t position = regular ? ftello(in) : -1;
#endif
  // A file of the kernel's own (under /proc) may say 0 bytes however many it gives.
  if (position < 0 || info.st_size < position) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size - position);
}
