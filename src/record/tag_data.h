// Tag data read to its last byte: one typed value a type, what the colour transforms take.
#pragma once

#include "colour/colour.h"
#include "decode/decode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// How many spans get a typed record: the first ones in order of offset (a hostile table has
// millions; their faults past these are not looked for).
inline constexpr std::uint32_t record_most_typed_spans = 1500;
// Entries of lists (mluc, dict and pseq records, LUT curves) looked at, all spans together:
// spans of one hostile list at a thousand sizes would read it a thousand times.
inline constexpr std::uint64_t record_most_steps = std::uint64_t{1} << 22;
// Curves a typed record of an mAB or mBA keeps of one set; the rest are stepped over.
inline constexpr std::uint32_t record_most_set_curves = 16;
// Curve entries the monotony check reads, all TRCs together; past it the rest are not checked.
inline constexpr std::uint64_t record_monotony_budget = std::uint64_t{1} << 24;

// Numbers of `width` bytes (1, 2, 4 or 8) from file offset `at`: `count` of them, all inside
// the tag's data. Large arrays stay in the image and are read through entry_at.
struct ArrayView {
  std::uint64_t at = 0;
  std::uint64_t count = 0;
  std::uint8_t width = 0;
};

// Entry `k` of `view` as an unsigned number, or nothing past its count or the extent.
Field<std::uint64_t> entry_at(const Extent &profile, const ArrayView &view, std::uint64_t k);
// Entries `first` to `first + count` of a view of 1- or 2-byte numbers, appended to `out` in
// one bounded read; false, with `out` as it was, where any lies past the view or the extent
// (or in the size word, which entry_at reads).
bool entries_at(const Extent &profile, const ArrayView &view, std::uint64_t first,
                std::uint64_t count, std::vector<std::uint16_t> &out);
// Entry `k` of a view of 4-byte s15Fixed16Numbers (or u16Fixed16 with `is_signed` false).
Field<double> fixed_at(const Extent &profile, const ArrayView &view, std::uint64_t k,
                       bool is_signed = true);

// XYZType: XYZ numbers, three s15Fixed16Numbers each (values: 3n of them).
struct XyzData {
  ArrayView values;
};
// XYZ number `k` of an XYZ tag, or nothing past those it holds.
Field<Xyz> xyz_value_at(const Extent &profile, const XyzData &data, std::uint64_t k);
// s15Fixed16, u16Fixed16 and uInt8/16/32/64 arrays: the numbers.
struct NumberArrayData {
  ArrayView values;
};

enum class CurveForm { Identity, Gamma, Table };
struct CurvData {
  CurveForm form = CurveForm::Identity;
  std::uint32_t declared = 0; // the entry count as stored
  double gamma = 0;           // Gamma: the u8Fixed8Number
  ArrayView table;            // Table: the uInt16 entries the data holds (width 2)
};
struct ParaData {
  std::uint16_t function_type = 0;
  std::vector<double> params; // g, a, b, c, d, e, f: those the type has and the data holds
  bool complete = false;      // all the type's parameters are held
};

// 8-bit text: its bytes up to the NUL (or the data's end).
struct TextData {
  ArrayView text; // width 1
  bool terminated = false;
};
struct DescData {
  std::uint32_t ascii_count = 0; // as declared, the NUL included
  ArrayView ascii;               // the part the data holds, NUL included
  std::uint32_t unicode_language = 0;
  std::uint32_t unicode_count = 0; // UTF-16 units, as declared
  ArrayView unicode;               // width 2
  std::uint16_t script_code = 0;
  std::uint8_t script_count = 0;
  ArrayView script; // the 67 ScriptCode bytes, width 1
};
struct MlucEntry {
  std::uint16_t language = 0, country = 0;
  std::uint32_t length = 0, offset = 0; // bytes of UTF-16BE, from the tag's start
};
// How many mluc records a typed record lists.
inline constexpr std::uint32_t record_most_mluc_entries = 256;
struct MlucData {
  std::uint32_t count = 0, record_size = 0; // as declared
  std::vector<MlucEntry> records;           // the first the data holds
};

struct SigData {
  std::uint32_t signature = 0;
};
struct DtimData {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
struct MeasData {
  std::uint32_t observer = 0;
  Xyz backing;
  std::uint32_t geometry = 0;
  double flare = 0; // u16Fixed16Number, 0 to 1
  std::uint32_t illuminant = 0;
};
struct ViewData {
  Xyz illuminant, surround;
  std::uint32_t illuminant_type = 0;
};
struct ChrmData {
  std::uint16_t channels = 0, colorant = 0;
  ArrayView xy; // u16Fixed16Numbers, x then y of each channel
};
// colorantTableType: `count` entries of a 32-byte name and three uInt16 PCS values.
struct ClrtData {
  std::uint32_t count = 0; // as declared
  std::uint64_t first = 0; // file offset of entry 0
  std::uint32_t held = 0;  // entries inside the data
};
struct ClroData {
  std::uint32_t count = 0;
  ArrayView order; // width 1
};
// One profile of a profileSequenceDescType, with its two embedded text tags' places.
struct PseqEntry {
  std::uint32_t manufacturer = 0, model = 0;
  std::uint64_t attributes = 0;
  std::uint32_t technology = 0;
  std::uint64_t manufacturer_text = 0, model_text = 0; // file offsets of the desc or mluc
};
inline constexpr std::uint32_t record_most_pseq_entries = 256;
struct PseqData {
  std::uint32_t count = 0;
  std::vector<PseqEntry> profiles; // the first that the data holds whole
};
// namedColor2Type: colours of a 32-byte name, three uInt16 PCS and `device_coords` uInt16.
struct Ncl2Data {
  std::uint32_t vendor_flags = 0, count = 0, device_coords = 0;
  std::uint64_t prefix = 0, suffix = 0; // file offsets of the 32-byte texts
  std::uint64_t first = 0;              // file offset of colour 0
  std::uint32_t element = 0;            // bytes a colour
  std::uint32_t held = 0;               // colours inside the data
};
// The video card gamma: a table of channels x entries, or a gamma, minimum and maximum each
// of red, green and blue.
struct VcgtData {
  std::uint32_t form = 0; // 0 table, 1 formula
  std::uint16_t channels = 0, entries = 0, entry_size = 0;
  ArrayView table; // channel after channel
  std::array<double, 9> formula{};
};
// lut8Type and lut16Type.
struct MftData {
  bool wide = false; // mft2
  std::uint8_t inputs = 0, outputs = 0, grid = 0;
  Matrix3 matrix{};
  std::uint32_t input_entries = 0, output_entries = 0; // a table each; mft1: 256
  std::uint64_t clut_entries = 0;                      // grid^inputs x outputs, stopping at 2^40
  // The tables as far as the data holds them.
  ArrayView input_tables, clut, output_tables;
};
// A curve of an mAB or mBA set: a curv or a para.
struct SegmentCurve {
  std::uint32_t type = 0;
  std::uint64_t at = 0, length = 0; // its file offset and bytes, before padding
  CurvData curv;
  ParaData para;
};
struct CurveSet {
  std::uint32_t offset = 0;         // from the tag's start, 0 for none
  std::uint32_t stepped = 0;        // curves read, kept or not
  std::vector<SegmentCurve> curves; // the first record_most_set_curves read, in channel order
  std::uint64_t end = 0;            // file offset after the last curve read
};
struct ClutData {
  std::uint32_t offset = 0;
  std::array<std::uint8_t, 16> grid{};
  std::uint8_t precision = 0;
  std::uint64_t declared = 0; // entries, stopping at 2^40
  ArrayView entries;          // as far as the data holds them
};
// lutAtoBType and lutBtoAType; the sets in the transform's order: A, CLUT, M, matrix, B for
// mAB, the other way round for mBA.
struct LutAbData {
  bool atob = false;
  std::uint8_t inputs = 0, outputs = 0;
  CurveSet a, m, b;
  std::uint32_t matrix_offset = 0;
  std::optional<std::array<double, 12>> matrix; // 3 x 3, then the offsets
  ClutData clut;
};
// dictType: the records of name and value offsets; read only far enough to bound them.
struct DictData {
  std::uint32_t count = 0, record_size = 0;
  std::uint32_t held = 0; // records inside the data
};

using TypedValue =
    std::variant<std::monostate, XyzData, NumberArrayData, CurvData, ParaData, TextData, DescData,
                 MlucData, SigData, DtimData, MeasData, ViewData, ChrmData, ClrtData, ClroData,
                 PseqData, Ncl2Data, VcgtData, MftData, LutAbData, DictData>;

// The typed record of one span: its stored type, and the value where the type is one read.
struct TagData {
  std::uint32_t span = 0;
  std::uint32_t type = 0; // 0 where its first four bytes are not held
  TypedValue value;
};

struct ProfileRecord;

// The typed record of entry `index`'s data, or nothing past the entries or the typed spans.
const TagData *typed_of(const ProfileRecord &record, std::uint32_t index);

// The typed records of the first record_most_typed_spans spans into record.tag_data, and
// their faults, with the padding between the spans of a version 4 profile, into
// record.faults; read_record calls it once the table is read.
void read_tag_data(ProfileRecord &record, const Extent &profile);
