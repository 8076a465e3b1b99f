// The tag table report: the tag count, then every tag-table entry with its family's values.
#include "report/report.h"

#include <array>
#include <cassert>
#include <utility>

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

namespace {

// Row k's line of family_lines, its label, offset and width constants of the build: a label's
// copy is then a few moves, not a call, which the report's speed needs. A text's row writes
// nothing here (put_tag_text_line writes it, of any length).
template <std::size_t k>
char *put_row(char *to, const ProfileImage &image, std::uint64_t data, bool terminal) {
  constexpr FamilyLine line = family_lines[k];
  const std::uint64_t at = data + line.at;
  if constexpr (line.field == LineField::Text) {
    return to;
  } else if constexpr (line.field == LineField::Xyz) {
    return put_xyz_line(to, fixed16_at(image, at), fixed16_at(image, at + 4),
                        fixed16_at(image, at + 8));
  } else {
    to = put_literal(to, line.label);
    if constexpr (line.field == LineField::Precision) {
      to = put_char(to, byte_at(image, at), terminal);
    } else if constexpr (line.field == LineField::Byte) {
      to = put_decimal(to, widen(byte_at(image, at)));
    } else if constexpr (line.field == LineField::Be16) {
      to = put_decimal(to, widen(be16_at(image, at)));
    } else {
      to = put_decimal(to, be32_at(image, at));
    }
    to = put_literal(to, line.after);
    *to = '\n';
    return to + 1;
  }
}

// Row k's line within an entry's room, a text's too.
template <std::size_t k>
char *put_entry_row(Output &out, Lines &lines, char *to, const ProfileImage &image,
                    std::uint64_t data) {
  if constexpr (family_lines[k].field == LineField::Text) {
    return put_tag_text_line(out, lines, to, text_at(image, data + family_lines[k].at));
  } else {
    return put_row<k>(to, image, data, out.terminal);
  }
}

// A family's lines, in the table's order.
template <TagFamily family, std::size_t... k>
char *put_rows(Output &out, Lines &lines, char *to, const ProfileImage &image, std::uint64_t data,
               std::index_sequence<k...>) {
  constexpr auto first = static_cast<std::size_t>(lines_of(family).data() - family_lines);
  ((to = put_entry_row<first + k>(out, lines, to, image, data)), ...);
  return to;
}

template <TagFamily family>
char *put_family(Output &out, Lines &lines, char *to, const ProfileImage &image,
                 std::uint64_t data) {
  return put_rows<family>(out, lines, to, image, data,
                          std::make_index_sequence<lines_of(family).size()>{});
}

// Each row's writer, by its place in family_lines.
template <std::size_t... k> constexpr auto row_writers(std::index_sequence<k...>) {
  return std::array{&put_row<k>...};
}

} // namespace

char *put_family_line(char *to, const FamilyLine &line, const ProfileImage &image,
                      std::uint64_t data, bool terminal) {
  static constexpr auto writers = row_writers(std::make_index_sequence<std::size(family_lines)>{});
  const auto k = static_cast<std::size_t>(&line - family_lines);
  assert(k < writers.size());
  return writers[k](to, image, data, terminal);
}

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
  case TagFamily::Table: p = put_family<TagFamily::Table>(out, lines, p, image, data); break;
  case TagFamily::Xyz: p = put_family<TagFamily::Xyz>(out, lines, p, image, data); break;
  case TagFamily::Curve: p = put_family<TagFamily::Curve>(out, lines, p, image, data); break;
  case TagFamily::Text: p = put_family<TagFamily::Text>(out, lines, p, image, data); break;
  case TagFamily::Description:
    p = put_family<TagFamily::Description>(out, lines, p, image, data);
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
