// The profile record: a loaded profile read once into typed values, which the JSON, the
// conformance rules and the page are views of.
#pragma once

#include "colour/colour.h"
#include "decode/decode.h"
#include "record/tag_data.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How much of a hostile profile the record lists. Counts beyond these are kept, not listed.
inline constexpr std::uint32_t record_most_rows = 1000;       // tag rows
inline constexpr std::uint32_t record_most_shares = 8;        // shares listed on one row
inline constexpr std::uint32_t record_most_spans = 1500;      // distinct data spans for the map
inline constexpr std::uint32_t record_span_names = 6;         // signatures named on one span
inline constexpr std::uint32_t record_most_texts = 256;       // mluc records listed
inline constexpr std::uint32_t record_most_text_units = 2048; // characters of one text
inline constexpr std::uint32_t record_curve_points = 256;     // points of a sampled curve

// The LUT curves and the report's lines: how many are listed.
inline constexpr std::uint32_t record_most_lut_tags = 10;      // LUT tags whose curves are listed
inline constexpr std::uint32_t record_most_lut_channels = 16;  // curves read of one set
inline constexpr std::uint32_t record_most_lut_points = 16384; // points of all LUT curves
inline constexpr std::uint32_t record_most_line_bytes = 2048;  // of a report line quoted
// Tables longer than this are the same curve only where they are the same bytes.
inline constexpr std::uint32_t record_most_compared_entries = 65536;

struct DateTime {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The days of a month of the Gregorian calendar (0 for a month that is not 1-12).
std::uint16_t days_in_month(std::uint16_t year, std::uint16_t month);
// A day of the calendar and a time of day (up to 23:59:59); an all-zero date is not one.
bool valid_date(const DateTime &date);

// The 128-byte header, every field decoded. See header_report.cpp for the layout.
struct HeaderRecord {
  std::uint32_t size = 0; // declared, bytes 0-3
  std::uint32_t cmm = 0;
  std::uint8_t version_major = 0;     // byte 8 read as binary-coded decimal, as the report does
  std::uint8_t version_minor = 0;     // high nibble of byte 9
  std::uint8_t version_bugfix = 0;    // low nibble of byte 9
  std::uint16_t version_reserved = 0; // bytes 10-11
  std::uint32_t device_class = 0;
  std::uint32_t colour_space = 0;
  std::uint32_t pcs = 0;
  DateTime date;
  bool date_valid = false; // valid_date(date), for every view to take the one judgement
  std::uint32_t magic = 0; // 'acsp'
  std::uint32_t platform = 0;
  std::uint32_t flags = 0;
  std::uint32_t manufacturer = 0;
  std::uint32_t model = 0;
  std::uint64_t attributes = 0;
  std::uint32_t intent = 0;
  Xyz illuminant;
  std::uint32_t creator = 0;
  std::array<std::uint8_t, 16> id{};       // bytes 84-99
  std::array<std::uint8_t, 28> reserved{}; // bytes 100-127
};

// What a row's note tells that the report's fixed lines do not.
enum class NoteKind { None, Mluc, Para, LutAtoB, LutBtoA, Lut8, Lut16 };

struct TagNote {
  NoteKind kind = NoteKind::None;
  // Mluc: the record the caller's languages chose, and how many records there are.
  std::string text;
  std::string language; // "en-US", "de", or empty
  std::uint32_t records = 0;
  // Para: function type and its parameters g, a, b, c, d, e, f (as many as the type has).
  std::uint16_t function_type = 0;
  std::vector<double> params;
  // Tables: channels, the CLUT's grid (one count per input, up to 16 inputs), table entries
  // (mft1: 256 each, as the type fixes them) and mft1/mft2's one grid count for all inputs.
  std::uint8_t inputs = 0, outputs = 0;
  std::vector<std::uint8_t> grid;
  std::uint32_t input_entries = 0, output_entries = 0;
  std::uint8_t grid_points = 0;
  std::string error; // why the note is incomplete, or empty
};

// A 32-bit value or none, read as std::optional<std::uint32_t> is, in five bytes aligned to
// one: std::optional's eight (three of them padding) made an entry of the table 44 bytes,
// and a table can hold millions of them.
struct OptionalWord {
  std::array<std::uint8_t, 4> bytes{}; // the value, least significant byte first
  bool held = false;

  // Made from a value, nothing or an optional without a cast, as an optional is.
  constexpr OptionalWord() = default;
  // cppcheck-suppress noExplicitConstructor
  constexpr OptionalWord(std::nullopt_t) {}
  // cppcheck-suppress noExplicitConstructor
  constexpr OptionalWord(std::uint32_t value)
      : bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)},
        held(true) {}
  // cppcheck-suppress noExplicitConstructor
  constexpr OptionalWord(const std::optional<std::uint32_t> &value)
      : OptionalWord(value ? OptionalWord(*value) : OptionalWord()) {}
  constexpr explicit operator bool() const { return held; }
  constexpr bool has_value() const { return held; }
  constexpr std::uint32_t operator*() const {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
  }
  constexpr std::uint32_t value_or(std::uint32_t other) const { return held ? **this : other; }
  constexpr void reset() { *this = OptionalWord(); }
  constexpr operator std::optional<std::uint32_t>() const {
    return held ? std::optional<std::uint32_t>(**this) : std::nullopt;
  }
  friend constexpr bool operator==(const OptionalWord &a, std::uint32_t b) {
    return a.held && *a == b;
  }
  friend constexpr bool operator==(const OptionalWord &a, const std::optional<std::uint32_t> &b) {
    return a.held == b.has_value() && (!a.held || *a == *b);
  }
  friend constexpr bool operator==(const OptionalWord &a, const OptionalWord &b) {
    return a == std::optional<std::uint32_t>(b);
  }
};

// No entry: the end of a span's list of entries.
inline constexpr std::uint32_t record_no_entry = UINT32_MAX;

// Every entry of the table that lies wholly inside the profile: 36 bytes, as a table of
// four million entries has four million of them.
struct TagRecord {
  std::uint32_t signature = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t span = 0; // its distinct (offset, size) in `spans`
  // The next entry with the same offset and size, in table order, or record_no_entry: a
  // span's entries are a list from its `first`.
  std::uint32_t next_in_span = record_no_entry;
  OptionalWord type;     // bytes 0-3 of its data, where inside the profile
  OptionalWord reserved; // bytes 4-7 of its data, where inside the profile
  // One entry whose data this one's overlaps without being the same span, if any.
  OptionalWord overlaps;
  bool past_end : 1 = false;        // offset + size beyond the profile's end
  bool unexpected_type : 1 = false; // a tag whose types the format fixes holds another
};

// What the tag table lists beside the first record_most_rows entries.
struct RowRecord {
  // The other entries with the same offset and size: the first few, in table order.
  std::vector<std::uint32_t> shares;
  TagNote note;
  // The line (from 1) of velunor's report, as a terminal shows it, where the entry's lines
  // start; none where the report has no tag lines.
  std::optional<std::uint32_t> report_line;
};

// A distinct (offset, size) of the table's entries, in order of offset then size. Its
// entries are the list from `first` through each entry's next_in_span.
struct SpanRecord {
  std::uint32_t offset = 0, size = 0;
  std::uint32_t entries = 0; // how many entries point at it
  std::uint32_t first = 0;   // the index of its first entry
};

// One localized text: v2 texts have no language.
struct TextRecord {
  std::uint32_t tag = 0; // desc or cprt
  std::string language;  // two letters, or empty
  std::string country;   // two letters, or empty
  std::string text;      // UTF-8; undecodable units as U+FFFD
};

enum class CurveKind { Identity, Gamma, Table, Parametric, Broken };

// What a tone curve gives: an RGB TRC the linear channel value the matrix takes; kTRC the
// connection space's first component, Y for XYZ and L* (as L* / 100) for Lab.
enum class CurveOutput { Unknown, Linear, Y, LStar };

struct CurveRecord {
  std::uint32_t tag = 0;   // rTRC, gTRC, bTRC, kTRC
  std::uint32_t index = 0; // its entry
  CurveKind kind = CurveKind::Broken;
  double gamma = 0;                // Gamma; para type 0's g
  std::uint32_t entries = 0;       // Table: as declared
  std::uint16_t function_type = 0; // Parametric
  std::vector<double> params;
  std::vector<std::array<double, 2>> points; // x, y in 0..1, at most record_curve_points
  std::string error;
  // What the page names it: "identity", "gamma 2.2", "table of 1024 entries", "parametric
  // type 3: gamma 2.4, a 0.94787, ..."; each number the shortest decimal that its encoding
  // stores as the same value.
  std::string label;
  CurveOutput output = CurveOutput::Unknown; // tone curves only
  // The first curve of its list with the same function, where that is another.
  std::optional<std::uint32_t> same_as;
  // A table's entries: the file offset of the first and their width in bytes (1 or 2).
  std::uint64_t table_at = 0;
  std::uint8_t entry_width = 0;
};

// Where a LUT's curve sits: lut8/lut16 input and output tables, or lutAtoB/lutBtoA's A, M
// and B curve sets.
enum class LutStage { Input, Output, A, M, B };

// A curve of an mft1, mft2, mAB or mBA tag. `curve.tag` and `curve.index` are the LUT tag's;
// `curve.same_as` a place in `lut_curves` (within the same tag), whose points it then leaves
// out.
struct LutCurveRecord {
  LutStage stage = LutStage::Input;
  std::uint32_t channel = 0;
  CurveRecord curve;
};

// A line of the report's fixed lines that misreads its tag's data, and what the data holds.
struct ReportNote {
  std::uint32_t index = 0;     // the entry
  std::uint32_t signature = 0; // its tag
  std::uint32_t position = 0;  // the line within the entry's lines: 0 is "Tag: ..."
  std::string line;            // as the report writes it to a file, without its line feed
  std::string note;
};

// Where the native white comes from: chad^-1 applied to the PCS illuminant, or wtpt as stored
// (a v2 profile's media white; in a v4 profile without chad, D50 as stored).
enum class NativeWhite { None, Chad, Stored };

// A white and its correlated colour temperature (CIE 1960 uv to the Planckian locus).
struct WhiteRecord {
  std::optional<Xyz> stored; // wtpt as stored
  std::optional<Xyz> native; // the device's own white
  NativeWhite native_from = NativeWhite::None;
  std::optional<double> cct; // kelvin; none beyond |duv| 0.05
  std::optional<double> duv; // signed, positive above the locus
  // Input and output profiles: the media white, wtpt as stored (relative to D50 in version
  // 4), and in version 4 with a chad, taken back through its inverse.
  std::optional<Xyz> media, media_adapted;
};

struct Primaries {
  std::optional<Xyz> red, green, blue;
};

struct PrimariesRecord {
  Primaries stored; // rXYZ, gXYZ, bXYZ as stored (adapted to the PCS white)
  Primaries native; // chad^-1 applied, or a Bradford estimate from D50 to the native white
  bool native_estimated = false;
};

// A gamut's solid as the views draw it (transform/gamut_boundary.h): the outer edge of its
// projection on the CIE 1931 xy diagram, counter-clockwise; its cuts at L* 25, 50 and 75, the
// outer edge by hue angle (none where it does not reach that L*); and its outer surface as a
// latitude-longitude grid round CIELAB (50, 0, 0), row 0 the darkest pole, columns by hue.
struct GamutSlice {
  double l = 0;
  std::vector<std::array<double, 2>> points; // a*, b*
};

struct GamutBoundary {
  std::vector<std::array<double, 2>> outline; // x, y
  std::array<GamutSlice, 3> slices;
  std::uint32_t rows = 0, columns = 0;
  std::vector<std::array<double, 3>> surface; // L*, a*, b*, rows x columns, row by row
};

// The solid of CIELAB (D50) values a device profile reaches through its relative
// colorimetric forward transform: its volume and the share of each reference inside it.
struct GamutRecord {
  bool computed = false;
  double volume = 0;                                           // delta E cubed
  double srgb = 0, adobe_rgb = 0, display_p3 = 0, rec2020 = 0; // 0..1
  bool line = false;        // a grey profile's: a line, with no volume and no coverage
  std::uint32_t source = 0; // the tag it came from: a LUT's, rXYZ for matrix/TRC, kTRC
  bool imaginary = false;   // some of it lies outside the CIE 1931 spectral locus
  // The darkest colour the device reaches (least L*), CIELAB (D50), relative colorimetric.
  std::optional<std::array<double, 3>> darkest;
  std::optional<GamutBoundary> boundary; // a solid's, for the views (RecordNeeds::views)
  bool boundary_left_out = false;        // not asked for: the JSON has no such member
};

// A2B1 to CIELAB, B2A1 back and A2B1 again over a device grid: CIEDE2000 between the two
// CIELAB values. A difference that is no number counts as infinite.
struct RoundTripRecord {
  bool computed = false;
  std::uint32_t forward = 0, inverse = 0; // the tags run ("rXYZ" for matrix/TRC)
  std::uint8_t channels = 0;
  std::uint32_t points = 0;
  double mean = 0, p95 = 0, max = 0;
  std::array<double, 4> worst{}; // the device value (0..1 a channel) of the largest
};

// The video card gamma (vcgt): a table's entries (at most record_curve_points of them, evenly
// spaced, the last always) or a formula's curve sampled as many times, each a pair of input
// and output in 0..1; and the display's white at the calibration's full drive, through the
// matrix/TRC and back through chad's inverse where there is one.
struct CalibrationRecord {
  bool present = false;
  bool table = false; // else a formula
  std::array<std::vector<std::array<double, 2>>, 3> channels;
  std::optional<Xyz> white;
};

// A fault met in reading a tag's data to its last byte. The rules grade it by its code (one
// row of their table); the reader only says what it found.
struct TagFault {
  std::string_view code;   // "count-past-tag", "bad-lut", ...
  std::uint32_t entry = 0; // the first entry that points at the data
  std::string message;     // what is wrong, with the values
};

// How many faults of one code the record lists; the rest are counted.
inline constexpr std::uint32_t record_most_faults_per_code = 16;
struct FaultCount {
  std::string_view code;
  std::uint64_t unlisted = 0;
};

struct ProfileRecord {
  std::uint64_t file_size = 0; // bytes the file holds
  std::uint32_t declared_size = 0;
  std::optional<HeaderRecord> header; // when the file holds all 128 bytes
  // MD5 of the profile with bytes 44-47, 64-67 and 84-99 zero, when all its declared bytes
  // are held.
  std::optional<std::array<std::uint8_t, 16>> computed_id;
  std::optional<std::uint32_t> tag_count; // as declared
  std::uint32_t tag_entries = 0;          // entries that lie wholly inside the profile
  std::uint64_t table_end = 0;            // the file offset after the last counted entry
  std::vector<TagRecord> tags;            // every entry read (tag_entries of them)
  std::vector<RowRecord> rows;            // the first record_most_rows entries' details
  std::vector<SpanRecord> spans;          // every distinct span; the JSON lists record_most_spans
  std::optional<std::string> description; // the caller's language's, else en-US, else first
  std::string description_language;
  std::optional<std::string> copyright;
  std::vector<TextRecord> texts;
  std::uint32_t text_count = 0;
  std::vector<CurveRecord> curves;
  // The curves of the first record_most_lut_tags LUT tags with data of their own, in table
  // order, each set in the order the transform applies it.
  std::vector<LutCurveRecord> lut_curves;
  // For the first record_most_rows entries.
  std::vector<ReportNote> report_notes;
  std::optional<Xyz> luminance, black; // lumi, bkpt
  std::optional<Matrix3> chad, chad_inverse;
  WhiteRecord white;
  PrimariesRecord primaries;
  GamutRecord gamut;
  RoundTripRecord round_trip;
  CalibrationRecord calibration;
  std::vector<TagFault> faults;            // in table order of their entries
  std::vector<FaultCount> faults_unlisted; // per code, beyond record_most_faults_per_code
  // The typed record of span k at k, for the first record_most_typed_spans spans.
  std::vector<TagData> tag_data;
};

// The caller's languages, best first ("de-CH", "fr"); empty asks for en-US.
using Languages = std::vector<std::string_view>;

// Reads the record of `image`, which holds the profile up to `image.size`; `file_size` is
// what the file held (it may be more or less than declared). Reads stop at the smallest of
// the three sizes; a file of fewer than 4 bytes has no declared size.
// What a caller needs of the record beyond what the conformance rules read, which is always
// made: their findings are the same either way (a rule that comes to read one of these parts
// must take it out of here; tests/conformance/record_needs_test.cpp checks). The default is
// all of it (the JSON, the page).
struct RecordNeeds {
  bool colour = true; // the native white and primaries, the temperature and the gamut
  // The MD5 also where the header's ID is zero, where no rule compares it.
  bool computed_id_always = true;
  // What the JSON and the page show and no rule reads: the texts, the tone curves' and the
  // LUT curves' points, and the report's lines beside the record.
  bool views = true;
  // The gamut's boundary, the geometry the page draws (its outline, slices and surface): with
  // the views only, and without it the record says it was not asked for.
  bool boundary = true;
};

ProfileRecord read_record(const ProfileImage &image, std::uint32_t declared_size,
                          std::uint64_t file_size, const Languages &languages,
                          const RecordNeeds &needs = {});

// The signatures of the first record_span_names entries of span `span`, in table order (0
// after the last).
std::array<std::uint32_t, record_span_names> span_signatures(const ProfileRecord &record,
                                                             std::uint32_t span);

// The whites, the primaries and the gamut, from the record's XYZ tags and chad
// (colour_record.cpp); read_record calls it last.
void fill_colour(ProfileRecord &record);
