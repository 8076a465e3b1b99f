// The record's notes on multi-dimensional tables: lutAtoB / lutBtoA (mAB, mBA) and lut8 /
// lut16 (mft1, mft2) channels, grids and table sizes, and their input and output curves.
#include "record/record_parts.h"

#include "decode/signature.h"
#include "format/types.h"

#include <algorithm>
#include <iterator>
#include <string>

// The table types, by offset from the tag's start:
//
//   lutAtoBType ('mAB ') and lutBtoAType ('mBA ')
//     8     1   input channels i
//     9     1   output channels o
//    12     4   offset of the B curves from the tag's start, 0 for none
//    16     4   offset of the matrix, 0 for none
//    20     4   offset of the M curves, 0 for none
//    24     4   offset of the CLUT, 0 for none
//    28     4   offset of the A curves, 0 for none
//   CLUT + k    1   grid points along input k (16 bytes, the unused ones 0)
//   CLUT + 16   1   precision: 1 or 2 bytes an entry
//   A curve set: one curve an input channel (mAB) or output channel (mBA); M and B: one an
//   output (mAB) or input (mBA) channel. Each a curv or para, the next at the 4-byte boundary
//   after it. mAB applies A, CLUT, M, matrix, B; mBA B, matrix, M, CLUT, A.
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

// The curves of one LUT entry, before their sameness and the points are settled.
struct TagCurves {
  const TagRecord &tag;
  std::uint32_t index;
  std::vector<LutCurveRecord> curves;
};

void add(TagCurves &out, LutStage stage, std::uint32_t channel, CurveRecord curve) {
  curve.tag = out.tag.signature;
  curve.index = out.index;
  out.curves.push_back({stage, channel, std::move(curve)});
}

// A set that cannot be read from `channel` on: one entry says why.
void add_unread(TagCurves &out, LutStage stage, std::uint32_t channel, std::string error,
                std::string label = "unreadable") {
  CurveRecord curve;
  curve.error = std::move(error);
  curve.label = std::move(label);
  add(out, stage, channel, std::move(curve));
}

// Past the first record_most_lut_channels of `count` channels, one entry says they are not
// read; returns how many are.
std::uint32_t channels_read(TagCurves &out, LutStage stage, std::uint32_t count) {
  if (count <= record_most_lut_channels) {
    return count;
  }
  add_unread(out, stage, record_most_lut_channels,
             std::to_string(count) + " channels: the curves of the first " +
                 std::to_string(record_most_lut_channels) + " are read",
             "not read");
  return record_most_lut_channels;
}

// lut8/lut16: `count` tables of `entries` entries `width` bytes wide, from file offset `first`.
void add_tables(TagCurves &out, const Extent &data, LutStage stage, std::uint64_t first,
                std::uint32_t count, std::uint32_t entries, std::uint8_t width) {
  const std::uint32_t read = std::min(count, record_most_lut_channels);
  for (std::uint32_t k = 0; k < read; ++k) {
    CurveRecord curve;
    read_table_entries(data, first + std::uint64_t{k} * entries * width, entries, width, "table",
                       curve);
    curve.label = curve_label(curve);
    add(out, stage, k, std::move(curve));
  }
  channels_read(out, stage, count);
}

void read_lut_tables(TagCurves &out, const Extent &data, bool wide) {
  const std::uint64_t offset = out.tag.offset;
  const Field<std::uint8_t> inputs = byte_at(data, offset + 8);
  const Field<std::uint8_t> outputs = byte_at(data, offset + 9);
  const Field<std::uint8_t> grid = byte_at(data, offset + 10);
  if (!inputs || !outputs || !grid) {
    add_unread(out, LutStage::Input, 0, "the channel counts are cut short");
    return;
  }
  std::uint32_t input_entries = 256;
  std::uint32_t output_entries = 256;
  if (wide) {
    const Field<std::uint16_t> n = be16_at(data, offset + 48);
    const Field<std::uint16_t> m = be16_at(data, offset + 50);
    if (!n || !m) {
      add_unread(out, LutStage::Input, 0, "the table entry counts are cut short");
      return;
    }
    input_entries = *n;
    output_entries = *m;
  }
  const std::uint8_t width = wide ? 2 : 1;
  const std::uint64_t tables = offset + (wide ? 52 : 48);
  // The CLUT's entries, g^i o: past 2^34 (beyond any profile) the count stops.
  constexpr std::uint64_t cap = std::uint64_t{1} << 34;
  std::uint64_t clut = *outputs;
  for (std::uint8_t k = 0; k < *inputs && clut < cap; ++k) {
    clut = std::min(cap, clut * *grid);
  }
  add_tables(out, data, LutStage::Input, tables, *inputs, input_entries, width);
  const std::uint64_t input_tables = std::uint64_t{*inputs} * input_entries;
  const std::uint64_t after = tables + width * (input_tables + clut);
  add_tables(out, data, LutStage::Output, after, *outputs, output_entries, width);
}

// lutAtoB/lutBtoA: `count` curves from the offset stored at `field`, if any.
void add_curve_set(TagCurves &out, const Extent &data, LutStage stage, std::uint64_t field,
                   std::uint32_t count) {
  const std::uint64_t offset = out.tag.offset;
  const Field<std::uint32_t> start = be32_at(data, offset + field);
  if (!start) {
    add_unread(out, stage, 0, "the curves' offset is cut short");
    return;
  }
  if (*start == 0) {
    return; // the set is left out
  }
  std::uint64_t at = offset + *start;
  const std::uint32_t read = std::min(count, record_most_lut_channels);
  for (std::uint32_t k = 0; k < read; ++k) {
    add(out, stage, k, read_curve(data, at, out.tag.signature, out.index));
    const std::optional<std::uint64_t> length = curve_length(data, at);
    if (!length) {
      if (k + 1 < count) {
        add_unread(out, stage, k + 1, "the curve before it has no length to step over");
      }
      return;
    }
    at += (*length + 3) / 4 * 4;
  }
  channels_read(out, stage, count);
}

void read_lut_sets(TagCurves &out, const Extent &data, bool atob) {
  const Field<std::uint8_t> inputs = byte_at(data, std::uint64_t{out.tag.offset} + 8);
  const Field<std::uint8_t> outputs = byte_at(data, std::uint64_t{out.tag.offset} + 9);
  if (!inputs || !outputs) {
    add_unread(out, atob ? LutStage::A : LutStage::B, 0, "the channel counts are cut short");
    return;
  }
  if (atob) {
    add_curve_set(out, data, LutStage::A, 28, *inputs);
    add_curve_set(out, data, LutStage::M, 20, *outputs);
    add_curve_set(out, data, LutStage::B, 12, *outputs);
  } else {
    add_curve_set(out, data, LutStage::B, 12, *inputs);
    add_curve_set(out, data, LutStage::M, 20, *inputs);
    add_curve_set(out, data, LutStage::A, 28, *outputs);
  }
}

} // namespace

TagNote read_lut_note(const Extent &data, std::uint64_t offset, std::uint32_t type) {
  TagNote note;
  const bool multi = type == type_mab || type == type_mba;
  note.kind = type == type_mab    ? NoteKind::LutAtoB
              : type == type_mba  ? NoteKind::LutBtoA
              : type == type_mft1 ? NoteKind::Lut8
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
    read_lut(data, offset, type != type_mft1, note);
  }
  return note;
}

void read_lut_curves(ProfileRecord &record, const Extent &profile) {
  std::vector<std::uint32_t> listed; // spans
  std::uint64_t budget = record_compare_budget;
  std::uint64_t points = record_most_lut_points;
  for (std::uint32_t i = 0; i < record.rows.size() && listed.size() < record_most_lut_tags; ++i) {
    const TagRecord &tag = record.tags[i];
    const NoteKind kind = record.rows[i].note.kind;
    if (kind != NoteKind::LutAtoB && kind != NoteKind::LutBtoA && kind != NoteKind::Lut8 &&
        kind != NoteKind::Lut16) {
      continue;
    }
    if (std::find(listed.begin(), listed.end(), tag.span) != listed.end()) {
      continue; // its row's shares name the entry listed
    }
    listed.push_back(tag.span);
    const Extent data = part_of(profile, tag.offset, tag.size);
    TagCurves out{tag, i, {}};
    if (kind == NoteKind::Lut8 || kind == NoteKind::Lut16) {
      read_lut_tables(out, data, kind == NoteKind::Lut16);
    } else {
      read_lut_sets(out, data, kind == NoteKind::LutAtoB);
    }
    // Identical curves of the tag are drawn once: the first of them keeps the points.
    const auto base = static_cast<std::uint32_t>(record.lut_curves.size());
    for (std::size_t k = 0; k < out.curves.size(); ++k) {
      CurveRecord &curve = out.curves[k].curve;
      for (std::size_t j = 0; j < k; ++j) {
        const CurveRecord &earlier = out.curves[j].curve;
        if (!earlier.same_as && same_function(profile, earlier, curve, budget)) {
          curve.same_as = base + static_cast<std::uint32_t>(j);
          curve.points.clear();
          break;
        }
      }
      if (curve.points.size() > points) {
        curve.points.clear();
        curve.error += (curve.error.empty() ? "" : "; ") + std::string("not sampled: the record ") +
                       "holds at most " + std::to_string(record_most_lut_points) +
                       " points of LUT curves";
      }
      points -= curve.points.size();
    }
    record.lut_curves.insert(record.lut_curves.end(), std::make_move_iterator(out.curves.begin()),
                             std::make_move_iterator(out.curves.end()));
  }
}
