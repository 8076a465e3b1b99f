// The report's fixed lines that misread their tag's data: which line of which entry, its
// text, and a sentence on what the data holds, from the record's own values.
#include "record/record_parts.h"

#include "decode/signature.h"
#include "format/layout.h"
#include "format/types.h"
#include "render/output.h"
#include "report/report.h"

#include <algorithm>
#include <string>

// The report reads each family's fields at fixed offsets from the tag's start, whatever its
// type: the rows of family_lines (report.h), whose lines these notes quote. Over the types the
// format also allows there (lutAtoBType, lutBtoAType, parametricCurveType,
// multiLocalizedUnicodeType), or any other, the same bytes mean something else; so do bytes
// past the tag's own data.

namespace {

// How far a text is looked at for its NUL, past the bytes quoted.
constexpr std::uint64_t text_search = 65536;

// The report reads the image, which does not hold the size word: to it a field below offset 4
// lies outside.
Field<std::uint32_t> report_be32(const Extent &profile, std::uint64_t at) {
  return at < 4 ? std::nullopt : be32_at(profile, at);
}
Field<Fixed16> report_fixed16(const Extent &profile, std::uint64_t at) {
  return at < 4 ? std::nullopt : fixed16_at(profile, at);
}

// A family's line as the report writes it to a file, without its line feed.
std::string family_line(const Extent &profile, const FamilyLine &line, std::uint64_t data) {
  char text[line_room];
  const char *end = put_family_line(text, line, *profile.image, data, false);
  return std::string(text, static_cast<std::size_t>(end - text - 1));
}

// A u8Fixed8Number's value in full: raw / 256 has at most eight decimals.
std::string exact_u8fixed8(std::uint16_t raw) {
  std::string text = std::to_string(raw >> 8);
  std::uint32_t fraction = (raw & 0xFFu) * 390625u; // in units of 10^-8
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 8 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    text += '.' + digits;
  }
  return text;
}

std::string quoted_type(std::uint32_t type) {
  return "'" + signature_text(type) + "'";
}

std::string bytes_range(std::uint64_t from, std::uint64_t width) {
  return width == 1 ? "byte " + std::to_string(from)
                    : "bytes " + std::to_string(from) + "-" + std::to_string(from + width - 1);
}

// Notes of one entry, appended in the order of its lines.
struct EntryNotes {
  const Extent &profile;
  std::uint32_t index;
  const TagRecord &tag;
  std::vector<ReportNote> &out;

  void add(std::uint32_t position, std::string line, std::string note) const {
    out.push_back({index, tag.signature, position, std::move(line), std::move(note)});
  }

  // The field lies in the profile but not wholly in the tag's own data (which does lie in
  // the profile).
  bool past_data(std::uint64_t at, std::uint64_t width) const {
    const std::uint64_t end = std::uint64_t{tag.offset} + tag.size;
    return !tag.past_end && at >= 4 && inside(profile, at, width) && at + width > end;
  }

  std::string past_data_note(std::uint64_t k, std::uint64_t width) const {
    return "The tag's data is " + std::to_string(tag.size) + " bytes: the line reads its " +
           bytes_range(k, width) + ", past that end, from what follows.";
  }

  // A number line over the field at k: its note past the data, if any.
  void past_data_line(std::uint32_t position, std::uint64_t k, std::uint64_t width,
                      const std::string &line) const {
    if (past_data(tag.offset + k, width)) {
      add(position, line, past_data_note(k, width));
    }
  }
};

// "its CLUT has 2 x 2 x 2 points", or why there is no grid.
std::string clut_grid(const TagNote &note, Field<std::uint32_t> clut) {
  if (!clut) {
    return "its CLUT's offset lies past the end";
  }
  if (*clut == 0) {
    return "it has no CLUT";
  }
  if (note.inputs > 16) {
    return "its CLUT's grid is not read for " + std::to_string(note.inputs) + " inputs";
  }
  if (note.grid.empty()) {
    return note.inputs == 0 ? "its CLUT has no inputs" : "its CLUT lies past the end";
  }
  std::string text = "its CLUT has ";
  for (std::size_t k = 0; k < note.grid.size(); ++k) {
    text += (k == 0 ? "" : " x ") + std::to_string(note.grid[k]);
  }
  return text + " points";
}

std::string clut_precision(const Extent &data, std::uint64_t offset, Field<std::uint32_t> clut) {
  if (!clut || *clut == 0) {
    return "It has no CLUT.";
  }
  const Field<std::uint8_t> precision = byte_at(data, offset + *clut + 16);
  if (!precision) {
    return "Its CLUT lies past the end.";
  }
  if (*precision == 1 || *precision == 2) {
    return std::string("Its CLUT's entries are ") + (*precision == 1 ? "8" : "16") +
           "-bit (precision " + std::to_string(*precision) + ").";
  }
  return "Its CLUT's precision byte is " + std::to_string(*precision) + ", neither 1 nor 2.";
}

void table_notes(const EntryNotes &e, std::uint32_t type, const TagNote &note) {
  const Extent &p = e.profile;
  const std::uint64_t data = e.tag.offset;
  const Extent own = part_of(p, data, e.tag.size);
  constexpr std::span<const FamilyLine> rows = lines_of(TagFamily::Table);
  static_assert(rows.size() == 6);
  std::string lines[rows.size()];
  for (std::size_t k = 0; k < rows.size(); ++k) {
    lines[k] = family_line(p, rows[k], data);
  }
  bool noted[rows.size()] = {};
  const auto add = [&](std::size_t line, std::string text) {
    e.add(static_cast<std::uint32_t>(line + 2), lines[line], std::move(text));
    noted[line] = true;
  };
  if (type == type_mab || type == type_mba) {
    const bool atob = type == type_mab;
    const std::string name = atob ? "lutAtoBType (mAB)" : "lutBtoAType (mBA)";
    const Field<std::uint32_t> clut = be32_at(own, data + 24);
    add(0, name +
               " has no precision byte here: the line shows the last character of its type "
               "signature. " +
               clut_precision(own, data, clut));
    add(3, "Byte 10 of " + name + " is padding, not the grid: " + clut_grid(note, clut) + ".");
    // Input curves: mAB's A (offset at 28), mBA's B (12); output curves: mAB's B, mBA's A.
    const struct {
      const char *side;
      const char *set;
      std::uint64_t field;
    } sides[] = {{"input", atob ? "A" : "B", atob ? 28u : 12u},
                 {"output", atob ? "B" : "A", atob ? 12u : 28u}};
    for (std::size_t k = 0; k < 2; ++k) {
      const Field<std::uint32_t> set = be32_at(own, data + sides[k].field);
      const std::string curves = set && *set == 0
                                     ? "It has no " + std::string(sides[k].set) + " curves."
                                     : "Its " + std::string(sides[k].side) + " curves are its " +
                                           sides[k].set + " curves, each a curv or para.";
      std::string text = name + " has no table entry counts: " + bytes_range(48 + 2 * k, 2);
      text += " are other data. ";
      text += curves;
      add(4 + k, std::move(text));
    }
  } else if (type == type_mft1) {
    for (std::size_t k = 0; k < 2; ++k) {
      add(4 + k, "lut8Type (mft1) stores no entry counts: each of its tables has 256 entries, "
                 "and " +
                     bytes_range(48 + 2 * k, 2) + " are table data.");
    }
  } else if (type != type_mft2) {
    add(0, "The data is " + quoted_type(type) +
               ", not lut8Type (mft1) or lut16Type (mft2): these lines read its bytes as if it "
               "were one.");
    return;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!noted[k]) {
      e.past_data_line(static_cast<std::uint32_t>(k + 2), rows[k].at, rows[k].width, lines[k]);
    }
  }
}

void curve_notes(const EntryNotes &e, std::uint32_t type, const TagNote &note) {
  const std::uint64_t data = e.tag.offset;
  const FamilyLine &row = lines_of(TagFamily::Curve)[0];
  const Field<std::uint32_t> count = report_be32(e.profile, data + row.at);
  if (!count) {
    return; // "(outside the profile)" says so itself
  }
  const std::string line = family_line(e.profile, row, data);
  const Extent own = part_of(e.profile, data, e.tag.size);
  if (type == type_para) {
    const std::uint16_t function_type = static_cast<std::uint16_t>(*count >> 16);
    const bool read = be16_at(own, data + 8).has_value();
    e.add(
        2, line,
        "The data is a parametric curve (para), not a table: the line reads its function type "
        "(" +
            std::to_string(function_type) +
            ") and the two reserved bytes after it as one count. The curve is " +
            parametric_label(read ? std::optional<std::uint16_t>(note.function_type) : std::nullopt,
                             note.params) +
            ".");
  } else if (type != type_curv) {
    e.add(2, line,
          "The data is " + quoted_type(type) +
              ", not a curve: the line reads its bytes 8-11 as an entry count.");
  } else if (e.past_data(data + 8, 4)) {
    e.add(2, line, e.past_data_note(8, 4));
  } else if (*count == 0) {
    e.add(2, line, "A curve of no entries is the identity (output equals input), not a grid.");
  } else if (*count == 1) {
    const Field<std::uint16_t> gamma = be16_at(own, data + 12);
    e.add(2, line,
          "A curve of one entry holds a gamma, not a table: " +
              (gamma ? "gamma " + fixed_decimal(*gamma, 256) + " (stored as " +
                           exact_u8fixed8(*gamma) + ")."
                     : std::string("its value lies past the tag's data.")));
  }
}

void xyz_notes(const EntryNotes &e, std::uint32_t type) {
  const std::uint64_t data = e.tag.offset;
  const FamilyLine &row = lines_of(TagFamily::Xyz)[0];
  if (!report_fixed16(e.profile, data + row.at) && !report_fixed16(e.profile, data + row.at + 4) &&
      !report_fixed16(e.profile, data + row.at + 8)) {
    return;
  }
  const std::string line = family_line(e.profile, row, data);
  if (type != type_xyz) {
    e.add(2, line,
          "The data is " + quoted_type(type) + ", not XYZType: the line reads its " +
              bytes_range(row.at, row.width) + " as three numbers.");
  } else {
    e.past_data_line(2, row.at, row.width, line);
  }
}

// Text (for textType) and Description (for textDescriptionType).
void text_notes(const EntryNotes &e, std::uint32_t type, const TagNote &note, TagFamily family) {
  const std::uint64_t data = e.tag.offset;
  const std::uint64_t k = lines_of(family)[0].at;
  const Field<std::string_view> text = text_at(e.profile, data + k, record_most_line_bytes);
  if (!text) {
    return;
  }
  const std::string line(*text);
  const bool description = family == TagFamily::Description;
  const std::string expected =
      description ? "textDescriptionType (desc)" : std::string("textType (text)");
  if (type == type_mluc) {
    e.add(2, line,
          "The data is a multi-localized text (mluc, " + std::to_string(note.records) +
              (note.records == 1 ? " record" : " records") + " of UTF-16), not " + expected +
              ": the line reads its bytes from " + std::to_string(k) + " on as " +
              (description ? "ASCII " : "") + "text, where mluc keeps its record " +
              (description ? "size" : "count") + ", so it shows none of its texts.");
    return;
  }
  if (type != (description ? type_desc : type_text)) {
    e.add(2, line,
          "The data is " + quoted_type(type) + ", not " + expected +
              ": the line reads its bytes from " + std::to_string(k) + " on as " +
              (description ? "ASCII " : "") + "text.");
    return;
  }
  // A text with no NUL in the tag's own data goes on, in the report, into what follows.
  const std::uint64_t end = std::uint64_t{data} + e.tag.size;
  if (e.tag.past_end || data + k >= end) {
    return;
  }
  const Field<std::string_view> own =
      text_at(part_of(e.profile, data, e.tag.size), data + k, text_search);
  const bool whole = own && data + k + own->size() == end && end - (data + k) <= text_search;
  const Field<std::uint8_t> next = byte_at(e.profile, end);
  if (whole && next && *next != 0) {
    e.add(2, line,
          "The text has no NUL within the tag's " + std::to_string(e.tag.size) +
              " bytes: the line runs on into the bytes after them.");
  }
}

} // namespace

void note_report_lines(ProfileRecord &record, const Extent &profile) {
  // The report's tag lines exist only for a profile it reads: declared at least 132 bytes and
  // held whole by the file.
  if (record.declared_size < smallest_profile || record.file_size < record.declared_size) {
    return;
  }
  std::uint32_t line = report_first_entry_line;
  for (std::uint32_t i = 0; i < record.rows.size(); ++i) {
    const TagRecord &tag = record.tags[i];
    record.rows[i].report_line = line;
    line += entry_line_count(tag_family(tag.signature));
    // Data outside has every line "(outside the profile)"; data that starts in the size word
    // is damage of its own (it starts inside the header).
    if (!tag.type || tag.offset < 4) {
      continue;
    }
    const EntryNotes e{profile, i, tag, record.report_notes};
    const TagNote &note = record.rows[i].note;
    switch (tag_family(tag.signature)) {
    case TagFamily::Table: table_notes(e, *tag.type, note); break;
    case TagFamily::Curve: curve_notes(e, *tag.type, note); break;
    case TagFamily::Xyz: xyz_notes(e, *tag.type); break;
    case TagFamily::Text: text_notes(e, *tag.type, note, TagFamily::Text); break;
    case TagFamily::Description: text_notes(e, *tag.type, note, TagFamily::Description); break;
    case TagFamily::Other: break;
    }
  }
}
