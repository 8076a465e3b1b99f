// The tag table report: the tag count, then every tag-table entry with its family's values.
#include "report/report.h"
#include "report/report_lines.h"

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

constexpr std::uint32_t sig(const char (&name)[5]) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}

void put_text_line(Output &out, Field<std::string_view> text) {
  if (text) {
    put_tag_text(out, *text);
  } else {
    put_text(out, outside_text);
  }
  put_text(out, "\n");
}

} // namespace

TagFamily tag_family(std::uint32_t signature) {
  switch (signature) {
  case sig("A2B0"):
  case sig("A2B1"):
  case sig("A2B2"):
  case sig("B2A0"):
  case sig("B2A1"):
  case sig("B2A2"):
  case sig("gamt"):
  case sig("pre0"):
  case sig("pre1"):
  case sig("pre2"): return TagFamily::Table;
  case sig("bXYZ"):
  case sig("gXYZ"):
  case sig("rXYZ"):
  case sig("lumi"):
  case sig("bkpt"):
  case sig("wtpt"):
  case sig("1amt"): return TagFamily::Xyz; // begins with the digit one
  case sig("bTRC"):
  case sig("gTRC"):
  case sig("rTRC"): return TagFamily::Curve;
  case sig("targ"):
  case sig("cprt"): return TagFamily::Text;
  case sig("dmnd"):
  case sig("dmdd"):
  case sig("desc"):
  case sig("scrd"):
  case sig("vued"): return TagFamily::Description;
  default: return TagFamily::Other;
  }
}

Field<TagEntry> tag_entry_at(const ProfileImage &image, std::uint32_t index) {
  const std::uint64_t entry = 132 + 12 * std::uint64_t{index};
  // The count comes from the file: an entry may lie partly or wholly past the image's end.
  if (!inside(image, entry, 12)) {
    return std::nullopt;
  }
  return TagEntry{*be32_at(image, entry), *be32_at(image, entry + 4), *be32_at(image, entry + 8)};
}

namespace {

void report_tag(const ProfileImage &image, const TagEntry &entry, Output &out) {
  // 64-bit, so that D + k cannot wrap round past 2^32 to the start of the file.
  const std::uint64_t data = entry.offset;

  put_signature_line(out, "Tag: ", entry.signature);
  put_line(out, "Size: ", entry.size);
  switch (tag_family(entry.signature)) {
  case TagFamily::Table:
    put_text(out, "Precision: ");
    put_char(out, byte_at(image, data + 3));
    put_text(out, " (1 = 8 bit, 2 = 16 bit)\n");
    put_line(out, "Input channels: ", widen(byte_at(image, data + 8)));
    put_line(out, "Output channels: ", widen(byte_at(image, data + 9)));
    put_line(out, "Grid points: ", widen(byte_at(image, data + 10)));
    put_line(out, "Input table entries: ", widen(be16_at(image, data + 48)));
    put_line(out, "Output table entries: ", widen(be16_at(image, data + 50)));
    break;
  case TagFamily::Xyz: put_xyz_line(out, image, data + 8); break;
  case TagFamily::Curve: put_line(out, "Grid points: ", be32_at(image, data + 8)); break;
  case TagFamily::Text: put_text_line(out, text_at(image, data + 8)); break;
  case TagFamily::Description: put_text_line(out, text_at(image, data + 12)); break;
  case TagFamily::Other: break;
  }
  put_text(out, "\n");
}

} // namespace

void report_tags(const ProfileImage &image, Output &out) {
  const Field<std::uint32_t> count = be32_at(image, 128);
  put_line(out, "Tag count: ", count);
  // Once a write has failed the rest of the report would be lost all the same.
  for (std::uint32_t i = 0; count && i < *count && !out.failed; ++i) {
    const Field<TagEntry> entry = tag_entry_at(image, i);
    if (!entry) { // the walk stops at the first entry that is not wholly there
      put_text(out, "Tag table ends outside the profile.\n");
      return;
    }
    report_tag(image, *entry, out);
  }
}
