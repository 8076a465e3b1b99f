// The record as JSON (record_json.h). The names and types written here are those of
// record.schema.json; a change to one is a change to the other.
#include "record/record_json.h"

#include "format/tags.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- Numbers

// A finite, positive double as its shortest significant digits: value = 0.DIGITS x 10^point.
struct Decimal {
  char digits[24];
  int count = 0;
  int point = 0;
};

Decimal shortest_decimal(double value) {
  char text[48];
#if defined(__cpp_lib_to_chars) && !defined(VELUNOR_JSON_PRINTF_DIGITS)
  const char *const end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
#else
  const char *end = text;
  // No shortest form in this C++ library (Emscripten's; the tests force this way too, to
  // see that it writes the same): the fewest significant digits that read back as the same
  // double. A decimal of at most 15 digits reads back as itself from a normal double
  // (DBL_DIG), so where a form that short exists, 15 digits with their trailing zeros dropped
  // are it; a subnormal one holds fewer digits, and is tried from one up.
  for (int digits = value < DBL_MIN ? 1 : 15; digits <= 17; ++digits) {
    const int n = std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    end = text + (n > 0 && n < static_cast<int>(sizeof text) ? n : 0);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
#endif
  // text is d[.ddd]e(+|-)dd.
  Decimal decimal;
  const char *at = text;
  for (; at < end && *at != 'e'; ++at) {
    if (*at >= '0' && *at <= '9' && decimal.count < static_cast<int>(sizeof decimal.digits)) {
      decimal.digits[decimal.count++] = *at;
    }
  }
  int exponent = 0;
  bool negative = false;
  for (; at < end; ++at) {
    if (*at == '-') {
      negative = true;
    } else if (*at >= '0' && *at <= '9') {
      exponent = exponent * 10 + (*at - '0');
    }
  }
  while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') {
    --decimal.count;
  }
  decimal.point = (negative ? -exponent : exponent) + 1;
  return decimal;
}

void append_zeros(std::string &out, int count) {
  if (count > 0) {
    out.append(static_cast<std::size_t>(count), '0');
  }
}

// Unsigned integers: exact, whatever their width.
void append_unsigned(std::string &out, std::uint64_t value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

// ---- Strings

// The length of the well-formed UTF-8 sequence that `bytes` starts with (1 to 4), or minus
// the length of its longest start that could begin one (each such part becomes one U+FFFD,
// as the Unicode standard recommends).
int utf8_length(const unsigned char *bytes, std::size_t available) {
  const unsigned lead = bytes[0];
  if (lead < 0x80) {
    return 1;
  }
  int follow = 0;
  // The second byte's range, narrower after some leads.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k <= follow; ++k) {
    if (static_cast<std::size_t>(k) >= available || bytes[k] < low || bytes[k] > high) {
      return -k;
    }
    low = 0x80;
    high = 0xBF;
  }
  return follow + 1;
}

void append_escape(std::string &out, unsigned code) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {
      '\\', 'u', hex[code >> 12 & 15], hex[code >> 8 & 15], hex[code >> 4 & 15], hex[code & 15]};
  out.append(escape, sizeof escape);
}

// ---- Values of the record

// Four characters; a byte outside printable ASCII as a space, as the report shows them.
void append_signature(std::string &out, std::uint32_t signature) {
  const char text[4] = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
                        static_cast<char>(signature >> 8), static_cast<char>(signature)};
  char shown[4];
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    shown[i] = byte >= 0x20 && byte < 0x7F ? text[i] : ' ';
  }
  append_json_string(out, std::string_view(shown, sizeof shown));
}

void append_optional_signature(std::string &out, const std::optional<std::uint32_t> &signature) {
  if (signature) {
    append_signature(out, *signature);
  } else {
    out += "null";
  }
}

// Bytes as lowercase hexadecimal digits, most significant first, in a string.
void append_hex(std::string &out, const std::uint8_t *bytes, std::size_t count) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < count; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  out += '"';
}

template <typename T> void append_hex_value(std::string &out, T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
  }
  append_hex(out, bytes, sizeof bytes);
}

void append_bool(std::string &out, bool value) {
  out += value ? "true" : "false";
}

void append_optional_unsigned(std::string &out, const std::optional<std::uint32_t> &value) {
  if (value) {
    append_unsigned(out, *value);
  } else {
    out += "null";
  }
}

void append_optional_number(std::string &out, const std::optional<double> &value) {
  if (value) {
    append_json_number(out, *value);
  } else {
    out += "null";
  }
}

void append_optional_string(std::string &out, const std::optional<std::string> &text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// An empty text as null: the language and country of a v2 text, an empty error.
void append_string_or_null(std::string &out, const std::string &text) {
  if (text.empty()) {
    out += "null";
  } else {
    append_json_string(out, text);
  }
}

void append_numbers(std::string &out, const double *values, std::size_t count) {
  out += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) {
      out += ',';
    }
    append_json_number(out, values[i]);
  }
  out += ']';
}

// {"X":..,"Y":..,"Z":..}
void append_xyz_members(std::string &out, const Xyz &value) {
  out += "{\"X\":";
  append_json_number(out, value.X);
  out += ",\"Y\":";
  append_json_number(out, value.Y);
  out += ",\"Z\":";
  append_json_number(out, value.Z);
}

void append_xyz(std::string &out, const std::optional<Xyz> &value) {
  if (!value) {
    out += "null";
    return;
  }
  append_xyz_members(out, *value);
  out += '}';
}

// An XYZ with its chromaticity; x and y null where it has none (X + Y + Z not above zero).
void append_colour(std::string &out, const std::optional<Xyz> &value) {
  if (!value) {
    out += "null";
    return;
  }
  append_xyz_members(out, *value);
  const std::optional<Chromaticity> xy = chromaticity_of(*value);
  out += ",\"x\":";
  append_optional_number(out, xy ? std::optional<double>(xy->x) : std::nullopt);
  out += ",\"y\":";
  append_optional_number(out, xy ? std::optional<double>(xy->y) : std::nullopt);
  out += '}';
}

void append_matrix(std::string &out, const std::optional<Matrix3> &matrix) {
  if (matrix) {
    append_numbers(out, matrix->data(), matrix->size());
  } else {
    out += "null";
  }
}

// "4.3.0".
void append_version(std::string &out, const HeaderRecord &header) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%u.%u.%u", unsigned{header.version_major},
                              header.version_minor & 15u, header.version_bugfix & 15u);
  append_json_string(out, std::string_view(text, static_cast<std::size_t>(n)));
}

void append_header(std::string &out, const HeaderRecord &header) {
  out += "{\"cmm\":";
  append_signature(out, header.cmm);
  out += ",\"version\":";
  append_version(out, header);
  out += ",\"version_reserved\":";
  append_hex_value(out, header.version_reserved);
  out += ",\"class\":";
  append_signature(out, header.device_class);
  out += ",\"colour_space\":";
  append_signature(out, header.colour_space);
  out += ",\"pcs\":";
  append_signature(out, header.pcs);
  const DateTime &date = header.date;
  out += ",\"date\":{\"year\":";
  append_unsigned(out, date.year);
  out += ",\"month\":";
  append_unsigned(out, date.month);
  out += ",\"day\":";
  append_unsigned(out, date.day);
  out += ",\"hour\":";
  append_unsigned(out, date.hour);
  out += ",\"minute\":";
  append_unsigned(out, date.minute);
  out += ",\"second\":";
  append_unsigned(out, date.second);
  out += "},\"magic\":";
  append_signature(out, header.magic);
  out += ",\"platform\":";
  append_signature(out, header.platform);
  // Bit 0: embedded in a file; bit 1: not to be used apart from that file.
  out += ",\"flags\":{\"value\":";
  append_hex_value(out, header.flags);
  out += ",\"embedded\":";
  append_bool(out, (header.flags & 1u) != 0);
  out += ",\"dependent\":";
  append_bool(out, (header.flags & 2u) != 0);
  out += "},\"manufacturer\":";
  append_signature(out, header.manufacturer);
  out += ",\"model\":";
  append_signature(out, header.model);
  // Bits 0 to 3: transparency (else reflective), matte (else glossy), negative (else
  // positive) media polarity, black and white (else colour) media.
  out += ",\"attributes\":{\"value\":";
  append_hex_value(out, header.attributes);
  out += ",\"transparency\":";
  append_bool(out, (header.attributes & 1u) != 0);
  out += ",\"matte\":";
  append_bool(out, (header.attributes & 2u) != 0);
  out += ",\"negative\":";
  append_bool(out, (header.attributes & 4u) != 0);
  out += ",\"black_and_white\":";
  append_bool(out, (header.attributes & 8u) != 0);
  out += "},\"intent\":";
  append_unsigned(out, header.intent);
  out += ",\"illuminant\":";
  append_xyz(out, header.illuminant);
  out += ",\"creator\":";
  append_signature(out, header.creator);
  out += ",\"id\":";
  append_hex(out, header.id.data(), header.id.size());
  out += ",\"reserved\":";
  append_hex(out, header.reserved.data(), header.reserved.size());
  out += '}';
}

void append_grid(std::string &out, const std::vector<std::uint8_t> &grid) {
  out += '[';
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    append_unsigned(out, grid[i]);
  }
  out += ']';
}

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

void append_note(std::string &out, const TagNote &note) {
  if (note.kind == NoteKind::None) {
    out += "null";
    return;
  }
  out += "{\"kind\":\"";
  out += note_kind_name(note.kind);
  out += '"';
  switch (note.kind) {
  case NoteKind::Mluc:
    out += ",\"text\":";
    append_json_string(out, note.text);
    out += ",\"language\":";
    append_string_or_null(out, note.language);
    out += ",\"records\":";
    append_unsigned(out, note.records);
    break;
  case NoteKind::Para:
    out += ",\"function_type\":";
    append_unsigned(out, note.function_type);
    out += ",\"params\":";
    append_numbers(out, note.params.data(), note.params.size());
    break;
  case NoteKind::LutAtoB:
  case NoteKind::LutBtoA:
  case NoteKind::Lut8:
  case NoteKind::Lut16:
    out += ",\"inputs\":";
    append_unsigned(out, note.inputs);
    out += ",\"outputs\":";
    append_unsigned(out, note.outputs);
    out += ",\"grid\":";
    append_grid(out, note.grid);
    if (note.kind == NoteKind::Lut8 || note.kind == NoteKind::Lut16) {
      out += ",\"grid_points\":";
      append_unsigned(out, note.grid_points);
      out += ",\"input_entries\":";
      append_unsigned(out, note.input_entries);
      out += ",\"output_entries\":";
      append_unsigned(out, note.output_entries);
    }
    break;
  case NoteKind::None: break;
  }
  out += ",\"error\":";
  append_string_or_null(out, note.error);
  out += '}';
}

void append_tag(std::string &out, const ProfileRecord &record, std::size_t index) {
  const TagRecord &tag = record.tags[index];
  const RowRecord *row = index < record.rows.size() ? &record.rows[index] : nullptr;
  out += "{\"signature\":";
  append_signature(out, tag.signature);
  out += ",\"name\":";
  append_string_or_null(out, std::string(tag_name(tag.signature)));
  out += ",\"type\":";
  append_optional_signature(out, tag.type);
  out += ",\"type_reserved\":";
  if (tag.reserved) {
    append_hex_value(out, *tag.reserved);
  } else {
    out += "null";
  }
  out += ",\"offset\":";
  append_unsigned(out, tag.offset);
  out += ",\"size\":";
  append_unsigned(out, tag.size);
  out += ",\"past_end\":";
  append_bool(out, tag.past_end);
  out += ",\"unexpected_type\":";
  append_bool(out, tag.unexpected_type);
  out += ",\"shares\":[";
  const std::size_t listed = row ? row->shares.size() : 0;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i != 0) {
      out += ',';
    }
    append_unsigned(out, row->shares[i]);
  }
  // All the others with the same offset and size, of which `shares` lists the first few.
  std::uint64_t share_count = listed;
  if (tag.span < record.spans.size() && record.spans[tag.span].entries > 0) {
    share_count = record.spans[tag.span].entries - 1u;
  }
  out += "],\"share_count\":";
  append_unsigned(out, share_count);
  out += ",\"overlaps\":";
  append_optional_unsigned(out, tag.overlaps);
  out += ",\"note\":";
  if (row) {
    append_note(out, row->note);
  } else {
    out += "null";
  }
  out += '}';
}

void append_span(std::string &out, const ProfileRecord &record, std::uint32_t index) {
  const SpanRecord &span = record.spans[index];
  out += "{\"offset\":";
  append_unsigned(out, span.offset);
  out += ",\"size\":";
  append_unsigned(out, span.size);
  out += ",\"entries\":";
  append_unsigned(out, span.entries);
  out += ",\"first\":";
  append_unsigned(out, span.first);
  out += ",\"signatures\":[";
  bool first = true;
  for (const std::uint32_t signature : span_signatures(record, index)) {
    if (signature == 0) {
      break; // the names end at the first empty place
    }
    if (!first) {
      out += ',';
    }
    first = false;
    append_signature(out, signature);
  }
  out += "]}";
}

void append_text(std::string &out, const TextRecord &text) {
  out += "{\"tag\":";
  append_signature(out, text.tag);
  out += ",\"language\":";
  append_string_or_null(out, text.language);
  out += ",\"country\":";
  append_string_or_null(out, text.country);
  out += ",\"text\":";
  append_json_string(out, text.text);
  out += '}';
}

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

// The curve's name on the page, and the earlier curve it is drawn with.
void append_curve_names(std::string &out, const CurveRecord &curve) {
  out += ",\"label\":";
  append_json_string(out, curve.label);
  out += ",\"same_as\":";
  append_optional_unsigned(out, curve.same_as);
}

const char *curve_output_name(CurveOutput output) {
  switch (output) {
  case CurveOutput::Linear: return "linear";
  case CurveOutput::Y: return "Y";
  case CurveOutput::LStar: return "L*";
  case CurveOutput::Unknown: break;
  }
  return nullptr;
}

void append_curve(std::string &out, const CurveRecord &curve) {
  out += "{\"tag\":";
  append_signature(out, curve.tag);
  out += ",\"index\":";
  append_unsigned(out, curve.index);
  out += ",\"kind\":\"";
  out += curve_kind_name(curve.kind);
  out += "\",\"gamma\":";
  // A gamma value is what a curv of one entry and a para of type 0 hold.
  const bool has_gamma = curve.kind == CurveKind::Gamma ||
                         (curve.kind == CurveKind::Parametric && curve.function_type == 0);
  append_optional_number(out, has_gamma ? std::optional<double>(curve.gamma) : std::nullopt);
  out += ",\"entries\":";
  append_optional_unsigned(out, curve.kind == CurveKind::Table
                                    ? std::optional<std::uint32_t>(curve.entries)
                                    : std::nullopt);
  out += ",\"function_type\":";
  append_optional_unsigned(out, curve.kind == CurveKind::Parametric
                                    ? std::optional<std::uint32_t>(curve.function_type)
                                    : std::nullopt);
  out += ",\"params\":";
  append_numbers(out, curve.params.data(), curve.params.size());
  out += ",\"points\":[";
  for (std::size_t i = 0; i < curve.points.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    append_numbers(out, curve.points[i].data(), curve.points[i].size());
  }
  out += "],\"error\":";
  append_string_or_null(out, curve.error);
  append_curve_names(out, curve);
  out += ",\"output\":";
  const char *output = curve_output_name(curve.output);
  if (output) {
    out += '"';
    out += output;
    out += '"';
  } else {
    out += "null";
  }
  out += '}';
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

void append_lut_curve(std::string &out, const LutCurveRecord &lut) {
  const CurveRecord &curve = lut.curve;
  out += "{\"tag\":";
  append_signature(out, curve.tag);
  out += ",\"index\":";
  append_unsigned(out, curve.index);
  out += ",\"stage\":\"";
  out += lut_stage_name(lut.stage);
  out += "\",\"channel\":";
  append_unsigned(out, lut.channel);
  out += ",\"kind\":\"";
  out += curve_kind_name(curve.kind);
  out += "\",\"points\":[";
  for (std::size_t i = 0; i < curve.points.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    append_numbers(out, curve.points[i].data(), curve.points[i].size());
  }
  out += "],\"error\":";
  append_string_or_null(out, curve.error);
  append_curve_names(out, curve);
  out += '}';
}

void append_report_note(std::string &out, const ReportNote &note) {
  out += "{\"index\":";
  append_unsigned(out, note.index);
  out += ",\"tag\":";
  append_signature(out, note.signature);
  out += ",\"position\":";
  append_unsigned(out, note.position);
  out += ",\"line\":";
  append_json_string(out, note.line);
  out += ",\"note\":";
  append_json_string(out, note.note);
  out += '}';
}

void append_primaries(std::string &out, const Primaries &primaries) {
  out += "{\"red\":";
  append_colour(out, primaries.red);
  out += ",\"green\":";
  append_colour(out, primaries.green);
  out += ",\"blue\":";
  append_colour(out, primaries.blue);
  out += '}';
}

void append_gamut(std::string &out, const GamutRecord &gamut) {
  if (!gamut.computed) {
    out += "null";
    return;
  }
  out += "{\"volume\":";
  append_json_number(out, gamut.volume);
  out += ",\"coverage\":{\"srgb\":";
  append_json_number(out, gamut.srgb);
  out += ",\"adobe_rgb\":";
  append_json_number(out, gamut.adobe_rgb);
  out += ",\"display_p3\":";
  append_json_number(out, gamut.display_p3);
  out += ",\"rec2020\":";
  append_json_number(out, gamut.rec2020);
  out += "}}";
}

// A JSON array of `items`, each written by `append_one`.
template <typename Items, typename AppendOne>
void append_array(std::string &out, const Items &items, AppendOne append_one) {
  out += '[';
  bool first = true;
  for (const auto &item : items) {
    if (!first) {
      out += ',';
    }
    first = false;
    append_one(out, item);
  }
  out += ']';
}

} // namespace

void append_json_number(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0'; // and -0 too, as JavaScript writes it
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  const Decimal decimal = shortest_decimal(value);
  const std::string_view digits(decimal.digits, static_cast<std::size_t>(decimal.count));
  const int count = decimal.count;
  const int point = decimal.point;
  if (count <= point && point <= 21) {
    out += digits;
    append_zeros(out, point - count);
  } else if (0 < point && point <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-6 < point && point <= 0) {
    out += "0.";
    append_zeros(out, -point);
    out += digits;
  } else {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    const int exponent = point - 1;
    out += exponent < 0 ? "e-" : "e+";
    append_unsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
  }
}

void append_json_string(std::string &out, std::string_view text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t size = text.size();
  out += '"';
  std::size_t plain = 0; // where the bytes not yet appended start
  std::size_t at = 0;
  while (at < size) {
    const unsigned byte = bytes[at];
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      ++at; // the common case: copied in runs
      continue;
    }
    out.append(text.data() + plain, at - plain);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x80) {
      append_escape(out, byte); // C0 controls and DEL
      ++at;
    } else {
      const int length = utf8_length(bytes + at, size - at);
      if (length < 0) {
        out += "\xEF\xBF\xBD";
        at += static_cast<std::size_t>(-length);
      } else {
        // C1 controls, and the line and paragraph separators, which JavaScript's string
        // literals did not allow.
        const bool c1 = byte == 0xC2 && bytes[at + 1] < 0xA0;
        const bool separator = byte == 0xE2 && bytes[at + 1] == 0x80 &&
                               (bytes[at + 2] == 0xA8 || bytes[at + 2] == 0xA9);
        if (c1) {
          append_escape(out, bytes[at + 1]);
        } else if (separator) {
          append_escape(out, 0x2000u + bytes[at + 2] - 0x80u);
        } else {
          out.append(text.data() + at, static_cast<std::size_t>(length));
        }
        at += static_cast<std::size_t>(length);
      }
    }
    plain = at;
  }
  out.append(text.data() + plain, size - plain);
  out += '"';
}

void append_json_signature(std::string &out, std::uint32_t signature) {
  append_signature(out, signature);
}

void write_record_json(const ProfileRecord &record, std::string_view file, std::string &out,
                       std::string_view more) {
  out += "{\"file\":";
  append_json_string(out, file);
  out += ",\"file_size\":";
  append_unsigned(out, record.file_size);
  // The declared size: null when the file is too short to hold one.
  out += ",\"size\":";
  if (record.file_size >= 4) {
    append_unsigned(out, record.declared_size);
  } else {
    out += "null";
  }
  out += ",\"header\":";
  if (record.header) {
    append_header(out, *record.header);
  } else {
    out += "null";
  }
  out += ",\"computed_id\":";
  if (record.computed_id) {
    append_hex(out, record.computed_id->data(), record.computed_id->size());
  } else {
    out += "null";
  }
  out += ",\"tag_count\":";
  append_optional_unsigned(out, record.tag_count);
  out += ",\"tag_entries\":";
  append_unsigned(out, record.tag_entries);
  out += ",\"table_end\":";
  append_unsigned(out, record.table_end);
  out += ",\"tags\":[";
  const std::size_t rows = std::min<std::size_t>(record.tags.size(), record_most_rows);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i != 0) {
      out += ',';
    }
    append_tag(out, record, i);
  }
  out += "],\"span_count\":";
  append_unsigned(out, record.spans.size());
  out += ",\"spans\":[";
  const std::size_t spans = std::min<std::size_t>(record.spans.size(), record_most_spans);
  for (std::size_t i = 0; i < spans; ++i) {
    if (i != 0) {
      out += ',';
    }
    append_span(out, record, static_cast<std::uint32_t>(i));
  }
  out += "],\"description\":";
  append_optional_string(out, record.description);
  out += ",\"description_language\":";
  append_string_or_null(out, record.description_language);
  out += ",\"copyright\":";
  append_optional_string(out, record.copyright);
  out += ",\"text_count\":";
  append_unsigned(out, record.text_count);
  out += ",\"texts\":";
  append_array(out, record.texts, append_text);
  out += ",\"curves\":";
  append_array(out, record.curves, append_curve);
  out += ",\"lut_curves\":";
  append_array(out, record.lut_curves, append_lut_curve);
  out += ",\"report_notes\":";
  append_array(out, record.report_notes, append_report_note);
  out += ",\"luminance\":";
  append_xyz(out, record.luminance);
  out += ",\"black\":";
  append_xyz(out, record.black);
  out += ",\"chad\":";
  append_matrix(out, record.chad);
  out += ",\"chad_inverse\":";
  append_matrix(out, record.chad_inverse);
  out += ",\"white\":{\"stored\":";
  append_colour(out, record.white.stored);
  out += ",\"native\":";
  append_colour(out, record.white.native);
  // Where the native white comes from, so that no view works it out again.
  out += ",\"native_from\":";
  switch (record.white.native_from) {
  case NativeWhite::Chad: out += "\"chad\""; break;
  case NativeWhite::Stored: out += "\"wtpt\""; break;
  case NativeWhite::None: out += "null"; break;
  }
  out += ",\"cct\":";
  append_optional_number(out, record.white.cct);
  out += ",\"duv\":";
  append_optional_number(out, record.white.duv);
  out += "},\"primaries\":{\"stored\":";
  append_primaries(out, record.primaries.stored);
  out += ",\"native\":";
  append_primaries(out, record.primaries.native);
  out += ",\"native_estimated\":";
  append_bool(out, record.primaries.native_estimated);
  out += "},\"gamut\":";
  append_gamut(out, record.gamut);
  out += ",\"damage\":";
  append_array(out, record.damage, append_json_string);
  if (!more.empty()) {
    out += ',';
    out += more;
  }
  out += '}';
}

void append_references_json(std::string &out) {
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
    const std::optional<Chromaticity> c = chromaticity_of(value);
    out += "{\"x\":";
    append_optional_number(out, c ? std::optional<double>(c->x) : std::nullopt);
    out += ",\"y\":";
    append_optional_number(out, c ? std::optional<double>(c->y) : std::nullopt);
    out += '}';
  };
  // The space in `white`: its primaries, and the white they add up to.
  const auto space = [&](Reference which, const Xyz &white) {
    const std::optional<RgbPrimaries> p = reference_primaries(which, white);
    if (!p) {
      out += "null";
      return;
    }
    out += "{\"red\":";
    xy(p->red);
    out += ",\"green\":";
    xy(p->green);
    out += ",\"blue\":";
    xy(p->blue);
    out += ",\"white\":";
    xy(white);
    out += '}';
  };
  const Xyz d65{d65_white.x / d65_white.y, 1, (1 - d65_white.x - d65_white.y) / d65_white.y};
  out += "\"references\":[";
  for (const Named &reference : references) {
    if (&reference != references) {
      out += ',';
    }
    out += "{\"key\":\"";
    out += reference.key;
    out += "\",\"name\":\"";
    out += reference.name;
    out += "\",\"native\":";
    space(reference.which, d65);
    out += ",\"d50\":";
    space(reference.which, d50_pcs);
    out += '}';
  }
  out += ']';
}
