// Line shapes that both reports write.
#pragma once

#include "decode/decode.h"

inline void put_line(Output &out, std::string_view label, Field<std::uint32_t> value) {
  put_text(out, label);
  put_decimal(out, value);
  put_text(out, "\n");
}

inline void put_signature_line(Output &out, std::string_view label, Field<std::uint32_t> sig) {
  put_text(out, label);
  put_signature(out, sig);
}

// "X = %e, Y = %e, Z = %e\n" from three s15Fixed16Numbers at `offset`.
inline void put_xyz_line(Output &out, const ProfileImage &image, std::uint64_t offset) {
  put_text(out, "X = ");
  put_number_e(out, fixed16_at(image, offset));
  put_text(out, ", Y = ");
  put_number_e(out, fixed16_at(image, offset + 4));
  put_text(out, ", Z = ");
  put_number_e(out, fixed16_at(image, offset + 8));
  put_text(out, "\n");
}
