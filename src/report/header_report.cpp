// The header report: the fields of the 128-byte profile header in the header's own order.
#include "report/report.h"
#include "report/report_lines.h"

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

namespace at {
constexpr std::uint64_t cmm = 4, version_major = 8, version_minor = 9, device_class = 12,
                        colour_space = 16, connection_space = 20, date = 24, file_signature = 36,
                        platform = 40, flags = 44, manufacturer = 48, model = 52, attributes = 60,
                        intent = 64, illuminant = 68, creator = 80;
} // namespace at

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
void put_version_line(Output &out, const ProfileImage &image) {
  const Field<std::uint32_t> minor = widen(byte_at(image, at::version_minor));
  char *p = put_literal(begin_line(out), "Profile version number: ");
  p = put_decimal(p, bcd(byte_at(image, at::version_major)));
  *p++ = '.';
  p = put_decimal(p, bits(minor, 4, 0xF));
  *p++ = '.';
  p = put_decimal(p, bits(minor, 0, 0xF));
  *p = '\n';
  end_line(out, p + 1);
}

// "Date of first creation: %d-%02d-%02d, %02d:%02d:%02d\n".
void put_date_line(Output &out, const ProfileImage &image) {
  char *p = put_literal(begin_line(out), "Date of first creation: ");
  p = put_decimal(p, widen(be16_at(image, at::date)));
  *p++ = '-';
  p = put_decimal2(p, widen(be16_at(image, at::date + 2)));
  *p++ = '-';
  p = put_decimal2(p, widen(be16_at(image, at::date + 4)));
  p = put_literal(p, ", ");
  p = put_decimal2(p, widen(be16_at(image, at::date + 6)));
  *p++ = ':';
  p = put_decimal2(p, widen(be16_at(image, at::date + 8)));
  *p++ = ':';
  p = put_decimal2(p, widen(be16_at(image, at::date + 10)));
  *p = '\n';
  end_line(out, p + 1);
}

// "Profile creator: %X\n".
void put_creator_line(Output &out, const ProfileImage &image) {
  char *p = put_hex(put_literal(begin_line(out), "Profile creator: "), be32_at(image, at::creator));
  *p = '\n';
  end_line(out, p + 1);
}

} // namespace

void report_header(const ProfileImage &image, Output &out) {
  const Field<std::uint32_t> flags = be32_at(image, at::flags);
  const Field<std::uint32_t> attributes = be32_at(image, at::attributes);

  put_signature_line(out, "CMM Type signature: ", be32_at(image, at::cmm));
  put_version_line(out, image);
  put_signature_line(out, "Profile/Device Class: ", be32_at(image, at::device_class));
  put_fixed_line(out, "(scnr = input, mntr = display, output = prtr)\n");
  put_signature_line(out, "Color space: ", be32_at(image, at::colour_space));
  put_signature_line(out, "Profile Connection Space: ", be32_at(image, at::connection_space));
  put_date_line(out, image);
  put_signature_line(out, "acsp signature: ", be32_at(image, at::file_signature));
  put_signature_line(out, "Primary plattform: ", be32_at(image, at::platform));
  put_line(out, "Embedded: ", bits(flags, 0, 1));
  put_line(out, "Cannot be used independently from embedded: ", bits(flags, 1, 1));
  put_signature_line(out, "Device manufacturer: ", be32_at(image, at::manufacturer));
  put_signature_line(out, "Device model: ", be32_at(image, at::model));
  put_line(out, "Transparency: ", bits(attributes, 0, 1));
  put_line(out, "Matte: ", bits(attributes, 1, 1));
  put_line(out, "Rendering intent: ", bits(be32_at(image, at::intent), 0, 0xFF));
  put_fixed_line(out, "(0 = percpt., 1 = rel.color., 2 = sat., 3 = abs.color.)\n");
  put_fixed_line(out, "Illuminant of connection space:\n");
  put_xyz_line(out, image, at::illuminant);
  put_creator_line(out, image);
}
