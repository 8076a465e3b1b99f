// The tag table report: the tag count, then every tag-table entry with its family's values.
#include "report/report.h"

#include "decode/signature.h"

// The tag table, from file offset 128:
//
//   offset       width  field
//   128            4    tag count n
//   132 + 12 i     4    entry i: tag signature
//   136 + 12 i     4    entry i: data offset D (a file offset)
//   140 + 12 i     4    entry i: data size
//
// Each family's values, at file offset D + k, are the rows of family_lines (report.h).

namespace {

// An entry's lines: Tag, Size, then a table's seven, or a short text with its line feed and
// the blank line.
constexpr std::size_t entry_lines = 9;
static_assert(2 * line_room + short_text + line_room <= entry_lines * line_room);
static_assert(entry_line_count(TagFamily::Table) <= entry_lines);

} // namespace

char *put_family_line(char *to, const FamilyLine &line, const ProfileImage &image,
                      std::uint64_t data, bool terminal) {
  const std::uint64_t at = data + line.at;
  to = put_literal(to, line.label);
  switch (line.field) {
  case LineField::Precision: to = put_char(to, byte_at(image, at), terminal); break;
  case LineField::Byte: to = put_decimal(to, widen(byte_at(image, at))); break;
  case LineField::Be16: to = put_decimal(to, widen(be16_at(image, at))); break;
  case LineField::Be32: to = put_decimal(to, be32_at(image, at)); break;
  case LineField::Xyz:
    return put_xyz_line(to, fixed16_at(image, at), fixed16_at(image, at + 4),
                        fixed16_at(image, at + 8));
  case LineField::Text: break; // put_tag_text_line writes a text, of any length
  }
  to = put_literal(to, line.after);
  *to = '\n';
  return to + 1;
}

TagFamily tag_family(std::uint32_t signature) {
  switch (signature) {
  case sig4("A2B0"):
  case sig4("A2B1"):
  case sig4("A2B2"):
  case sig4("B2A0"):
  case sig4("B2A1"):
  case sig4("B2A2"):
  case sig4("gamt"):
  case sig4("pre0"):
  case sig4("pre1"):
  case sig4("pre2"): return TagFamily::Table;
  case sig4("bXYZ"):
  case sig4("gXYZ"):
  case sig4("rXYZ"):
  case sig4("lumi"):
  case sig4("bkpt"):
  case sig4("wtpt"):
  case sig4("1amt"): return TagFamily::Xyz; // begins with the digit one
  case sig4("bTRC"):
  case sig4("gTRC"):
  case sig4("rTRC"): return TagFamily::Curve;
  case sig4("targ"):
  case sig4("cprt"): return TagFamily::Text;
  case sig4("dmnd"):
  case sig4("dmdd"):
  case sig4("desc"):
  case sig4("scrd"):
  case sig4("vued"): return TagFamily::Description;
  default: return TagFamily::Other;
  }
}

std::uint32_t tag_entry_room(const ProfileImage &image) {
  const std::uint64_t first = tag_entry_offset(0);
  return image.size < first ? 0
                            : static_cast<std::uint32_t>((image.size - first) / tag_entry_width);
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
  for (const FamilyLine &line : lines_of(tag_family(entry.signature))) {
    // cppcheck-suppress useStlAlgorithm ; a text may move `lines` to new room as it goes
    p = line.field == LineField::Text
            ? put_tag_text_line(out, lines, p, text_at(image, data + line.at))
            : put_family_line(p, line, image, data, out.terminal);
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
