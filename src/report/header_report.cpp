// The header report: the fields of the 128-byte profile header in the header's own order.
#include "report/report.h"

// The header fields reported, by file offset (all big-endian):
//
//   offset  width  field                         shown as
//     4       4    CMM type                      signature
//     8       1    version, major                two binary-coded decimal digits
//     9       1    version, minor and bug-fix    two nibbles
//    12       4    profile/device class          signature
//    16       4    colour space of the data      signature
//    20       4    profile connection space      signature
//    24    6 x 2   creation date and time        year, month, day, hours, minutes, seconds
//    36       4    file signature ("acsp")       signature
//    40       4    primary platform              signature
//    44       4    flags                         bits 0 and 1
//    48       4    device manufacturer           signature
//    52       4    device model                  signature
//    60       4    device attributes, low half   bits 0 and 1
//    64       4    rendering intent              low 8 bits
//    68    3 x 4   illuminant X, Y, Z            s15Fixed16Numbers
//    80       4    profile creator               hexadecimal
//
// Offsets 0-3 (the size, read by the driver), 10-11, 56-59 and 84-127 are not read.

namespace {

// The bytes read beyond format/layout.h's fields: the minor version's byte and the low half
// of the attributes.
constexpr std::uint64_t header_minor_offset = header_version_offset + 1;
constexpr std::uint64_t header_attributes_low_offset = header_attributes_offset + 4;

// Bits `shift` and up of `value`, masked; nothing stays nothing.
Field<std::uint32_t> bits(Field<std::uint32_t> value, unsigned shift, std::uint32_t mask) {
  if (!value) {
    return std::nullopt;
  }
  return *value >> shift & mask;
}

// Two binary-coded decimal digits, taken by plain arithmetic: a nibble above 9 still counts.
Field<std::uint32_t> bcd(Field<std::uint8_t> value) {
  if (!value) {
    return std::nullopt;
  }
  return *value / 16 * 10 + *value % 16;
}

// "Profile version number: %d.%d.%d\n".
char *put_version_line(char *to, const ProfileImage &image) {
  const Field<std::uint32_t> minor = widen(byte_at(image, header_minor_offset));
  to = put_literal(to, "Profile version number: ");
  to = put_decimal(to, bcd(byte_at(image, header_version_offset)));
  *to++ = '.';
  to = put_decimal(to, bits(minor, 4, 0xF));
  *to++ = '.';
  to = put_decimal(to, bits(minor, 0, 0xF));
  *to = '\n';
  return to + 1;
}

// "Date of first creation: %d-%02d-%02d, %02d:%02d:%02d\n".
char *put_date_line(char *to, const ProfileImage &image) {
  to = put_literal(to, "Date of first creation: ");
  to = put_decimal(to, widen(be16_at(image, header_date_offset)));
  *to++ = '-';
  to = put_decimal2(to, widen(be16_at(image, header_date_offset + 2)));
  *to++ = '-';
  to = put_decimal2(to, widen(be16_at(image, header_date_offset + 4)));
  to = put_literal(to, ", ");
  to = put_decimal2(to, widen(be16_at(image, header_date_offset + 6)));
  *to++ = ':';
  to = put_decimal2(to, widen(be16_at(image, header_date_offset + 8)));
  *to++ = ':';
  to = put_decimal2(to, widen(be16_at(image, header_date_offset + 10)));
  *to = '\n';
  return to + 1;
}

// "Profile creator: %X\n".
char *put_creator_line(char *to, const ProfileImage &image) {
  to = put_hex(put_literal(to, "Profile creator: "), be32_at(image, header_creator_offset));
  *to = '\n';
  return to + 1;
}

} // namespace

void report_header(const ProfileImage &image, Output &out) {
  const Field<std::uint32_t> flags = be32_at(image, header_flags_offset);
  const Field<std::uint32_t> attributes = be32_at(image, header_attributes_low_offset);

  const Lines lines = begin_lines(out, report_header_lines);
  char *p =
      put_signature_line(lines.start, "CMM Type signature: ", be32_at(image, header_cmm_offset));
  p = put_version_line(p, image);
  p = put_signature_line(p, "Profile/Device Class: ", be32_at(image, header_class_offset));
  p = put_literal(p, "(scnr = input, mntr = display, output = prtr)\n");
  p = put_signature_line(p, "Color space: ", be32_at(image, header_space_offset));
  p = put_signature_line(p, "Profile Connection Space: ", be32_at(image, header_pcs_offset));
  p = put_date_line(p, image);
  p = put_signature_line(p, "acsp signature: ", be32_at(image, header_magic_offset));
  p = put_signature_line(p, "Primary plattform: ", be32_at(image, header_platform_offset));
  p = put_line(p, "Embedded: ", bits(flags, 0, 1));
  p = put_line(p, "Cannot be used independently from embedded: ", bits(flags, 1, 1));
  p = put_signature_line(p, "Device manufacturer: ", be32_at(image, header_manufacturer_offset));
  p = put_signature_line(p, "Device model: ", be32_at(image, header_model_offset));
  p = put_line(p, "Transparency: ", bits(attributes, 0, 1));
  p = put_line(p, "Matte: ", bits(attributes, 1, 1));
  p = put_line(p, "Rendering intent: ", bits(be32_at(image, header_intent_offset), 0, 0xFF));
  p = put_literal(p, "(0 = percpt., 1 = rel.color., 2 = sat., 3 = abs.color.)\n");
  p = put_literal(p, "Illuminant of connection space:\n");
  p = put_xyz_line(p, fixed16_at(image, header_illuminant_offset),
                   fixed16_at(image, header_illuminant_offset + 4),
                   fixed16_at(image, header_illuminant_offset + 8));
  p = put_creator_line(p, image);
  end_lines(out, lines, p);
}
