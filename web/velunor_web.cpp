// The browser's entry points: the command line's own report over bytes in memory, and the tag
// table as the page's pictures need it.
#include "driver/driver.h"
#include "report/report.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

// A stream over the profile's bytes, as the command line reads a file.
std::FILE *open_bytes(const std::uint8_t *data, std::size_t size) {
  // fmemopen refuses an empty buffer; an empty file reads as nothing all the same.
  return size == 0 ? std::fopen("/dev/null", "rb")
                   : fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
}

// The report's bytes, gathered in memory up to `most` of them. A write past that, or one
// there is no memory for, fails: the report then stops at its next entry, as on a full disk.
struct Gathered {
  char *bytes = nullptr;
  std::size_t used = 0;
  std::size_t capacity = 0;
  std::size_t most = 0;
  bool out_of_memory = false;
};

ssize_t gather(void *cookie, const char *data, std::size_t size) {
  Gathered &g = *static_cast<Gathered *>(cookie);
  const std::size_t taken = std::min(size, g.most - g.used);
  if (taken > g.capacity - g.used) {
    std::size_t capacity = std::max<std::size_t>(g.capacity, 1 << 16);
    while (capacity - g.used < taken) {
      capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    }
    char *grown = static_cast<char *>(std::realloc(g.bytes, capacity));
    if (!grown) {
      g.out_of_memory = true;
      return 0;
    }
    g.bytes = grown;
    g.capacity = capacity;
  }
  std::memcpy(g.bytes + g.used, data, taken);
  g.used += taken;
  return static_cast<ssize_t>(taken);
}

// What the views are drawn from: every entry that lies inside the image, as three columns,
// the table's count and where the table ends.
struct TagTable {
  std::uint32_t declared = 0;       // the profile's declared size
  std::uint32_t declared_count = 0; // the table's count, as the file holds it
  std::uint32_t count = 0;          // entries read: the count, or fewer where the table ends early
  std::uint32_t table_end = 0;   // the file offset after the last counted entry, at most 2^32 - 1
  std::uint32_t entries_end = 0; // the file offset after the last entry read
  std::uint32_t *signature = nullptr;
  std::uint32_t *offset = nullptr;
  std::uint32_t *size = nullptr;
};

void free_table(TagTable *table) {
  if (table) {
    std::free(table->signature);
    std::free(table->offset);
    std::free(table->size);
    std::free(table);
  }
}

} // namespace

extern "C" {

// The report of the profile in `data`, byte for byte what `velunor FILE` writes; with
// `terminal` set, what it writes to a terminal. At most `most` bytes are made: a longer report
// stops there. Returns the bytes (release them with free) and stores their count in `length`;
// null when memory runs out.
EMSCRIPTEN_KEEPALIVE char *velunor_report(const std::uint8_t *data, std::size_t size, int terminal,
                                          std::size_t most, std::size_t *length) {
  Gathered gathered;
  gathered.most = most;
  std::FILE *report = fopencookie(&gathered, "w", {nullptr, gather, nullptr, nullptr});
  const OutputPtr out = report ? new_output(report) : nullptr;
  if (!out) {
    if (report) {
      std::fclose(report);
    }
    return nullptr;
  }
  std::setvbuf(report, nullptr, _IONBF, 0); // the report hands on whole blocks of its own
  out->terminal = terminal != 0;
  write_report(open_bytes(data, size), size, *out);
  flush_output(*out);
  std::fclose(report);
  if (gathered.out_of_memory) {
    std::free(gathered.bytes);
    return nullptr;
  }
  *length = gathered.used;
  return gathered.bytes ? gathered.bytes : static_cast<char *>(std::malloc(1));
}

// The tag table of the profile in `data`, read as the report reads it; null when the profile
// does not load (the report says why) or memory runs out. Release it with velunor_free_tags.
EMSCRIPTEN_KEEPALIVE TagTable *velunor_tags(const std::uint8_t *data, std::size_t size) {
  std::FILE *in = open_bytes(data, size);
  std::FILE *sink = std::fopen("/dev/null", "w");
  const OutputPtr messages = sink ? new_output(sink) : nullptr;
  ProfileImage image;
  const bool loaded = in && messages && load_profile(in, size, *messages, image) == 0;
  if (in) {
    std::fclose(in);
  }
  if (sink) {
    std::fclose(sink);
  }
  auto *table = loaded ? static_cast<TagTable *>(std::calloc(1, sizeof(TagTable))) : nullptr;
  if (!table) {
    return nullptr;
  }
  const std::uint32_t declared_count = be32_at(image, tag_count_offset).value_or(0);
  const std::uint32_t most = std::min(declared_count, tag_entry_room(image));
  const std::size_t column = sizeof(std::uint32_t) * std::max<std::uint32_t>(most, 1);
  table->signature = static_cast<std::uint32_t *>(std::malloc(column));
  table->offset = static_cast<std::uint32_t *>(std::malloc(column));
  table->size = static_cast<std::uint32_t *>(std::malloc(column));
  if (!table->signature || !table->offset || !table->size) {
    free_table(table);
    return nullptr;
  }
  std::uint32_t n = 0;
  for (Field<TagEntry> entry; n < most && (entry = tag_entry_at(image, n)); ++n) {
    table->signature[n] = entry->signature;
    table->offset[n] = entry->offset;
    table->size[n] = entry->size;
  }
  const auto clipped = [](std::uint64_t offset) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
  };
  table->declared = image.size;
  table->declared_count = declared_count;
  table->count = n;
  table->table_end = clipped(tag_entry_offset(declared_count));
  table->entries_end = clipped(tag_entry_offset(n));
  return table;
}

EMSCRIPTEN_KEEPALIVE void velunor_free_tags(TagTable *table) {
  free_table(table);
}

// The distinct data spans (offset and size) of the table's entries in order of offset, then
// size, up to `most` of them: for each, its offset, its size, how many entries point at it
// and the signatures of the first six, in table order (unused ones 0): nine words a span.
// Stores the number of distinct spans in `distinct` and of words in `words`. Null when
// memory runs out; release with free.
EMSCRIPTEN_KEEPALIVE std::uint32_t *velunor_spans(const TagTable *table, std::uint32_t most,
                                                  std::uint32_t *distinct, std::uint32_t *words) {
  constexpr std::uint32_t names = 6;
  constexpr std::uint32_t span_words = 3 + names;
  const std::uint32_t n = table->count;
  auto *keys = static_cast<std::uint64_t *>(std::malloc(sizeof(std::uint64_t) * (n + 1u)));
  if (!keys) {
    return nullptr;
  }
  const auto key = [&](std::uint32_t i) {
    return std::uint64_t{table->offset[i]} << 32 | table->size[i];
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    keys[i] = key(i);
  }
  std::sort(keys, keys + n);
  const std::uint32_t unique = static_cast<std::uint32_t>(std::unique(keys, keys + n) - keys);
  const std::uint32_t drawn = std::min(unique, most);
  auto *spans = static_cast<std::uint32_t *>(std::calloc(
      std::size_t{span_words} * std::max<std::uint32_t>(drawn, 1), sizeof(std::uint32_t)));
  if (!spans) {
    std::free(keys);
    return nullptr;
  }
  for (std::uint32_t s = 0; s < drawn; ++s) {
    spans[span_words * s] = static_cast<std::uint32_t>(keys[s] >> 32);
    spans[span_words * s + 1] = static_cast<std::uint32_t>(keys[s]);
  }
  // Entries in table order, so that each span names its first entries first.
  for (std::uint32_t i = 0; drawn > 0 && i < n; ++i) {
    const std::uint64_t k = key(i);
    if (k > keys[drawn - 1]) {
      continue;
    }
    std::uint32_t *span = spans + span_words * (std::lower_bound(keys, keys + drawn, k) - keys);
    if (span[2] < names) {
      span[3 + span[2]] = table->signature[i];
    }
    span[2] += 1;
  }
  std::free(keys);
  *distinct = unique;
  *words = span_words * drawn;
  return spans;
}

} // extern "C"
