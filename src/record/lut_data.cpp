// The LUT types' typed records: lut8 and lut16 (mft1, mft2) tables, and lutAtoB and lutBtoA
// (mAB, mBA) elements, with what is wrong in their layout. luts.cpp draws the layouts.
#include "record/tag_data_parts.h"

#include "format/types.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr std::uint64_t count_stop = std::uint64_t{1} << 40;
constexpr std::uint64_t ab_matrix_bytes = 48;
constexpr std::uint64_t clut_head = 20; // 16 grid bytes, precision, 3 padding

// outputs x the grid points along each input, stopping at count_stop.
std::uint64_t grid_entries(std::uint8_t outputs, const std::uint8_t *grid, std::uint8_t inputs) {
  std::uint64_t entries = outputs;
  for (std::uint8_t k = 0; k < inputs; ++k) {
    entries = std::min(count_stop, entries * grid[k]);
  }
  return entries;
}

// A table's entry count outside the 2 to 4096 lut16 allows.
void check_entries(const std::string &name, std::string_view side, std::uint32_t entries,
                   std::vector<TagFault> &faults) {
  if (entries < 2 || entries > 4096) {
    faults.push_back(fault("bad-lut", "its " + name + "'s " + std::string(side) + " tables have " +
                                          counted_text(entries, "entry", "entries") +
                                          " each, outside 2 to 4096"));
  }
}

// A part of an mAB or mBA: its name and bytes from the tag's start.
struct Element {
  std::string name;
  std::uint64_t start = 0, end = 0;
};

// The curve set at `offset` from the tag's start: `count` curves, the next at the 4-byte
// boundary after each; reading stops at a type that is not a curve or at the data's end.
CurveSet read_set(const SpanData &span, std::uint32_t offset, std::uint32_t count,
                  const std::string &name, std::vector<TagFault> &faults) {
  CurveSet set;
  set.offset = offset;
  const std::uint64_t end = span.offset + span.size;
  std::uint64_t at = span.offset + offset;
  for (std::uint32_t k = 0; k < count && take_step(span); ++k) {
    const Field<std::uint32_t> type = be32_at(span.data, at);
    if (!type || (*type != type_curv && *type != type_para)) {
      break;
    }
    SegmentCurve curve;
    curve.type = *type;
    curve.at = at;
    const std::string what = name + " curve " + std::to_string(k + 1);
    const std::uint64_t room = end > at ? end - at : 0;
    std::vector<TagFault> found;
    if (*type == type_curv) {
      curve.curv = read_curv_at(span.data, at, room, what, true, found);
      curve.length = 12 + 2 * std::uint64_t{curve.curv.declared};
    } else {
      curve.para = read_para_at(span.data, at, room, what, true, found);
      curve.length = para_length(curve.para.function_type);
    }
    faults.insert(faults.end(), found.begin(), found.end());
    set.end = at + curve.length;
    ++set.stepped;
    at += (curve.length + 3) / 4 * 4;
    if (set.curves.size() < record_most_set_curves) {
      set.curves.push_back(std::move(curve));
    }
    if (!found.empty()) {
      break; // the next curve's place is not known
    }
  }
  return set;
}

} // namespace

TypedValue read_mft(const SpanData &span, std::vector<TagFault> &faults) {
  MftData mft;
  const Extent &data = span.data;
  const std::uint64_t base = span.offset;
  const std::string name = type_name(span.type);
  mft.wide = span.type == type_mft2;
  const Field<std::uint8_t> inputs = byte_at(data, base + 8);
  const Field<std::uint8_t> outputs = byte_at(data, base + 9);
  const Field<std::uint8_t> grid = byte_at(data, base + 10);
  const Field<std::uint8_t> pad = byte_at(data, base + 11);
  if (!inputs || !outputs || !grid || !pad) {
    return mft;
  }
  mft.inputs = *inputs;
  mft.outputs = *outputs;
  mft.grid = *grid;
  for (std::size_t k = 0; k < mft.matrix.size(); ++k) {
    mft.matrix[k] = fixed16_at(data, base + 12 + 4 * k).value_or(Fixed16{}).raw / 65536.0;
  }
  if (*pad != 0) {
    faults.push_back(
        fault("bad-lut", "its " + name + "'s padding byte 11 is " + hex_byte(*pad) + ", not 0"));
  }
  if (*grid < 2 && *inputs > 0) {
    faults.push_back(fault("bad-lut", "its " + name + "'s CLUT has " +
                                          counted_text(*grid, "grid point", "grid points") +
                                          " a side; it needs 2 or more"));
  }
  std::uint64_t tables = base + 48;
  mft.input_entries = mft.output_entries = 256;
  if (mft.wide) {
    const Field<std::uint16_t> n = be16_at(data, base + 48);
    const Field<std::uint16_t> m = be16_at(data, base + 50);
    if (!n || !m) {
      return mft;
    }
    mft.input_entries = *n;
    mft.output_entries = *m;
    check_entries(name, "input", *n, faults);
    check_entries(name, "output", *m, faults);
    tables = base + 52;
  }
  const std::uint8_t width = mft.wide ? 2 : 1;
  std::uint64_t clut = *outputs;
  for (std::uint8_t k = 0; k < *inputs; ++k) {
    clut = std::min(count_stop, clut * *grid);
  }
  mft.clut_entries = clut;
  const std::uint64_t input_count = std::uint64_t{mft.input_entries} * *inputs;
  const std::uint64_t output_count = std::uint64_t{mft.output_entries} * *outputs;
  mft.input_tables = view_of(data, tables, input_count, width);
  const std::uint64_t clut_at = tables + width * input_count;
  mft.clut = view_of(data, clut_at, clut, width);
  const std::uint64_t output_at = clut_at + width * clut;
  mft.output_tables = view_of(data, output_at, output_count, width);
  const std::uint64_t needed = output_at + width * output_count - base;
  if (needed > span.size) {
    faults.push_back(fault(
        "count-past-tag", "its " + name + " needs " + number_text(needed) +
                              " bytes for its tables (" + counted_text(*inputs, "input", "inputs") +
                              " of " + counted_text(mft.input_entries, "entry", "entries") + ", " +
                              counted_text(*grid, "grid point", "grid points") + " a side, " +
                              counted_text(*outputs, "output", "outputs") + " of " +
                              counted_text(mft.output_entries, "entry", "entries") + "); it has " +
                              number_text(span.size)));
  }
  return mft;
}

TypedValue read_lut_ab(const SpanData &span, std::vector<TagFault> &faults) {
  LutAbData lut;
  const Extent &data = span.data;
  const std::uint64_t base = span.offset;
  const std::string name = type_name(span.type);
  lut.atob = span.type == type_mab;
  const Field<std::uint8_t> inputs = byte_at(data, base + 8);
  const Field<std::uint8_t> outputs = byte_at(data, base + 9);
  if (!inputs || !outputs) {
    return lut;
  }
  lut.inputs = *inputs;
  lut.outputs = *outputs;
  // The head holds the offsets: no element may lie in it.
  std::vector<Element> elements = {{"head", 0, 32}};
  // Where an element starts: on a 4-byte boundary, inside the data.
  const auto placed = [&](std::uint64_t field, const std::string &what) -> std::uint32_t {
    const Field<std::uint32_t> offset = be32_at(data, base + field);
    if (!offset || *offset == 0) {
      return 0;
    }
    const std::string said =
        "its " + name + "'s offset of the " + what + ", " + number_text(*offset) + ", ";
    if (*offset % 4 != 0) {
      faults.push_back(fault("bad-lut", said + "is not a multiple of 4"));
    }
    if (*offset >= span.size) {
      faults.push_back(fault("count-past-tag",
                             said + "lies past its " + counted_text(span.size, "byte", "bytes")));
      return 0;
    }
    return *offset;
  };
  // An element whose end lies past the data.
  const auto bounded = [&](const std::string &what, std::uint64_t start, std::uint64_t end) {
    elements.push_back({what, start, std::min<std::uint64_t>(end, span.size)});
    if (end > span.size) {
      faults.push_back(fault("count-past-tag", "its " + name + "'s " + what + ": bytes " +
                                                   number_text(start) + " to " +
                                                   number_text(end - 1) + ", past its " +
                                                   counted_text(span.size, "byte", "bytes")));
    }
  };
  const auto set = [&](CurveSet &into, std::uint64_t field, std::uint32_t count,
                       const char *letter) {
    const std::string what = std::string(letter) + " curves";
    const std::uint32_t offset = placed(field, what);
    if (offset == 0) {
      return;
    }
    into = read_set(span, offset, count, "its " + name + "'s " + letter, faults);
    if (into.stepped > 0) {
      elements.push_back({what, offset, std::min(into.end - base, std::uint64_t{span.size})});
    }
  };
  // The A curves meet the device side, the B curves the connection space.
  const std::uint8_t device = lut.atob ? *inputs : *outputs;
  const std::uint8_t pcs = lut.atob ? *outputs : *inputs;
  set(lut.b, 12, pcs, "B");
  set(lut.m, 20, pcs, "M");
  set(lut.a, 28, device, "A");
  if (const std::uint32_t matrix = placed(16, "matrix")) {
    lut.matrix_offset = matrix;
    bounded("matrix", matrix, matrix + ab_matrix_bytes);
    if (matrix + ab_matrix_bytes <= span.size) {
      std::array<double, 12> values{};
      for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = fixed16_at(data, base + matrix + 4 * k).value_or(Fixed16{}).raw / 65536.0;
      }
      lut.matrix = values;
    }
  }
  if (const std::uint32_t clut = placed(24, "CLUT")) {
    ClutData &table = lut.clut;
    table.offset = clut;
    for (std::size_t k = 0; k < table.grid.size(); ++k) {
      table.grid[k] = byte_at(data, base + clut + k).value_or(0);
    }
    table.precision = byte_at(data, base + clut + 16).value_or(0);
    const std::uint8_t along = std::min<std::uint8_t>(*inputs, 16);
    for (std::uint8_t k = 0; k < along && clut + clut_head <= span.size; ++k) {
      if (table.grid[k] < 2) {
        faults.push_back(
            fault("bad-lut", "its " + name + "'s CLUT has " +
                                 counted_text(table.grid[k], "grid point", "grid points") +
                                 " along input " + std::to_string(k + 1) + "; it needs 2 or more"));
        break;
      }
    }
    if ((table.precision != 1 && table.precision != 2) && clut + clut_head <= span.size) {
      faults.push_back(fault("bad-lut", "its " + name + "'s CLUT precision is " +
                                            std::to_string(table.precision) +
                                            "; an entry is 1 or 2 bytes"));
    }
    table.declared = grid_entries(*outputs, table.grid.data(), along);
    const std::uint8_t width = table.precision == 1 || table.precision == 2 ? table.precision : 0;
    table.entries = view_of(data, base + clut + clut_head, table.declared, width);
    bounded("CLUT", clut, clut + clut_head + table.declared * std::max<std::uint8_t>(width, 1));
  }
  // Elements that overlap: each pair once, in the order they were read.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    for (std::size_t j = i + 1; j < elements.size(); ++j) {
      const Element &a = elements[i].start <= elements[j].start ? elements[i] : elements[j];
      const Element &b = &a == &elements[i] ? elements[j] : elements[i];
      if (b.start < a.end) {
        faults.push_back(fault(
            "bad-lut", "its " + name + "'s " + a.name + " (bytes " + number_text(a.start) + " to " +
                           number_text(a.end - 1) + ") and " + b.name + " (bytes " +
                           number_text(b.start) + " to " + number_text(b.end - 1) + ") overlap"));
      }
    }
  }
  return lut;
}
