// Line shapes that both reports write into lines reserved by begin_lines; each returns
// where it stopped.
#pragma once

#include "decode/decode.h"

// "label%d\n".
inline char *put_line(char *to, std::string_view label, Field<std::uint32_t> value) {
  to = put_decimal(put_literal(to, label), value);
  *to = '\n';
  return to + 1;
}

// The label, then the signature's four characters and the line feed.
inline char *put_signature_line(char *to, std::string_view label, Field<std::uint32_t> sig) {
  return put_signature(put_literal(to, label), sig);
}

// "X = %e, Y = %e, Z = %e\n" from three s15Fixed16Numbers at `offset`.
inline char *put_xyz_line(char *to, const ProfileImage &image, std::uint64_t offset) {
  to = put_literal(to, "X = ");
  to = put_number_e(to, fixed16_at(image, offset));
  to = put_literal(to, ", Y = ");
  to = put_number_e(to, fixed16_at(image, offset + 4));
  to = put_literal(to, ", Z = ");
  to = put_number_e(to, fixed16_at(image, offset + 8));
  *to = '\n';
  return to + 1;
}

// One line on its own: "label%d\n".
inline void put_one_line(Output &out, std::string_view label, Field<std::uint32_t> value) {
  end_lines(out, put_line(begin_lines(out, 1), label, value), 1);
}
