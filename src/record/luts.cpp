// The record's notes on multi-dimensional tables: lutAtoB / lutBtoA (mAB, mBA) and lut8 /
// lut16 (mft1, mft2) channels, grids and table sizes.
#include "record/record_parts.h"

#include "decode/signature.h"

#include <algorithm>
#include <string>

// The table types, by offset from the tag's start:
//
//   lutAtoBType ('mAB ') and lutBtoAType ('mBA ')
//     8     1   input channels i
//     9     1   output channels o
//    24     4   offset of the CLUT from the tag's start, 0 for none
//   CLUT + k    1   grid points along input k (16 bytes, the unused ones 0)
//
//   lut8Type ('mft1') and lut16Type ('mft2')
//     8     1   input channels i
//     9     1   output channels o
//    10     1   grid points g along every input
//    12    36   matrix
//    48     2   lut16: input table entries n (lut8: 256, not stored)
//    50     2   lut16: output table entries m (lut8: 256, not stored)
//   then the input tables (n i entries), the CLUT (g^i o) and the output tables (m o), each
//   entry one byte (lut8) or two (lut16), from offset 48 (lut8) or 52 (lut16)

namespace {

constexpr std::uint32_t type_atob = sig4("mAB ");
constexpr std::uint32_t type_btoa = sig4("mBA ");
constexpr std::uint32_t type_lut8 = sig4("mft1");

// The grid bytes lie in 16 bytes, one an input: more inputs than that have no grid to read.
constexpr std::uint8_t most_grid_inputs = 16;

// The bytes a lut8 or lut16 needs for its tables; at most `cap` (beyond it the count stops).
std::uint64_t lut_bytes(const TagNote &note, bool wide, std::uint64_t cap) {
  std::uint64_t clut = note.outputs;
  for (std::uint8_t k = 0; k < note.inputs && clut <= cap; ++k) {
    clut *= note.grid_points;
  }
  const std::uint64_t width = wide ? 2 : 1;
  const std::uint64_t tables = std::uint64_t{note.input_entries} * note.inputs +
                               std::uint64_t{note.output_entries} * note.outputs;
  return std::min(cap, (wide ? 52 : 48) + width * (tables + std::min(clut, cap)));
}

void read_multi(const Extent &data, std::uint64_t offset, TagNote &note) {
  const Field<std::uint32_t> clut = be32_at(data, offset + 24);
  if (!clut || *clut == 0 || note.inputs > most_grid_inputs) {
    return;
  }
  for (std::uint8_t k = 0; k < note.inputs; ++k) {
    const Field<std::uint8_t> points = byte_at(data, offset + *clut + k);
    if (!points) {
      note.grid.clear();
      note.error = "the colour look-up table lies past the end";
      return;
    }
    note.grid.push_back(*points);
  }
}

void read_lut(const Extent &data, std::uint64_t offset, bool wide, TagNote &note) {
  const Field<std::uint8_t> grid = byte_at(data, offset + 10);
  if (!grid) {
    note.error = "the channel counts are cut short";
    return;
  }
  note.grid_points = *grid;
  if (note.inputs <= most_grid_inputs) {
    note.grid.assign(note.inputs, *grid);
  }
  if (wide) {
    const Field<std::uint16_t> inputs = be16_at(data, offset + 48);
    const Field<std::uint16_t> outputs = be16_at(data, offset + 50);
    if (!inputs || !outputs) {
      note.error = "the table entry counts are cut short";
      return;
    }
    note.input_entries = *inputs;
    note.output_entries = *outputs;
  } else {
    note.input_entries = note.output_entries = 256;
  }
  constexpr std::uint64_t cap = std::uint64_t{1} << 32;
  const std::uint64_t needed = lut_bytes(note, wide, cap);
  const std::uint64_t held = data.end > offset ? data.end - offset : 0;
  if (needed > held) {
    note.error = (needed >= cap ? "the tables need more than 4294967295 bytes; "
                                : "the tables need " + std::to_string(needed) + " bytes; ") +
                 std::to_string(held) + " lie inside the data";
  }
}

} // namespace

TagNote read_lut_note(const Extent &data, std::uint64_t offset, std::uint32_t type) {
  TagNote note;
  const bool multi = type == type_atob || type == type_btoa;
  note.kind = type == type_atob   ? NoteKind::LutAtoB
              : type == type_btoa ? NoteKind::LutBtoA
              : type == type_lut8 ? NoteKind::Lut8
                                  : NoteKind::Lut16;
  const Field<std::uint8_t> inputs = byte_at(data, offset + 8);
  const Field<std::uint8_t> outputs = byte_at(data, offset + 9);
  note.inputs = inputs.value_or(0);
  note.outputs = outputs.value_or(0);
  if (!inputs || !outputs) {
    note.error = "the channel counts are cut short";
    return note;
  }
  if (multi) {
    read_multi(data, offset, note);
  } else {
    read_lut(data, offset, type != type_lut8, note);
  }
  return note;
}
