// The record as JSON (record_json.h). The names and types written here are those of
// record.schema.json; a change to one is a change to the other.
#include "record/record_json.h"

#include "format/tags.h"
#include "transform/gamut_boundary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// ---- Values of the record

// Each byte of the four, most significant first, as itself where printable ASCII (0x20 to
// 0x7E) and not a backslash, else as \xHH (two lowercase hex digits): "de\x00c", so that any
// four bytes read back, and a zero word is not four spaces.
struct SignatureText {
  // Four bytes at up to four characters each (\xHH) fill the 16 places exactly, which leaves no
  // room for a terminator: the text is known by `size` alone.
  char chars[16];
  std::size_t size = 0;
  // The view points into this object, so it holds only as long as the object does. A temporary
  // will do within one call, as in signature_value.
  std::string_view view() const { return {chars, size}; }
};

// Example: 0x64650063 gives 'd', 'e', then 0x00 as the four characters \x00, then 'c', so `size`
// ends at 7.
SignatureText signature_text(std::uint32_t signature) {
  static constexpr char hex[] = "0123456789abcdef";
  SignatureText text;
  // `shift` is signed because the loop ends by going below zero (24, 16, 8, 0, -8); an unsigned
  // one would wrap and never end.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(signature >> shift);
    // A backslash byte is itself written as \x5c, so a backslash in the text can only begin an
    // escape and the four bytes can be read back without doubt.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.chars[text.size++] = static_cast<char>(byte);
    } else {
      text.chars[text.size++] = '\\';
      text.chars[text.size++] = 'x';
      text.chars[text.size++] = hex[byte >> 4];
      text.chars[text.size++] = hex[byte & 15];
    }
  }
  return text;
}

void signature_value(JsonWriter &w, std::uint32_t signature) {
  json_value(w, signature_text(signature).view());
}

// Null stands for a signature that is absent. One that is present and zero is written as its four
// escaped bytes, so the two stay apart.
void signature_or_null(JsonWriter &w, const std::optional<std::uint32_t> &signature) {
  if (signature) {
    signature_value(w, *signature);
  } else {
    json_null(w);
  }
}

// Bytes as lowercase hexadecimal digits, most significant first, in a string.
void hex_value(JsonWriter &w, const std::uint8_t *bytes, std::size_t count) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  // Two digits for each byte. A count of zero gives an empty string, not null.
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 15];
  }
  json_value(w, std::string_view(text));
}

// Splits the value by shifts and not by its memory, so the digits come out the same whatever the
// machine's byte order. Leading zeros stay: a four-byte 1 is "00000001", and the width tells the
// size of the field.
template <typename T> void hex_of(JsonWriter &w, T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
  }
  hex_value(w, bytes, sizeof bytes);
}

// A zero that is present is written as 0; null is kept for a value that is absent.
void unsigned_or_null(JsonWriter &w, const std::optional<std::uint32_t> &value) {
  if (value) {
    json_unsigned(w, *value);
  } else {
    json_null(w);
  }
}

// Unlike text_or_null, this keeps an empty text apart from an absent one: the first is "", the
// second null.
void string_or_null(JsonWriter &w, const std::optional<std::string> &text) {
  if (text) {
    json_value(w, std::string_view(*text));
  } else {
    json_null(w);
  }
}

// An empty text as null: the language and country of a v2 text, an empty error.
void text_or_null(JsonWriter &w, const std::string &text) {
  if (text.empty()) {
    json_null(w);
  } else {
    json_value(w, std::string_view(text));
  }
}

// Writes one flat array; a count of zero gives an empty array and never null.
void numbers(JsonWriter &w, const double *values, std::size_t count) {
  json_array_begin(w);
  for (std::size_t i = 0; i < count; ++i) {
    json_value(w, values[i]);
  }
  json_array_end(w);
}

// A JSON array of `items`, each written by `write_one`.
template <typename Items, typename WriteOne>
void array_of(JsonWriter &w, const Items &items, WriteOne write_one) {
  // `write_one` has to write exactly one JSON value for each item, since nothing else is written
  // between the brackets here.
  json_array_begin(w);
  for (const auto &item : items) {
    write_one(w, item);
  }
  json_array_end(w);
}

// Writes the members without the braces, so that colour and white_members can add theirs to the
// same object. The caller must have an object open.
void xyz_members(JsonWriter &w, const Xyz &value) {
  json_key(w, "X");
  json_value(w, value.X);
  json_key(w, "Y");
  json_value(w, value.Y);
  json_key(w, "Z");
  json_value(w, value.Z);
}

// {"X":..,"Y":..,"Z":..}
void xyz(JsonWriter &w, const std::optional<Xyz> &value) {
  if (!value) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  xyz_members(w, *value);
  json_object_end(w);
}

// An XYZ with its chromaticity; x and y null where it has none (X + Y + Z not above zero).
void colour(JsonWriter &w, const std::optional<Xyz> &value) {
  if (!value) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  xyz_members(w, *value);
  // x and y are written even without a chromaticity, then as null, so the object has the same
  // members for each colour.
  json_xy_members(w, chromaticity_of(*value));
  json_object_end(w);
}

// A white's X, Y, Z, x, y and its correlated colour temperature and Duv (null beyond the
// locus's reach).
void white_members(JsonWriter &w, const Xyz &value) {
  // The caller opens and closes the object, which lets it add members of its own, as the media
  // white does with "adapted".
  xyz_members(w, value);
  const std::optional<Chromaticity> xy = chromaticity_of(value);
  json_xy_members(w, xy);
  // A temperature is looked for only where there is a chromaticity; without one, x, y, cct and duv
  // are all null.
  const std::optional<Temperature> t = xy ? correlated_temperature(*xy) : std::nullopt;
  json_key(w, "cct");
  json_number_or_null(w, t ? std::optional<double>{t->cct} : std::nullopt);
  json_key(w, "duv");
  json_number_or_null(w, t ? std::optional<double>{t->duv} : std::nullopt);
}

// The matrix goes out as one flat array in the order it is stored, with no nesting by row.
void matrix(JsonWriter &w, const std::optional<Matrix3> &m) {
  if (m) {
    numbers(w, m->data(), m->size());
  } else {
    json_null(w);
  }
}

// "4.3.0".
void version(JsonWriter &w, const HeaderRecord &header) {
  std::string text;
  // Only the low four bits of the minor and bugfix fields are kept, so a field holding 0x13 is
  // shown as 3.
  const unsigned parts[3] = {header.version_major, header.version_minor & 15u,
                             header.version_bugfix & 15u};
  for (const unsigned part : parts) {
    // The text is empty only before the first part, so the dots fall between the parts and none
    // leads.
    if (!text.empty()) {
      text += '.';
    }
    append_json_unsigned(text, part);
  }
  json_value(w, std::string_view(text));
}

// "2023-05-17 10:20:30": the header's date as stored, for the page to show as it is.
void date_text(JsonWriter &w, const DateTime &d) {
  char text[48];
  // The widths are minimums and nothing is checked: a year of 23 gives "0023", and a month of 13
  // is shown as 13. The braces in unsigned{...} refuse, at compile time, a field type that would
  // not fit.
  const int n = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{d.year},
                              unsigned{d.month}, unsigned{d.day}, unsigned{d.hour},
                              unsigned{d.minute}, unsigned{d.second});
  json_value(w, std::string_view(text, static_cast<std::size_t>(n)));
}

// Fields are written as stored, and where one packs several facts the decoded members stand beside
// the raw value. The caller deals with a header that is absent.
void header_object(JsonWriter &w, const HeaderRecord &header) {
  json_object_begin(w);
  json_key(w, "cmm");
  signature_value(w, header.cmm);
  json_key(w, "version");
  version(w, header);
  json_key(w, "version_reserved");
  hex_of(w, header.version_reserved);
  json_key(w, "class");
  signature_value(w, header.device_class);
  json_key(w, "colour_space");
  signature_value(w, header.colour_space);
  json_key(w, "pcs");
  signature_value(w, header.pcs);
  // The date is written as numbers and as text whether or not date_valid is true; a reader has to
  // look at that flag before trusting either.
  const DateTime &date = header.date;
  json_key(w, "date");
  json_object_begin(w);
  json_key(w, "year");
  json_unsigned(w, date.year);
  json_key(w, "month");
  json_unsigned(w, date.month);
  json_key(w, "day");
  json_unsigned(w, date.day);
  json_key(w, "hour");
  json_unsigned(w, date.hour);
  json_key(w, "minute");
  json_unsigned(w, date.minute);
  json_key(w, "second");
  json_unsigned(w, date.second);
  json_object_end(w);
  json_key(w, "date_valid");
  json_value(w, header.date_valid);
  json_key(w, "date_text");
  date_text(w, date);
  json_key(w, "magic");
  signature_value(w, header.magic);
  json_key(w, "platform");
  signature_value(w, header.platform);
  // Bit 0: embedded in a file; bit 1: not to be used apart from that file.
  json_key(w, "flags");
  json_object_begin(w);
  json_key(w, "value");
  // The whole word goes out in hex because only two of its bits are named below; any others can be
  // read only from here. A value of 3 makes both embedded and dependent true.
  hex_of(w, header.flags);
  json_key(w, "embedded");
  json_value(w, (header.flags & 1u) != 0);
  json_key(w, "dependent");
  json_value(w, (header.flags & 2u) != 0);
  json_object_end(w);
  json_key(w, "manufacturer");
  signature_value(w, header.manufacturer);
  json_key(w, "model");
  signature_value(w, header.model);
  // Bits 0 to 3: transparency (else reflective), matte (else glossy), negative (else
  // positive) media polarity, black and white (else colour) media.
  json_key(w, "attributes");
  json_object_begin(w);
  json_key(w, "value");
  // As with the flags, the hex holds all the bits and four are named. Example: low bits 0101 give
  // transparency and negative true, matte and black_and_white false.
  hex_of(w, header.attributes);
  json_key(w, "transparency");
  json_value(w, (header.attributes & 1u) != 0);
  json_key(w, "matte");
  json_value(w, (header.attributes & 2u) != 0);
  json_key(w, "negative");
  json_value(w, (header.attributes & 4u) != 0);
  json_key(w, "black_and_white");
  json_value(w, (header.attributes & 8u) != 0);
  json_object_end(w);
  json_key(w, "intent");
  // The intent is written as its number; a value outside the known ones passes through unchanged.
  json_unsigned(w, header.intent);
  json_key(w, "illuminant");
  xyz(w, header.illuminant);
  json_key(w, "creator");
  signature_value(w, header.creator);
  json_key(w, "id");
  hex_value(w, header.id.data(), header.id.size());
  json_key(w, "reserved");
  hex_value(w, header.reserved.data(), header.reserved.size());
  json_object_end(w);
}

// The switch has no default, so a compiler that warns of unhandled enumerators can point here when
// a kind is added. Until it has its case, a new kind would be written as "none".
const char *note_kind_name(NoteKind kind) {
  switch (kind) {
  case NoteKind::Mluc: return "mluc";
  case NoteKind::Para: return "para";
  case NoteKind::LutAtoB: return "mAB";
  case NoteKind::LutBtoA: return "mBA";
  case NoteKind::Lut8: return "mft1";
  case NoteKind::Lut16: return "mft2";
  case NoteKind::None: break;
  }
  return "none";
}

void note_object(JsonWriter &w, const TagNote &note) {
  // A tag without a note is null, so "none" is never written as a kind from here.
  if (note.kind == NoteKind::None) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_key(w, "kind");
  json_value(w, note_kind_name(note.kind));
  // The members between "kind" and "error" depend on the kind, so a reader must look at "kind"
  // first. A new kind needs a case here as well as in note_kind_name.
  switch (note.kind) {
  case NoteKind::Mluc:
    json_key(w, "text");
    json_value(w, std::string_view(note.text));
    json_key(w, "language");
    text_or_null(w, note.language);
    json_key(w, "records");
    json_unsigned(w, note.records);
    break;
  case NoteKind::Para:
    json_key(w, "function_type");
    json_unsigned(w, note.function_type);
    json_key(w, "params");
    numbers(w, note.params.data(), note.params.size());
    break;
  case NoteKind::LutAtoB:
  case NoteKind::LutBtoA:
  case NoteKind::Lut8:
  case NoteKind::Lut16:
    json_key(w, "inputs");
    json_unsigned(w, note.inputs);
    json_key(w, "outputs");
    json_unsigned(w, note.outputs);
    json_key(w, "grid");
    // The lambda's parameter is a small integer, and json_unsigned writes it as a number and not
    // as a character.
    array_of(w, note.grid, [](JsonWriter &w, std::uint8_t n) { json_unsigned(w, n); });
    // These three members belong to the mft1 and mft2 kinds alone; for mAB and mBA they are left
    // out, not written as null.
    if (note.kind == NoteKind::Lut8 || note.kind == NoteKind::Lut16) {
      json_key(w, "grid_points");
      json_unsigned(w, note.grid_points);
      json_key(w, "input_entries");
      json_unsigned(w, note.input_entries);
      json_key(w, "output_entries");
      json_unsigned(w, note.output_entries);
    }
    break;
  case NoteKind::None: break;
  }
  json_key(w, "error");
  // Written last for each kind of note; null means that no error was recorded.
  text_or_null(w, note.error);
  json_object_end(w);
}

void tag_object(JsonWriter &w, const ProfileRecord &record, std::size_t index) {
  const TagRecord &tag = record.tags[index];
  // The rows may be fewer than the tags. A tag beyond them has no row, and then gets an empty
  // "shares" and null for "note" and "report_line". `index` itself must be within the tags.
  const RowRecord *row = index < record.rows.size() ? &record.rows[index] : nullptr;
  json_object_begin(w);
  json_key(w, "signature");
  signature_value(w, tag.signature);
  json_key(w, "name");
  // A signature without a known name comes back as an empty name and is written as null.
  text_or_null(w, std::string(tag_name(tag.signature)));
  json_key(w, "type");
  signature_or_null(w, tag.type);
  json_key(w, "type_reserved");
  if (tag.reserved) {
    hex_of(w, *tag.reserved);
  } else {
    json_null(w);
  }
  json_key(w, "offset");
  json_unsigned(w, tag.offset);
  json_key(w, "size");
  json_unsigned(w, tag.size);
  json_key(w, "past_end");
  // The cast makes sure that JSON true or false is written, whatever type the flag is stored in.
  json_value(w, static_cast<bool>(tag.past_end));
  json_key(w, "unexpected_type");
  json_value(w, static_cast<bool>(tag.unexpected_type));
  json_key(w, "shares");
  json_array_begin(w);
  const std::size_t listed = row ? row->shares.size() : 0;
  for (std::size_t i = 0; i < listed; ++i) {
    json_unsigned(w, row->shares[i]);
  }
  json_array_end(w);
  // All the others with the same offset and size, of which `shares` lists the first few.
  std::uint64_t share_count = listed;
  // The span counts this tag too, hence the minus one: a span of 5 entries gives 4 others, even if
  // `shares` lists fewer. The test for more than zero keeps the subtraction from wrapping, and a
  // tag whose span is out of range falls back on the count listed.
  if (tag.span < record.spans.size() && record.spans[tag.span].entries > 0) {
    share_count = record.spans[tag.span].entries - 1u;
  }
  json_key(w, "share_count");
  json_unsigned(w, share_count);
  json_key(w, "overlaps");
  unsigned_or_null(w, tag.overlaps);
  json_key(w, "note");
  if (row) {
    note_object(w, row->note);
  } else {
    json_null(w);
  }
  json_key(w, "report_line");
  unsigned_or_null(w, row ? row->report_line : std::nullopt);
  json_object_end(w);
}

// `index` is not checked here: it must be below the count of spans, as the loop in
// write_record_members keeps it. It also serves to find the span's signatures, which are held
// apart from the SpanRecord.
void span_object(JsonWriter &w, const ProfileRecord &record, std::uint32_t index) {
  const SpanRecord &span = record.spans[index];
  json_object_begin(w);
  json_key(w, "offset");
  json_unsigned(w, span.offset);
  json_key(w, "size");
  json_unsigned(w, span.size);
  json_key(w, "entries");
  json_unsigned(w, span.entries);
  json_key(w, "first");
  json_unsigned(w, span.first);
  json_key(w, "signatures");
  json_array_begin(w);
  for (const std::uint32_t signature : span_signatures(record, index)) {
    if (signature == 0) {
      break; // the names end at the first empty place
    }
    signature_value(w, signature);
  }
  json_array_end(w);
  json_object_end(w);
}

void text_object(JsonWriter &w, const TextRecord &text) {
  json_object_begin(w);
  json_key(w, "tag");
  signature_value(w, text.tag);
  json_key(w, "language");
  text_or_null(w, text.language);
  json_key(w, "country");
  text_or_null(w, text.country);
  json_key(w, "text");
  json_value(w, std::string_view(text.text));
  json_object_end(w);
}

// Broken and any value without a case share the last return, so a curve of an unforeseen kind is
// reported as "broken".
const char *curve_kind_name(CurveKind kind) {
  switch (kind) {
  case CurveKind::Identity: return "identity";
  case CurveKind::Gamma: return "gamma";
  case CurveKind::Table: return "table";
  case CurveKind::Parametric: return "parametric";
  case CurveKind::Broken: break;
  }
  return "broken";
}

using Points = std::vector<std::array<double, 2>>;

// Points already written: where their text lies in the output, between the brackets.
struct WrittenPoints {
  // Borrowed from the record: the vector must neither move nor change while the list of written
  // points is in use.
  const Points *points = nullptr;
  // Offsets and not pointers, because the output moves in memory as it grows. They hold only for
  // the same output string, and only while nothing before them is inserted or removed.
  std::size_t from = 0, size = 0;
};

// Curves often hold the same points (three TRCs of one gamma, a LUT's like channels), and
// their digits are most of the record's cost: points equal to one of the last few written
// (equal doubles write the same text) copy that text.
void points(JsonWriter &w, const Points &points, std::vector<WrittenPoints> &written) {
  // Each list is compared with at most 8 earlier ones, so the cost of the search grows in step
  // with the number of curves and not with its square.
  constexpr std::size_t looked_back = 8; // whatever the count of curves, a bounded search
  json_array_begin(w);
  // Between the brackets the text is appended straight to the output, past the writer, so the
  // commas have to be placed by hand below.
  std::string &out = w.out;
  // With 3 lists written the search starts at the first; with 20 it covers the entries 12 to 19.
  const auto first = written.end() - static_cast<std::ptrdiff_t>(
                                         std::min<std::size_t>(written.size(), looked_back));
  // The sizes are compared first as the cheap test. A NaN equals nothing, itself included, so a
  // list that holds one is never matched and is written out anew.
  const auto earlier = std::find_if(first, written.end(), [&](const WrittenPoints &e) {
    return e.points->size() == points.size() && *e.points == points;
  });
  if (earlier != written.end()) {
    out.reserve(out.size() + earlier->size + 1); // so that the copy reads what stays put
    out.append(out.data() + earlier->from, earlier->size);
    // The copy is not added to `written`: the entry it came from still serves, until eight newer
    // lists have pushed it out of reach.
    json_array_end(w);
    return;
  }
  // Taken after the opening bracket, so the remembered stretch is the bare list, such as
  // [0,0],[1,1], and can be put between any other pair of brackets.
  const std::size_t from = out.size();
  for (const std::array<double, 2> &point : points) {
    // The output has grown past `from` once a point is written, so the first point gets no comma.
    if (out.size() != from) {
      out += ',';
    }
    out += '[';
    append_json_number(out, point[0]);
    out += ',';
    append_json_number(out, point[1]);
    out += ']';
  }
  // An empty list has no text to save and would only take up one of the eight places searched.
  if (!points.empty()) {
    written.push_back({&points, from, out.size() - from});
  }
  json_array_end(w);
}

// For a list written on its own: it starts with nothing remembered, so nothing is copied, and what
// it remembers is dropped on return.
void points(JsonWriter &w, const Points &list) {
  std::vector<WrittenPoints> written;
  points(w, list, written);
}

// The curve's name on the page, and the earlier curve it is drawn with.
void curve_names(JsonWriter &w, const CurveRecord &curve) {
  json_key(w, "label");
  json_value(w, std::string_view(curve.label));
  // Null where the curve is not drawn with an earlier one.
  json_key(w, "same_as");
  unsigned_or_null(w, curve.same_as);
}

// Unlike the other name functions this one returns a null pointer for an unknown output, which
// curve_object has to test for and writes as JSON null.
const char *curve_output_name(CurveOutput output) {
  switch (output) {
  case CurveOutput::Linear: return "linear";
  case CurveOutput::Y: return "Y";
  case CurveOutput::LStar: return "L*";
  case CurveOutput::Unknown: break;
  }
  return nullptr;
}

// The members are the same for each kind of curve, with null where one does not apply, so a reader
// need not know the kind to find them. `written` is shared by the calls for one record and grows
// with each new list of points.
void curve_object(JsonWriter &w, const CurveRecord &curve, std::vector<WrittenPoints> &written) {
  json_object_begin(w);
  json_key(w, "tag");
  signature_value(w, curve.tag);
  json_key(w, "index");
  json_unsigned(w, curve.index);
  json_key(w, "kind");
  json_value(w, curve_kind_name(curve.kind));
  json_key(w, "gamma");
  // A gamma value is what a curv of one entry and a para of type 0 hold.
  const bool has_gamma = curve.kind == CurveKind::Gamma ||
                         (curve.kind == CurveKind::Parametric && curve.function_type == 0);
  json_number_or_null(w, has_gamma ? std::optional<double>(curve.gamma) : std::nullopt);
  json_key(w, "entries");
  // Only a table has a count of entries to give; for the other kinds the field is not read, so
  // that a leftover value cannot pass for one.
  unsigned_or_null(w, curve.kind == CurveKind::Table ? std::optional<std::uint32_t>(curve.entries)
                                                     : std::nullopt);
  json_key(w, "function_type");
  unsigned_or_null(w, curve.kind == CurveKind::Parametric
                          ? std::optional<std::uint32_t>(curve.function_type)
                          : std::nullopt);
  json_key(w, "params");
  numbers(w, curve.params.data(), curve.params.size());
  json_key(w, "points");
  points(w, curve.points, written);
  json_key(w, "error");
  text_or_null(w, curve.error);
  curve_names(w, curve);
  json_key(w, "output");
  if (const char *output = curve_output_name(curve.output)) {
    json_value(w, output);
  } else {
    json_null(w);
  }
  json_object_end(w);
}

const char *lut_stage_name(LutStage stage) {
  switch (stage) {
  case LutStage::Input: return "input";
  case LutStage::Output: return "output";
  case LutStage::A: return "A";
  case LutStage::M: return "M";
  case LutStage::B: break;
  }
  return "B";
}

// A shorter form of curve_object: stage and channel are added, while gamma, entries,
// function_type, params and output are left out. A change to the members the two share has to be
// made in both.
void lut_curve_object(JsonWriter &w, const LutCurveRecord &lut,
                      std::vector<WrittenPoints> &written) {
  const CurveRecord &curve = lut.curve;
  json_object_begin(w);
  json_key(w, "tag");
  signature_value(w, curve.tag);
  json_key(w, "index");
  json_unsigned(w, curve.index);
  json_key(w, "stage");
  json_value(w, lut_stage_name(lut.stage));
  json_key(w, "channel");
  json_unsigned(w, lut.channel);
  json_key(w, "kind");
  json_value(w, curve_kind_name(curve.kind));
  json_key(w, "points");
  // `written` comes here already holding the record's other curves, so a LUT curve with the same
  // points as a recent one of those is copied too.
  points(w, curve.points, written);
  json_key(w, "error");
  text_or_null(w, curve.error);
  curve_names(w, curve);
  json_object_end(w);
}

void report_note_object(JsonWriter &w, const ReportNote &note) {
  json_object_begin(w);
  json_key(w, "index");
  json_unsigned(w, note.index);
  json_key(w, "tag");
  signature_value(w, note.signature);
  json_key(w, "position");
  json_unsigned(w, note.position);
  // This "line" is the text of the line, while "report_line" in a tag is a number.
  json_key(w, "line");
  json_value(w, std::string_view(note.line));
  json_key(w, "note");
  json_value(w, std::string_view(note.note));
  json_object_end(w);
}

// Each primary is null on its own account, so one that is missing does not hide the other two, and
// the object itself is there in any case.
void primaries_object(JsonWriter &w, const Primaries &primaries) {
  json_object_begin(w);
  json_key(w, "red");
  colour(w, primaries.red);
  json_key(w, "green");
  colour(w, primaries.green);
  json_key(w, "blue");
  colour(w, primaries.blue);
  json_object_end(w);
}

void round_trip_object(JsonWriter &w, const RoundTripRecord &trip) {
  // Null, so that figures never computed cannot be read as the result of a round trip.
  if (!trip.computed) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_key(w, "forward");
  signature_value(w, trip.forward);
  json_key(w, "inverse");
  signature_value(w, trip.inverse);
  json_key(w, "points");
  json_unsigned(w, trip.points);
  json_key(w, "mean");
  json_value(w, trip.mean);
  json_key(w, "p95");
  json_value(w, trip.p95);
  json_key(w, "max");
  json_value(w, trip.max);
  json_key(w, "worst");
  json_array_begin(w);
  // Writes one value for each channel in use and no more than the array holds: 3 channels and an
  // array of 4 give three values.
  for (std::uint8_t c = 0; c < trip.channels && c < trip.worst.size(); ++c) {
    json_value(w, trip.worst[c]);
  }
  json_array_end(w);
  json_object_end(w);
}

void calibration_object(JsonWriter &w, const CalibrationRecord &calibration) {
  if (!calibration.present) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_key(w, "kind");
  // Both kinds are written as sampled points below; this only tells what they were taken from.
  json_value(w, calibration.table ? "table" : "formula");
  json_key(w, "channels");
  json_array_begin(w);
  for (const std::vector<std::array<double, 2>> &channel : calibration.channels) {
    json_object_begin(w);
    json_key(w, "points");
    // The form of points without a shared list: channels with equal points are each written in
    // full.
    points(w, channel);
    json_object_end(w);
  }
  json_array_end(w);
  json_key(w, "white");
  if (calibration.white) {
    json_object_begin(w);
    white_members(w, *calibration.white);
    json_object_end(w);
  } else {
    json_null(w);
  }
  json_object_end(w);
}

// A value the boundary rounded to `digits` decimals, from its integer count of them: the
// same text as append_json_number's (the shortest decimal that reads back as the value is
// that count's, at most 12 digits), without its search. Any other value goes to it.
void rounded_value(JsonWriter &w, double value, int digits) {
  // Only 2 and 5 are meant as `digits`: any value but 2 gets the scale of five decimals, and the
  // loop below would then place the point wrongly.
  const double scale = digits == 2 ? 100 : 1e5;
  const double count = std::round(value * scale);
  // The test is negated so that a NaN, for which each comparison is false, goes to json_value as
  // well, as do infinities. The division proves that the value is exactly that count: 0.123 with 2
  // digits gives 12, and 0.12 is not 0.123, so it too goes the general way.
  if (!(std::fabs(count) < 1e12) || count / scale != value) {
    json_value(w, value);
    return;
  }
  // Filled from the end backwards, since the digits come out lowest first. At most 12 digits, a
  // point and a sign are needed, which leaves room to spare.
  char text[24];
  char *end = text + sizeof text;
  char *p = end;
  auto left = static_cast<std::uint64_t>(std::fabs(count));
  bool any = false;
  // Zeros are dropped until the first other digit, as the shortest text has no trailing ones.
  // Example: 12.3 with 2 digits is the count 1230; its 0 is dropped, the 3 is kept, and 12 is left
  // for the whole part.
  for (int place = 0; place < digits; ++place, left /= 10) {
    const auto digit = static_cast<char>('0' + left % 10);
    if (any || digit != '0') {
      *--p = digit;
      any = true;
    }
  }
  // The point is written only if a decimal was: 5 with 2 digits is the count 500, both zeros go,
  // and the text is "5".
  if (any) {
    *--p = '.';
  }
  // Runs at least once, so a value below one keeps its zero: the count -5 with 2 digits becomes
  // "-0.05".
  do {
    *--p = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left > 0);
  // A negative zero is not below zero, so it gets no sign and is written as "0".
  if (count < 0) {
    *--p = '-';
  }
  json_raw(w, std::string_view(p, static_cast<std::size_t>(end - p)));
}

// `digits` should be what the boundary was rounded to. Another number costs only time, since
// values that do not match it take the general way in rounded_value. The size of each point, n, is
// deduced from the list.
template <std::size_t n>
void rounded_points(JsonWriter &w, const std::vector<std::array<double, n>> &points, int digits) {
  json_array_begin(w);
  for (const std::array<double, n> &point : points) {
    json_array_begin(w);
    for (const double value : point) {
      rounded_value(w, value, digits);
    }
    json_array_end(w);
  }
  json_array_end(w);
}

// A solid's boundary as the views draw it; the outline where asked (the references' go
// without: the page has their primaries).
void boundary_object(JsonWriter &w, const std::optional<GamutBoundary> &boundary, bool outline) {
  if (!boundary) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  // Where the outline is not asked for, the member is missing altogether and not null.
  if (outline) {
    json_key(w, "outline");
    // The outline has five decimals, while the slices and the surface have two.
    rounded_points(w, boundary->outline, 5);
  }
  json_key(w, "slices");
  json_array_begin(w);
  for (const GamutSlice &slice : boundary->slices) {
    json_object_begin(w);
    json_key(w, "l");
    json_value(w, slice.l);
    json_key(w, "points");
    rounded_points(w, slice.points, 2);
    json_object_end(w);
  }
  json_array_end(w);
  json_key(w, "surface");
  json_object_begin(w);
  json_key(w, "rows");
  // The surface's points follow as one flat list, so a reader needs rows and columns to lay them
  // out as a grid.
  json_unsigned(w, boundary->rows);
  json_key(w, "columns");
  json_unsigned(w, boundary->columns);
  json_key(w, "points");
  rounded_points(w, boundary->surface, 2);
  json_object_end(w);
  json_object_end(w);
}

void gamut_object(JsonWriter &w, const GamutRecord &gamut) {
  // A gamut that was not computed is null as a whole; the nulls further down belong to one that
  // was computed but has no such value.
  if (!gamut.computed) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_key(w, "shape");
  json_value(w, gamut.line ? "line" : "solid");
  json_key(w, "source");
  // A source of zero means that there is none and is written as null, not as four escaped bytes.
  signature_or_null(w,
                    gamut.source != 0 ? std::optional<std::uint32_t>{gamut.source} : std::nullopt);
  json_key(w, "imaginary");
  json_value(w, gamut.imaginary);
  json_key(w, "darkest");
  // The three values are held in the order L, a, b.
  if (gamut.darkest) {
    json_object_begin(w);
    json_key(w, "L");
    json_value(w, (*gamut.darkest)[0]);
    json_key(w, "a");
    json_value(w, (*gamut.darkest)[1]);
    json_key(w, "b");
    json_value(w, (*gamut.darkest)[2]);
    json_object_end(w);
  } else {
    json_null(w);
  }
  json_key(w, "volume");
  // A line encloses no volume, so volume and coverage are null: a zero would look like a measured
  // result.
  if (gamut.line) {
    json_null(w);
  } else {
    json_value(w, gamut.volume);
  }
  json_key(w, "coverage");
  if (gamut.line) {
    json_null(w);
  } else {
    json_object_begin(w);
    // These four keys are also the "key" of the entries in write_references, by which a reader
    // joins the two; they have to be changed together.
    json_key(w, "srgb");
    json_value(w, gamut.srgb);
    json_key(w, "adobe_rgb");
    json_value(w, gamut.adobe_rgb);
    json_key(w, "display_p3");
    json_value(w, gamut.display_p3);
    json_key(w, "rec2020");
    json_value(w, gamut.rec2020);
    json_object_end(w);
  }
  // Three cases are kept apart: no "boundary" member when it was left out on purpose, null for a
  // line or where there is no boundary, and otherwise the object.
  if (!gamut.boundary_left_out) {
    json_key(w, "boundary");
    boundary_object(w, gamut.line ? std::nullopt : gamut.boundary, true);
  }
  json_object_end(w);
}

} // namespace

// Both members are written in either case, as numbers or as null. It has external linkage, and the
// helpers above that call it rely on its declaration in the header.
void json_xy_members(JsonWriter &w, const std::optional<Chromaticity> &xy) {
  json_key(w, "x");
  json_number_or_null(w, xy ? std::optional<double>(xy->x) : std::nullopt);
  json_key(w, "y");
  json_number_or_null(w, xy ? std::optional<double>(xy->y) : std::nullopt);
}

// For text that is built without a JsonWriter: the quoted signature is added to the end of `out`,
// and any comma is the caller's affair.
void append_json_signature(std::string &out, std::uint32_t signature) {
  append_json_string(out, signature_text(signature).view());
}

void json_signature(JsonWriter &w, std::uint32_t signature) {
  signature_value(w, signature);
}

// Writes the members alone, so the caller must have an object open and close it afterwards; more
// members may be added before that, as write_record_json does. The record is only read, and must
// stay unchanged throughout, as the written points refer to its vectors.
void write_record_members(JsonWriter &w, const ProfileRecord &record, std::string_view file) {
  json_key(w, "file");
  json_value(w, file);
  json_key(w, "file_size");
  json_unsigned(w, record.file_size);
  // The declared size: null when the file is too short to hold one.
  json_key(w, "size");
  if (record.file_size >= 4) {
    json_unsigned(w, record.declared_size);
  } else {
    json_null(w);
  }
  json_key(w, "header");
  if (record.header) {
    header_object(w, *record.header);
  } else {
    json_null(w);
  }
  json_key(w, "computed_id");
  if (record.computed_id) {
    hex_value(w, record.computed_id->data(), record.computed_id->size());
  } else {
    json_null(w);
  }
  json_key(w, "tag_count");
  unsigned_or_null(w, record.tag_count);
  json_key(w, "tag_entries");
  json_unsigned(w, record.tag_entries);
  json_key(w, "table_end");
  json_unsigned(w, record.table_end);
  json_key(w, "tags");
  json_array_begin(w);
  // The list is cut at record_most_rows, so it may be shorter than the record's tags.
  const std::size_t rows = std::min<std::size_t>(record.tags.size(), record_most_rows);
  for (std::size_t i = 0; i < rows; ++i) {
    tag_object(w, record, i);
  }
  json_array_end(w);
  json_key(w, "span_count");
  // The full number of spans, even where the list that follows is cut at record_most_spans; the
  // two must not be taken for each other.
  json_unsigned(w, record.spans.size());
  json_key(w, "spans");
  json_array_begin(w);
  const std::size_t spans = std::min<std::size_t>(record.spans.size(), record_most_spans);
  for (std::size_t i = 0; i < spans; ++i) {
    span_object(w, record, static_cast<std::uint32_t>(i));
  }
  json_array_end(w);
  json_key(w, "description");
  string_or_null(w, record.description);
  json_key(w, "description_language");
  text_or_null(w, record.description_language);
  json_key(w, "copyright");
  string_or_null(w, record.copyright);
  json_key(w, "text_count");
  json_unsigned(w, record.text_count);
  json_key(w, "texts");
  array_of(w, record.texts, text_object);
  json_key(w, "curves");
  // One list for both arrays below, so that points are shared between them. It has to live until
  // the second is done, as the lambdas hold it by reference.
  std::vector<WrittenPoints> written;
  array_of(w, record.curves,
           [&](JsonWriter &w, const CurveRecord &curve) { curve_object(w, curve, written); });
  json_key(w, "lut_curves");
  array_of(w, record.lut_curves,
           [&](JsonWriter &w, const LutCurveRecord &lut) { lut_curve_object(w, lut, written); });
  json_key(w, "report_notes");
  array_of(w, record.report_notes, report_note_object);
  json_key(w, "luminance");
  xyz(w, record.luminance);
  json_key(w, "black");
  xyz(w, record.black);
  json_key(w, "chad");
  matrix(w, record.chad);
  json_key(w, "chad_inverse");
  matrix(w, record.chad_inverse);
  json_key(w, "white");
  json_object_begin(w);
  json_key(w, "stored");
  colour(w, record.white.stored);
  json_key(w, "native");
  colour(w, record.white.native);
  // Where the native white comes from, so that no view works it out again.
  json_key(w, "native_from");
  // Each case must write exactly one value, as the key is already out; a new enumerator without a
  // case would leave the key without a value.
  switch (record.white.native_from) {
  case NativeWhite::Chad: json_value(w, "chad"); break;
  case NativeWhite::Stored: json_value(w, "wtpt"); break;
  case NativeWhite::None: json_null(w); break;
  }
  json_key(w, "cct");
  json_number_or_null(w, record.white.cct);
  json_key(w, "duv");
  json_number_or_null(w, record.white.duv);
  json_key(w, "media");
  if (record.white.media) {
    json_object_begin(w);
    white_members(w, *record.white.media);
    json_key(w, "adapted");
    // "adapted" sits inside "media", so it can appear only where there is a media white.
    if (record.white.media_adapted) {
      json_object_begin(w);
      white_members(w, *record.white.media_adapted);
      json_object_end(w);
    } else {
      json_null(w);
    }
    json_object_end(w);
  } else {
    json_null(w);
  }
  json_object_end(w);
  json_key(w, "primaries");
  json_object_begin(w);
  json_key(w, "stored");
  primaries_object(w, record.primaries.stored);
  json_key(w, "native");
  primaries_object(w, record.primaries.native);
  json_key(w, "native_estimated");
  json_value(w, record.primaries.native_estimated);
  json_object_end(w);
  json_key(w, "gamut");
  gamut_object(w, record.gamut);
  json_key(w, "round_trip");
  round_trip_object(w, record.round_trip);
  json_key(w, "calibration");
  calibration_object(w, record.calibration);
}

// Adds one whole object to the end of what `out` already holds. `file` and `more` must not be
// views into `out`, whose text is moved away before they are read.
void write_record_json(const ProfileRecord &record, std::string_view file, std::string &out,
                       std::string_view more) {
  JsonWriter w;
  // The text is moved into the writer and back at the end, so nothing is copied. In between `out`
  // holds nothing to rely on, also if an exception cuts the writing short.
  w.out = std::move(out);
  json_object_begin(w);
  write_record_members(w, record, file);
  // `more` is ready-made JSON, put in unchanged after the record's own members and before the
  // closing brace, so it must be members and not an object.
  json_raw(w, more);
  json_object_end(w);
  out = std::move(w.out);
}

// Writes a single member, "references", into the object that the caller has open. Each space is
// given twice, in its own white and in D50, beside its boundary.
void write_references(JsonWriter &w) {
  struct Named {
    Reference which;
    const char *key; // as the gamut's coverage names it
    const char *name;
  };
  static constexpr Named references[] = {{Reference::Srgb, "srgb", "sRGB"},
                                         {Reference::AdobeRgb, "adobe_rgb", "Adobe RGB (1998)"},
                                         {Reference::DisplayP3, "display_p3", "Display P3"},
                                         {Reference::Rec2020, "rec2020", "Rec. 2020"}};
  const auto xy = [&](const Xyz &value) {
    json_object_begin(w);
    json_xy_members(w, chromaticity_of(value));
    json_object_end(w);
  };
  // The space in `white`: its primaries, and the white they add up to.
  const auto space = [&](Reference which, const Xyz &white) {
    // The same white is used to ask for the primaries and is written with them below, so that each
    // set stays with the white it belongs to. A space without primaries in that white is null.
    const std::optional<RgbPrimaries> p = reference_primaries(which, white);
    if (!p) {
      json_null(w);
      return;
    }
    json_object_begin(w);
    json_key(w, "red");
    xy(p->red);
    json_key(w, "green");
    xy(p->green);
    json_key(w, "blue");
    xy(p->blue);
    json_key(w, "white");
    xy(white);
    json_object_end(w);
  };
  // From x and y to XYZ with Y set to 1: X = x / y and Z = (1 - x - y) / y. With x 0.3127 and y
  // 0.329 that gives X of about 0.9505 and Z of about 1.0891.
  const Xyz d65{d65_white.x / d65_white.y, 1, (1 - d65_white.x - d65_white.y) / d65_white.y};
  json_key(w, "references");
  json_array_begin(w);
  for (const Named &reference : references) {
    json_object_begin(w);
    json_key(w, "key");
    json_value(w, reference.key);
    json_key(w, "name");
    json_value(w, reference.name);
    json_key(w, "native");
    space(reference.which, d65);
    json_key(w, "d50");
    space(reference.which, d50_pcs);
    json_key(w, "boundary");
    // False leaves the outline out; the primaries written just above already give the triangle.
    boundary_object(w, reference_boundary(reference.which), false);
    json_object_end(w);
  }
  json_array_end(w);
}

void append_references_json(std::string &out) {
  // Members of an object already open, which `out` goes into.
  JsonWriter w;
  w.out = std::move(out);
  // This writer has seen no json_object_begin, so the level that an open object would have is put
  // in by hand before the first key is written.
  w.empty.push_back(1);
  write_references(w);
  // The object is left open, as it was found: closing it is up to the caller.
  out = std::move(w.out);
}
