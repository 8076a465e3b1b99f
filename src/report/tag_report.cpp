// The tag table report: the tag count, then every tag-table entry with its family's values.
#include "report/report.h"

// The tag table, from file offset 128:
//
//   offset       width  field
//   128            4    tag count n
//   132 + 12 i     4    entry i: tag signature
//   136 + 12 i     4    entry i: data offset D (a file offset)
//   140 + 12 i     4    entry i: data size
//
// Family values, at file offset D + k:
//
//   family       k   width  value
//   Table        3     1    precision: '1' for lut8Type, '2' for lut16Type
//   Table        8     1    input channels
//   Table        9     1    output channels
//   Table       10     1    grid points
//   Table       48     2    input table entries (lut16Type; lut8Type has table bytes here)
//   Table       50     2    output table entries
//   Xyz          8    12    X, Y, Z of the first XYZNumber
//   Curve        8     4    curve entry count
//   Text         8   to NUL text
//   Description 12   to NUL ASCII description

namespace {

// An entry's lines: Tag, Size, then a table's seven, or a short text with its line feed and
// the blank line.
constexpr std::size_t entry_lines = 9;
static_assert(2 * line_room + short_text + line_room <= entry_lines * line_room);

// "Precision: %c (1 = 8 bit, 2 = 16 bit)\n".
char *put_precision_line(char *to, Field<std::uint8_t> precision, bool terminal) {
  to = put_char(put_literal(to, "Precision: "), precision, terminal);
  return put_literal(to, " (1 = 8 bit, 2 = 16 bit)\n");
}

} // namespace

TagFamily tag_family(std::uint32_t signature) {
  return tag_row_family(signature);
}

Field<TagEntry> tag_entry_at(const ProfileImage &image, std::uint32_t index) {
  const std::uint64_t entry = tag_entry_offset(index);
  // The count comes from the file: an entry may lie partly or wholly past the image's end.
  const Field<Be32Triple> words = be32_triple_at(image, entry);
  if (!words) {
    return std::nullopt;
  }
  return TagEntry{words->first, words->second, words->third};
}

namespace {

void report_tag(const ProfileImage &image, const TagEntry &entry, Output &out) {
  // 64-bit, so that D + k cannot wrap round past 2^32 to the start of the file.
  const std::uint64_t data = entry.offset;

  Lines lines = begin_lines(out, entry_lines);
  char *p = put_signature_line(lines.start, "Tag: ", entry.signature);
  p = put_line(p, "Size: ", entry.size);
  switch (tag_family(entry.signature)) {
  case TagFamily::Table:
    p = put_precision_line(p, byte_at(image, data + 3), out.terminal);
    p = put_line(p, "Input channels: ", widen(byte_at(image, data + 8)));
    p = put_line(p, "Output channels: ", widen(byte_at(image, data + 9)));
    p = put_line(p, "Grid points: ", widen(byte_at(image, data + 10)));
    p = put_line(p, "Input table entries: ", widen(be16_at(image, data + 48)));
    p = put_line(p, "Output table entries: ", widen(be16_at(image, data + 50)));
    break;
  case TagFamily::Xyz:
    p = put_xyz_line(p, fixed16_at(image, data + 8), fixed16_at(image, data + 12),
                     fixed16_at(image, data + 16));
    break;
  case TagFamily::Curve: p = put_line(p, "Grid points: ", be32_at(image, data + 8)); break;
  case TagFamily::Text: p = put_tag_text_line(out, lines, p, text_at(image, data + 8)); break;
  case TagFamily::Description:
    p = put_tag_text_line(out, lines, p, text_at(image, data + 12));
    break;
  case TagFamily::Other: break;
  }
  *p = '\n';
  end_lines(out, lines, p + 1);
}

} // namespace

void report_tags(const ProfileImage &image, Output &out) {
  const Field<std::uint32_t> count = be32_at(image, tag_count_offset);
  write_line(out, "Tag count: ", count);
  const std::uint32_t entries = count.value_or(0);
  // One Field for the whole walk, not one a round (bench/README.md says what that saves).
  Field<TagEntry> entry;
  // Once a write has failed the rest of the report would be lost all the same.
  for (std::uint32_t i = 0; i < entries && !out.failed; ++i) {
    entry = tag_entry_at(image, i);
    if (!entry) { // the walk stops at the first entry that is not wholly there
      write_text(out, "Tag table ends outside the profile.\n");
      return;
    }
    report_tag(image, *entry, out);
  }
}
