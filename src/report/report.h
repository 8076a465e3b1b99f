// The report proper: the profile header, then the tag table.
#pragma once

#include "decode/decode.h"
#include "format/layout.h"
#include "format/tags.h"
#include "render/output.h"

#include <cstdint>

// The header fields, twenty lines. The image must reach file offset 131 (the driver refuses
// smaller profiles), though a shorter one would only show "(outside the profile)".
void report_header(const ProfileImage &image, Output &out);

// The family of a tag signature (format/tags.h); Other for a tag the registry does not list.
TagFamily tag_family(std::uint32_t sig);

// A tag-table entry as the table holds it.
struct TagEntry {
  std::uint32_t signature = 0;
  std::uint32_t offset = 0; // where its data starts, a file offset
  std::uint32_t size = 0;   // its data's size in bytes, as declared
};

// Entry `index` of the tag table, or nothing when its twelve bytes are not all inside the
// image.
Field<TagEntry> tag_entry_at(const ProfileImage &image, std::uint32_t index);

// The tag count line and every tag-table entry that lies inside the image.
void report_tags(const ProfileImage &image, Output &out);
