// The header report: the fields of the 128-byte profile header in the header's own order.
#include "report/report.h"
#include "report/report_lines.h"

namespace {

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

} // namespace

void report_header(const ProfileImage &image, Output &out) {
  const Field<std::uint8_t> minor = byte_at(image, 9);
  const Field<std::uint32_t> flags = be32_at(image, 44);
  const Field<std::uint32_t> attributes = be32_at(image, 60);

  put_signature_line(out, "CMM Type signature: ", be32_at(image, 4));
  put_text(out, "Profile version number: ");
  put_decimal(out, bcd(byte_at(image, 8)));
  put_text(out, ".");
  put_decimal(out, bits(widen(minor), 4, 0xF));
  put_text(out, ".");
  put_decimal(out, bits(widen(minor), 0, 0xF));
  put_text(out, "\n");
  put_signature_line(out, "Profile/Device Class: ", be32_at(image, 12));
  put_text(out, "(scnr = input, mntr = display, output = prtr)\n");
  put_signature_line(out, "Color space: ", be32_at(image, 16));
  put_signature_line(out, "Profile Connection Space: ", be32_at(image, 20));
  put_text(out, "Date of first creation: ");
  put_decimal(out, widen(be16_at(image, 24)));
  put_text(out, "-");
  put_decimal2(out, widen(be16_at(image, 26)));
  put_text(out, "-");
  put_decimal2(out, widen(be16_at(image, 28)));
  put_text(out, ", ");
  put_decimal2(out, widen(be16_at(image, 30)));
  put_text(out, ":");
  put_decimal2(out, widen(be16_at(image, 32)));
  put_text(out, ":");
  put_decimal2(out, widen(be16_at(image, 34)));
  put_text(out, "\n");
  put_signature_line(out, "acsp signature: ", be32_at(image, 36));
  put_signature_line(out, "Primary plattform: ", be32_at(image, 40));
  put_line(out, "Embedded: ", bits(flags, 0, 1));
  put_line(out, "Cannot be used independently from embedded: ", bits(flags, 1, 1));
  put_signature_line(out, "Device manufacturer: ", be32_at(image, 48));
  put_signature_line(out, "Device model: ", be32_at(image, 52));
  put_line(out, "Transparency: ", bits(attributes, 0, 1));
  put_line(out, "Matte: ", bits(attributes, 1, 1));
  put_line(out, "Rendering intent: ", bits(be32_at(image, 64), 0, 0xFF));
  put_text(out, "(0 = percpt., 1 = rel.color., 2 = sat., 3 = abs.color.)\n");
  put_text(out, "Illuminant of connection space:\n");
  put_xyz_line(out, image, 68);
  put_text(out, "Profile creator: ");
  put_hex(out, be32_at(image, 80));
  put_text(out, "\n");
}
