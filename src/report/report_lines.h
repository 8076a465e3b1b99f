// Line shapes that both reports write; each reserves its line once (see begin_line).
#pragma once

#include "decode/decode.h"

// A line that is its label alone, or an empty line.
inline void put_fixed_line(Output &out, std::string_view text) {
  end_line(out, put_literal(begin_line(out), text));
}

// "label%d\n".
inline void put_line(Output &out, std::string_view label, Field<std::uint32_t> value) {
  char *p = put_decimal(put_literal(begin_line(out), label), value);
  *p = '\n';
  end_line(out, p + 1);
}

// The label, then the signature's four characters and the line feed.
inline void put_signature_line(Output &out, std::string_view label, Field<std::uint32_t> sig) {
  end_line(out, put_signature(put_literal(begin_line(out), label), sig));
}

// "X = %e, Y = %e, Z = %e\n" from three s15Fixed16Numbers at `offset`.
inline void put_xyz_line(Output &out, const ProfileImage &image, std::uint64_t offset) {
  char *p = put_literal(begin_line(out), "X = ");
  p = put_number_e(p, fixed16_at(image, offset));
  p = put_literal(p, ", Y = ");
  p = put_number_e(p, fixed16_at(image, offset + 4));
  p = put_literal(p, ", Z = ");
  p = put_number_e(p, fixed16_at(image, offset + 8));
  *p = '\n';
  end_line(out, p + 1);
}
