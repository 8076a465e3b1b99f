// The report proper: the profile header, then the tag table.
#pragma once

#include "decode/output.h"
#include "decode/profile_image.h"

#include <cstdint>

// The header fields, twenty lines. The image must reach file offset 131 (the driver refuses
// smaller profiles), though a shorter one would only show "(outside the profile)".
void report_header(const ProfileImage &image, Output &out);

// What a tag signature says about the data it points to; decided by the signature alone.
enum class TagFamily { Table, Xyz, Curve, Text, Description, Other };

TagFamily tag_family(std::uint32_t sig);

// The tag count line and every tag-table entry that lies inside the image.
void report_tags(const ProfileImage &image, Output &out);
// The lines of tag-table entry `index`, which must lie inside the image.
void report_tag(const ProfileImage &image, std::uint32_t index, Output &out);
