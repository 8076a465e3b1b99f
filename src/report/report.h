// The report proper: the profile header, then the tag table.
#pragma once

#include "decode/decode.h"
#include "render/output.h"

#include <cstdint>

// The header fields, twenty lines. The image must reach file offset 131 (the driver refuses
// smaller profiles), though a shorter one would only show "(outside the profile)".
void report_header(const ProfileImage &image, Output &out);

// What a tag signature says about the data it points to; decided by the signature alone.
enum class TagFamily { Table, Xyz, Curve, Text, Description, Other };

TagFamily tag_family(std::uint32_t sig);

// A tag-table entry as the table holds it.
struct TagEntry {
  std::uint32_t signature = 0;
  std::uint32_t offset = 0; // where its data starts, a file offset
  std::uint32_t size = 0;   // its data's size in bytes, as declared
};

// The tag table: its count at file offset 128, then entries of 12 bytes (see tag_report.cpp).
inline constexpr std::uint64_t tag_count_offset = 128;
inline constexpr std::uint64_t tag_entry_width = 12;

// The file offset of entry `index`; that of the entry after the last is where the table ends.
inline constexpr std::uint64_t tag_entry_offset(std::uint32_t index) {
  return tag_count_offset + 4 + tag_entry_width * index;
}

// How many entries can lie wholly inside the image, whatever the count says.
std::uint32_t tag_entry_room(const ProfileImage &image);

// Entry `index` of the tag table, or nothing when its twelve bytes are not all inside the
// image.
Field<TagEntry> tag_entry_at(const ProfileImage &image, std::uint32_t index);

// The tag count line and every tag-table entry that lies inside the image.
void report_tags(const ProfileImage &image, Output &out);
