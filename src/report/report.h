// The report proper: the profile header, then the tag table.
#pragma once

#include "decode/decode.h"
#include "format/layout.h"
#include "format/tags.h"
#include "render/output.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The lines before the header's: the banner's two and "Profile size:".
inline constexpr std::uint32_t report_lines_before_header = 3;
inline constexpr std::uint32_t report_header_lines = 20;

// The header fields, report_header_lines lines. The image must reach file offset 131 (the driver
// refuses smaller profiles), though a shorter one would only show "(outside the profile)".
void report_header(const ProfileImage &image, Output &out);

// The family of a tag signature (format/tags.h); Other for a tag the registry does not list.
TagFamily tag_family(std::uint32_t sig);

// What one of an entry's lines shows of its tag's data: `label`, the field `at` bytes from the
// data's start (`width` bytes of it; a text: up to its NUL), then `after`.
enum class LineField : std::uint8_t { Precision, Byte, Be16, Be32, Xyz, Text };

struct FamilyLine {
  std::string_view label;
  std::string_view after;
  TagFamily family;
  LineField field;
  std::uint8_t at;
  std::uint8_t width;
};

// Each family's lines after "Tag:" and "Size:", in the order the report writes them. The
// offsets fit lut8Type/lut16Type, XYZType, curveType, textType and textDescriptionType;
// over any other type the same bytes mean something else.
inline constexpr FamilyLine family_lines[] = {
    {"Precision: ", " (1 = 8 bit, 2 = 16 bit)", TagFamily::Table, LineField::Precision, 3, 1},
    {"Input channels: ", "", TagFamily::Table, LineField::Byte, 8, 1},
    {"Output channels: ", "", TagFamily::Table, LineField::Byte, 9, 1},
    {"Grid points: ", "", TagFamily::Table, LineField::Byte, 10, 1},
    {"Input table entries: ", "", TagFamily::Table, LineField::Be16, 48, 2},
    {"Output table entries: ", "", TagFamily::Table, LineField::Be16, 50, 2},
    {"", "", TagFamily::Xyz, LineField::Xyz, 8, 12},
    {"Grid points: ", "", TagFamily::Curve, LineField::Be32, 8, 4},
    {"", "", TagFamily::Text, LineField::Text, 8, 0},
    {"", "", TagFamily::Description, LineField::Text, 12, 0},
};

// A family's rows of family_lines.
constexpr std::span<const FamilyLine> lines_of(TagFamily family) {
  const std::span<const FamilyLine> all(family_lines);
  std::size_t first = 0;
  while (first < all.size() && all[first].family != family) {
    ++first;
  }
  std::size_t end = first;
  while (end < all.size() && all[end].family == family) {
    ++end;
  }
  return all.subspan(first, end - first);
}

// An entry's lines: "Tag:", "Size:", its family's, then a blank line. On a terminal each
// tag text is one line; a file gets the text's own line feeds too.
constexpr std::uint32_t entry_line_count(TagFamily family) {
  return 3 + static_cast<std::uint32_t>(lines_of(family).size());
}

// The line number (from 1) of the first entry's "Tag:" line, after the header and the tag
// count line.
inline constexpr std::uint32_t report_first_entry_line =
    report_lines_before_header + report_header_lines + 2;

// Line `line` (a row of family_lines, not a text's) of the entry whose data starts at file
// offset `data`, as the report writes it, its line feed included; on a terminal a control byte
// of the precision is '?'.
char *put_family_line(char *to, const FamilyLine &line, const ProfileImage &image,
                      std::uint64_t data, bool terminal);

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
