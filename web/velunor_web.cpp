// The browser's entry points: the command line's own examination, over bytes in memory.
#include "driver/driver.h"
#include "report/report.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A stream over the profile's bytes, as the command line reads a file.
std::FILE *open_bytes(const std::uint8_t *data, std::size_t size) {
  // fmemopen refuses an empty buffer; an empty file reads as nothing all the same.
  return size == 0 ? std::fopen("/dev/null", "rb")
                   : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
}

} // namespace

extern "C" {

// The report of the profile in `data`, byte for byte what `velunor FILE` writes, banner and
// closing line included; with `terminal` set, what it writes to a terminal. Returns the bytes
// (release them with free) and stores their count in `length`; null when memory runs out.
EMSCRIPTEN_KEEPALIVE char *velunor_report(const std::uint8_t *data, std::size_t size, int terminal,
                                          std::size_t *length) {
  char *text = nullptr;
  std::size_t text_size = 0;
  std::FILE *report = open_memstream(&text, &text_size);
  Output *const out = report ? new_output(report) : nullptr;
  if (!out) {
    if (report) {
      std::fclose(report);
    }
    std::free(text);
    return nullptr;
  }
  out->terminal = terminal != 0;
  put_banner(*out);
  if (std::FILE *in = open_bytes(data, size); !in) {
    put_text(*out, "Error when opening file.\n");
  } else {
    examine(in, *out);
  }
  flush_output(*out);
  const bool failed = out->failed;
  std::free(out);
  std::fclose(report);
  if (failed) {
    std::free(text);
    return nullptr;
  }
  *length = text_size;
  return text;
}

// The tag table as the page's pictures draw it, read as the report reads it: for each entry
// inside the image, seven words: signature, data offset, data size, then 1 and the X, Y, Z
// the report shows (raw s15Fixed16Numbers) for an XYZ tag whose values lie inside, else 0
// and three zeros. Stores the declared size and the entry count; null when the profile does
// not load (the report then says why) or memory runs out. Release with free.
EMSCRIPTEN_KEEPALIVE std::uint32_t *velunor_tags(const std::uint8_t *data, std::size_t size,
                                                 std::uint32_t *declared, std::uint32_t *count) {
  std::FILE *in = open_bytes(data, size);
  std::FILE *sink = std::fopen("/dev/null", "w");
  Output *const messages = sink ? new_output(sink) : nullptr;
  ProfileImage image;
  const bool loaded = in && messages && load_profile(in, *messages, image) == 0;
  if (in) {
    std::fclose(in);
  }
  std::free(messages);
  if (sink) {
    std::fclose(sink);
  }
  if (!loaded) {
    return nullptr;
  }
  // Entries lie inside the image, so there are at most (size - 132) / 12 of them.
  const std::uint32_t declared_count = be32_at(image, 128).value_or(0);
  const std::uint32_t room = (image.size - 132u) / 12u;
  const std::uint32_t most = declared_count < room ? declared_count : room;
  auto *words = static_cast<std::uint32_t *>(std::malloc(sizeof(std::uint32_t) * 7 * (most + 1u)));
  if (!words) {
    return nullptr;
  }
  std::uint32_t n = 0;
  for (; n < most; ++n) {
    const Field<TagEntry> entry = tag_entry_at(image, n);
    if (!entry) {
      break;
    }
    std::uint32_t *w = words + std::size_t{7} * n;
    w[0] = entry->signature;
    w[1] = entry->offset;
    w[2] = entry->size;
    const std::uint64_t values = std::uint64_t{entry->offset} + 8;
    const Field<std::uint32_t> x = be32_at(image, values);
    const Field<std::uint32_t> y = be32_at(image, values + 4);
    const Field<std::uint32_t> z = be32_at(image, values + 8);
    const bool xyz = tag_family(entry->signature) == TagFamily::Xyz && x && y && z;
    w[3] = xyz ? 1 : 0;
    w[4] = xyz ? *x : 0;
    w[5] = xyz ? *y : 0;
    w[6] = xyz ? *z : 0;
  }
  *declared = image.size;
  *count = n;
  return words;
}

} // extern "C"
