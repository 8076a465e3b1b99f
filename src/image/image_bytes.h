// Bounded readers over an image file's bytes, in either byte order: every container field is
// read here, and `within` alone decides whether a read lies inside the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// An image file as loaded: `size` bytes at `data`, file offset 0 first.
struct ImageBytes {
  const std::uint8_t *data = nullptr;
  std::uint64_t size = 0;
};

// Whether `width` bytes at `offset` lie inside; written without offset + width, which could
// wrap round for offsets taken from the file.
inline bool within(const ImageBytes &file, std::uint64_t offset, std::uint64_t width) {
  return width <= file.size && offset <= file.size - width;
}

inline std::optional<std::uint64_t> uint_at(const ImageBytes &file, std::uint64_t offset,
                                            unsigned width, bool little) {
  if (!within(file, offset, width)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    const std::uint64_t byte = file.data[offset + (little ? width - 1 - i : i)];
    value = value << 8 | byte;
  }
  return value;
}

inline std::optional<std::uint64_t> u8_at(const ImageBytes &file, std::uint64_t offset) {
  return uint_at(file, offset, 1, false);
}
inline std::optional<std::uint64_t> u16_at(const ImageBytes &file, std::uint64_t offset,
                                           bool little) {
  return uint_at(file, offset, 2, little);
}
inline std::optional<std::uint64_t> u32_at(const ImageBytes &file, std::uint64_t offset,
                                           bool little) {
  return uint_at(file, offset, 4, little);
}
inline std::optional<std::uint64_t> u64_at(const ImageBytes &file, std::uint64_t offset,
                                           bool little) {
  return uint_at(file, offset, 8, little);
}

// Whether the bytes at `offset` spell `text`.
inline bool spells_at(const ImageBytes &file, std::uint64_t offset, std::string_view text) {
  if (!within(file, offset, text.size())) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (file.data[offset + i] != static_cast<std::uint8_t>(text[i])) {
      return false;
    }
  }
  return true;
}

// The part of `file` from `offset`, `width` bytes long (which must be within).
inline ImageBytes part_at(const ImageBytes &file, std::uint64_t offset, std::uint64_t width) {
  return within(file, offset, width) ? ImageBytes{file.data + offset, width} : ImageBytes{};
}
