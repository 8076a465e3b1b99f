// The record's readers of one tag's data, shared by the files of src/record/ and their tests.
#pragma once

#include "record/record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How many mluc records one search looks at, and how many languages the caller may give.
inline constexpr std::uint32_t record_most_records_searched = 1024;
inline constexpr std::size_t record_most_languages = 16;

// Four characters, each byte outside printable ASCII a space, as the report shows signatures.
std::string signature_text(std::uint32_t signature);

// --- Spans (spans.cpp) ---

// A span's key: offset, then size.
inline std::uint64_t span_key(const SpanRecord &span) {
  return std::uint64_t{span.offset} << 32 | span.size;
}

// One span for each entry that lies wholly inside (`n` of them), in order of offset and size,
// the entries of one (offset, size) in table order.
std::vector<SpanRecord> entry_spans(const Extent &profile, std::uint32_t n);

// --- Texts (texts.cpp) ---

// A language asked for, as two lower-case ASCII letters packed in 16 bits (the country 0
// when none was given).
struct LanguageWish {
  std::uint16_t language = 0;
  std::uint16_t country = 0;
};
// The caller's languages as wishes, best first: "de-CH", "DE_ch" and "zh-Hant-TW" are read;
// entries whose language is not two ASCII characters are left out; at most
// record_most_languages.
std::vector<LanguageWish> language_wishes(const Languages &languages);

// 8-bit text as UTF-8: valid UTF-8 (and so all 7-bit ASCII) is kept; each maximal ill-formed
// part becomes one U+FFFD.
std::string utf8_from_bytes(std::string_view bytes);
// UTF-16 code units as UTF-8, trailing NULs dropped; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::span<const std::uint16_t> units);

// The text a description or copyright tag holds, by the type stored at `offset`: desc
// (textDescriptionType), mluc (the record `wishes` choose) or text; or why there is none.
struct ChosenText {
  std::optional<std::string> text;
  std::string language;      // the chosen mluc record's "en-US", "de", or empty
  std::uint32_t records = 0; // an mluc's count of records, as declared
  std::string error;         // empty when the text was read
};
ChosenText read_text(const Extent &data, std::uint64_t offset,
                     const std::vector<LanguageWish> &wishes);
ChosenText read_mluc(const Extent &data, std::uint64_t offset,
                     const std::vector<LanguageWish> &wishes);

// Every text of a description or copyright tag, appended to `texts` while it holds fewer
// than record_most_texts. Returns how many texts the tag declares: an mluc's count, else 1
// for a readable text and 0 for none.
std::uint32_t list_texts(const Extent &data, std::uint64_t offset, std::uint32_t tag,
                         std::vector<TextRecord> &texts);

// --- Curves (curves.cpp) ---

// parametricCurveType's functions 0 to 4 at x, clamped to 0..1 (NaN as 0); nothing for
// another function type or too few parameters (g, a, b, c, d, e, f in order).
std::optional<double> parametric_value(std::uint16_t function_type, std::span<const double> params,
                                       double x);

struct Parametric {
  std::optional<std::uint16_t> function_type;
  std::vector<double> params; // as many as the type has, or none after an error
  std::string error;
};
Parametric read_parametric(const Extent &data, std::uint64_t offset);

// A tone curve's entry: curv or para, sampled to at most record_curve_points points, with
// its label.
CurveRecord read_curve(const Extent &data, std::uint64_t offset, std::uint32_t tag,
                       std::uint32_t index);

// The shortest decimal that a fixed-point number of `scale` steps a unit stores as
// raw / scale (256: u8Fixed8Number, 65536: s15Fixed16Number): the value as its author most
// likely wrote it, and never another stored value's.
std::string fixed_decimal(std::int64_t raw, std::int64_t scale);
// "gamma 2.2" for function type 0, else "parametric type 3: gamma 2.4, a 0.94787, ...";
// "parametric type 3, cut short" without its parameters; "parametric type 9, unknown".
std::string parametric_label(std::optional<std::uint16_t> function_type,
                             std::span<const double> params);
// The label of a curve as read (kind, values and error set).
std::string curve_label(const CurveRecord &curve);

// A table of `count` entries of `width` bytes (1 or 2) from file offset `first`, evenly
// sampled into `curve` as a Table; `what` names it in the error when entries are missing.
void read_table_entries(const Extent &data, std::uint64_t first, std::uint32_t count,
                        std::uint8_t width, std::string_view what, CurveRecord &curve);

// The bytes a curv or para at `offset` takes, before its padding; nothing where its type,
// count or function type cannot be read.
std::optional<std::uint64_t> curve_length(const Extent &data, std::uint64_t offset);

// Whether two curves read from `profile` draw the same function: same kind and values, and
// for tables the same entries, compared while `budget` (entries to read) lasts and up to
// record_most_compared_entries each; longer ones only where they are the same bytes.
bool same_function(const Extent &profile, const CurveRecord &a, const CurveRecord &b,
                   std::uint64_t &budget);

// Entries a record may read in comparing curves, all of them together.
inline constexpr std::uint64_t record_compare_budget = std::uint64_t{1} << 21;

// The tone curves' outputs, by tag and connection space, and which are the same function.
void relate_curves(ProfileRecord &record, const Extent &profile);

// --- Table notes (luts.cpp) ---

// lutAtoBType / lutBtoAType (mAB, mBA) and lut8Type / lut16Type (mft1, mft2): channels,
// grid and table entries.
TagNote read_lut_note(const Extent &data, std::uint64_t offset, std::uint32_t type);

// The input and output curves of the first record_most_lut_tags LUT entries (among the rows)
// whose data no earlier one shares, into record.lut_curves.
void read_lut_curves(ProfileRecord &record, const Extent &profile);

// --- The report's lines beside the record (report_notes.cpp) ---

// The rows' report lines that read their data as a type it is not, into
// record.report_notes.
void note_report_lines(ProfileRecord &record, const Extent &profile);
