// The record's JSON: the writer, numbers, strings and the whole object, for records made by
// hand.
#include "record/record_json.h"

#include "../support/json.h"
#include "decode/signature.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace {

std::string number(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

std::string string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(RecordJson, NumbersAsJavaScriptWritesThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {100.0, "100"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {63190.0 / 65536, "0.964202880859375"},
      {-2.0 / 65536, "-0.000030517578125"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {-1.25e-7, "-1.25e-7"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {5e-324, "5e-324"},
      // A power of two, whose next double down is nearer than the next one up: 16 digits
      // read back, of two equally near the nearer above.
      {0x1p-24, "5.960464477539063e-8"},
      {0x1p-1022, "2.2250738585072014e-308"},
      {0x1p-1073, "1e-323"},
      {0x1p1023, "8.98846567431158e+307"},
      {nan, "null"},
      {infinity, "null"},
      {-infinity, "null"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(number(c.value), c.text) << c.text;
  }
}

// Every number reads back as the same double, in as few digits as the shortest form has, with
// an exponent where JavaScript writes one: any bit pattern, every power of two, magnitudes
// from 1e-8 to 1e23 and the values profiles hold (s15Fixed16Numbers, curve entries over
// 65535, samples of a curve).
TEST(RecordJson, NumbersRoundTripInTheFewestDigits) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 350000; ++i) {
    double value = 0;
    if (i >= 300000) {
      // Spread over the magnitudes either side of where the exponent form starts and ends.
      value = std::pow(10.0, std::uniform_real_distribution<double>(-8, 23)(random));
    } else if (i < 200000) {
      const std::uint64_t bits = random();
      static_assert(sizeof value == sizeof bits);
      std::memcpy(&value, &bits, sizeof value);
    } else if (i < 250000) {
      value = static_cast<std::int32_t>(random()) / 65536.0;
    } else {
      value = static_cast<double>(random() % 65536) / 65535.0 * (random() % 1024) / 1023.0;
    }
    if (i < 2098) {
      value = std::ldexp(i % 2 ? 1.0 : 1.5, i / 2 - 1074); // each power of two, and 1.5 times
    }
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string text = number(value);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value == 0 ? 0.0 : value) << text;
    // An exponent exactly where JavaScript writes one.
    const double magnitude = std::fabs(value);
    ASSERT_EQ(text.find('e') == std::string::npos,
              magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21))
        << text;
    char shortest[48];
    const auto end =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific)
            .ptr;
    const std::string_view reference(shortest, static_cast<std::size_t>(end - shortest));
    auto digits = [](std::string_view text) {
      std::string kept;
      for (const char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9' && !(kept.empty() && c == '0')) {
          kept += c;
        }
      }
      while (!kept.empty() && kept.back() == '0') {
        kept.pop_back();
      }
      return kept;
    };
    ASSERT_EQ(digits(text), digits(reference)) << text << " against " << reference;
  }
}

TEST(RecordJson, StringsEscapedAndMadeValidUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string_view text;
    std::string json;
  } cases[] = {
      {"plain text", "\"plain text\""},
      {"", "\"\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {std::string_view("\0\x01\t\n\r\x1b\x1f\x7f", 8),
       "\"\\u0000\\u0001\\u0009\\u000a\\u000d\\u001b\\u001f\\u007f\""},
      // C1 controls escaped; the characters after them kept as they are.
      {"\xC2\x80\xC2\x9F\xC2\xA0\xC3\xA9", "\"\\u0080\\u009f\xC2\xA0\xC3\xA9\""},
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xB0", "\"\\u2028\\u2029\xE2\x80\xB0\""},
      // The bidirectional controls escaped, as they would reorder a terminal's line.
      {"\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       "\"\\u202a\\u202e\\u2066\\u2069\\u200e\\u200f\\u061c\""},
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
       "\"\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B\""},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       "\"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\""},
      // Each maximal part of an ill-formed sequence is one U+FFFD.
      {"\x80", "\"" + replacement + "\""},
      {"a\xBF"
       "b",
       "\"a" + replacement + "b\""},
      {"\xC0\x80", "\"" + replacement + replacement + "\""},
      {"\xC1\xBF", "\"" + replacement + replacement + "\""},
      {"\xE0\x80\x80", "\"" + replacement + replacement + replacement + "\""},
      {"\xED\xA0\x80", "\"" + replacement + replacement + replacement + "\""},
      {"\xF0\x80\x80\x80", "\"" + replacement + replacement + replacement + replacement + "\""},
      {"\xF4\x90\x80\x80", "\"" + replacement + replacement + replacement + replacement + "\""},
      {"\xF5\xFF\xFE", "\"" + replacement + replacement + replacement + "\""},
      {"\xE2\x82", "\"" + replacement + "\""},
      {"\xE2\x82"
       "a",
       "\"" + replacement + "a\""},
      {"\xF0\x9F\x98", "\"" + replacement + "\""},
      {"\xF0\x9F\x98\"", "\"" + replacement + "\\\"\""},
      {"\xC3", "\"" + replacement + "\""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(string(c.text), c.json) << c.json;
  }
}

// The writer's commas and nesting, whatever is open: every value after the first of its
// array or object has one before it, a key's value none.
TEST(JsonWriter, CommasAndNesting) {
  using Write = void (*)(JsonWriter &);
  const struct {
    Write write;
    const char *json;
  } cases[] = {
      {[](JsonWriter &w) {
         json_object_begin(w);
         json_object_end(w);
       },
       "{}"},
      {[](JsonWriter &w) {
         json_array_begin(w);
         json_array_begin(w);
         json_array_end(w);
         json_array_begin(w);
         json_unsigned(w, 18446744073709551615u);
         json_value(w, -0.5);
         json_array_end(w);
         json_null(w);
         json_array_end(w);
       },
       "[[],[18446744073709551615,-0.5],null]"},
      {[](JsonWriter &w) {
         json_object_begin(w);
         json_key(w, "a");
         json_object_begin(w);
         json_key(w, "b\"");
         json_value(w, true);
         json_object_end(w);
         json_key(w, "c");
         json_value(w, "text"); // a string, not true
         json_key(w, "d");
         json_array_begin(w);
         json_value(w, std::string_view("\n"));
         json_value(w, false);
         json_array_end(w);
         json_raw(w, "");
         json_raw(w, "\"e\":1,\"f\":[]");
         json_object_end(w);
       },
       "{\"a\":{\"b\\\"\":true},\"c\":\"text\",\"d\":[\"\\u000a\",false],\"e\":1,\"f\":[]}"},
      {[](JsonWriter &w) {
         json_raw(w, "\"first\":0");
         json_key(w, "then");
         json_value(w, 1e21);
       },
       "\"first\":0,\"then\":1e+21"},
  };
  for (const auto &c : cases) {
    JsonWriter w;
    if (c.json[0] == '"') {
      w.empty.push_back(true); // members of an object open elsewhere
    }
    c.write(w);
    EXPECT_EQ(w.out, c.json);
  }
}

// The record's text as a value: one JSON object on one line, no space between its parts.
Json parsed(const std::string &text) {
  const std::optional<Json> value = parse_json(text, false);
  EXPECT_TRUE(value && value->kind == Json::Kind::Object) << text;
  return value.value_or(Json{});
}

Json expected_json(std::string_view text) {
  const std::optional<Json> value = parse_json(text);
  EXPECT_TRUE(value) << "the test's own JSON: " << text;
  return value.value_or(Json{});
}

// The members of a record without a header, file and sizes left out.
const char *const headerless_members = R"json(
  "header": null, "computed_id": null, "tag_count": null, "tag_entries": 0, "table_end": 0,
  "tags": [], "span_count": 0, "spans": [], "description": null, "description_language": null,
  "copyright": null, "text_count": 0, "texts": [])json";

const char *const headerless_end = R"json(
  "lut_curves": [], "report_notes": [], "luminance": null, "black": null, "chad": null,
  "chad_inverse": null,
  "white": {
    "stored": null, "native": null, "native_from": null, "cct": null, "duv": null, "media": null
  },
  "primaries": {
    "stored": {"red": null, "green": null, "blue": null},
    "native": {"red": null, "green": null, "blue": null},
    "native_estimated": false
  },
  "gamut": null, "round_trip": null, "calibration": null)json";

// The smallest record: a file of fewer than four bytes.
TEST(RecordJson, RecordOfAFileWithoutAHeader) {
  ProfileRecord record;
  record.file_size = 3;
  std::string out = "before ";
  write_record_json(record, "tiny\n.icc", out);
  ASSERT_TRUE(out.starts_with("before ")) << out;
  EXPECT_JSON_EQ(
      parsed(out.substr(7)), expected_json(std::string(R"json({"file": "tiny\n.icc", "file_size": 3,
                   "size": null,)json") + headerless_members +
                                           R"json(, "curves": [],)json" + headerless_end + "}"));
}

// Members that another view renders go last inside the object.
TEST(RecordJson, FurtherMembersGoLast) {
  ProfileRecord record;
  record.file_size = 4;
  record.declared_size = 0x01020304;
  std::string out;
  write_record_json(record, "a", out, "\"verdict\":\"valid\",\"findings\":[]");
  EXPECT_JSON_EQ(parsed(out),
                 expected_json(std::string(R"json({"file": "a", "file_size": 4,
                   "size": 16909060,)json") +
                               headerless_members + R"json(, "curves": [],)json" + headerless_end +
                               R"json(, "verdict": "valid", "findings": []})json"));
}

HeaderRecord sample_header() {
  HeaderRecord header;
  header.size = 1000;
  header.cmm = sig4("VELU");
  header.version_major = 4;
  header.version_minor = 3;
  header.version_bugfix = 0;
  header.version_reserved = 0x0102;
  header.device_class = sig4("mntr");
  header.colour_space = sig4("RGB ");
  header.pcs = sig4("XYZ ");
  header.date = {2026, 13, 1, 24, 0, 61};
  header.magic = sig4("acsp");
  header.platform = 0x00410A22; // NUL, A, a line feed, a quote
  header.flags = 0x80000003;
  header.manufacturer = sig4("none");
  header.model = 0;
  header.attributes = 0xF00000000000000Dull;
  header.intent = 7;
  header.illuminant = {63190.0 / 65536, 1.0, 54061.0 / 65536};
  header.creator = sig4("ab\\c");
  for (std::uint8_t i = 0; i < 16; ++i) {
    header.id[i] = static_cast<std::uint8_t>(i * 17);
  }
  header.reserved[27] = 0xFF;
  return header;
}

TEST(RecordJson, WholeRecord) {
  ProfileRecord record;
  record.file_size = 1004;
  record.declared_size = 1000;
  record.header = sample_header();
  record.computed_id = std::array<std::uint8_t, 16>{0xAB};
  record.tag_count = 3;
  record.tag_entries = 3;
  record.table_end = 168;
  record.tags.resize(3);
  record.tags[0].signature = sig4("desc");
  record.tags[0].offset = 168;
  record.tags[0].size = 100;
  record.tags[0].type = sig4("mluc");
  record.tags[0].reserved = 0;
  record.tags[1] = record.tags[0];
  record.tags[1].signature = sig4("dmdd");
  TagRecord &lut = record.tags[2];
  lut.signature = sig4("A2B0");
  lut.offset = 200;
  lut.size = 900;
  lut.past_end = true;
  lut.unexpected_type = true;
  lut.span = 1;
  lut.overlaps = 0;
  record.rows.resize(3);
  record.rows[0].shares = {1};
  record.rows[0].note.kind = NoteKind::Mluc;
  record.rows[0].note.text = "Bonjour";
  record.rows[0].note.language = "fr-FR";
  record.rows[0].note.records = 2;
  record.rows[0].report_line = 25;
  record.rows[1].shares = {0};
  record.rows[1].report_line = 29;
  record.rows[2].note.kind = NoteKind::Lut16;
  record.rows[2].note.inputs = 3;
  record.rows[2].note.outputs = 3;
  record.rows[2].note.grid = {17, 17, 17};
  record.rows[2].note.grid_points = 17;
  record.rows[2].note.input_entries = 256;
  record.rows[2].note.output_entries = 4096;
  record.rows[2].note.error = "the tables run past the end";
  record.tags[0].next_in_span = 1; // the span's signatures come from its list of entries
  record.spans = {{168, 100, 2, 0}, {200, 900, 1, 2}};
  record.description = "Bonjour";
  record.description_language = "fr-FR";
  record.copyright = "\"Free\"";
  record.texts = {{sig4("desc"), "en", "US", "Hello"},
                  {sig4("desc"), "fr", "FR", "Bonjour"},
                  {sig4("cprt"), "", "", "\"Free\""}};
  record.text_count = 3;
  CurveRecord gamma;
  gamma.tag = sig4("rTRC");
  gamma.index = 3;
  gamma.kind = CurveKind::Gamma;
  gamma.gamma = 2.2;
  gamma.points = {{0, 0}, {1, 1}};
  CurveRecord parametric;
  parametric.tag = sig4("gTRC");
  parametric.index = 4;
  parametric.kind = CurveKind::Parametric;
  parametric.function_type = 3;
  parametric.params = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  CurveRecord table;
  table.tag = sig4("bTRC");
  table.index = 5;
  table.kind = CurveKind::Table;
  table.entries = 4000000000u;
  table.error = "the table runs past the end";
  gamma.label = "gamma 2.2";
  gamma.output = CurveOutput::Linear;
  parametric.label = "parametric type 3: gamma 2.4, a 0.94787, b 0.05213, c 0.07739, d 0.04045";
  parametric.output = CurveOutput::Y;
  table.label = "table of 4000000000 entries";
  table.output = CurveOutput::LStar;
  table.same_as = 1;
  record.curves = {gamma, parametric, table};
  LutCurveRecord input{LutStage::Input, 0, table};
  input.curve.tag = sig4("A2B0");
  input.curve.index = 2;
  input.curve.points = {{0, 0}, {1, 0.5}};
  input.curve.same_as = std::nullopt;
  LutCurveRecord shared{LutStage::M, 3, input.curve};
  shared.curve.kind = CurveKind::Broken;
  shared.curve.points.clear();
  shared.curve.same_as = 0;
  shared.curve.error.clear();
  shared.curve.label = "unreadable";
  record.lut_curves = {
      input, shared, {LutStage::Output, 1, {}}, {LutStage::A, 1, {}}, {LutStage::B, 16, {}}};
  record.report_notes = {{2, sig4("A2B0"), 5, "Grid points: 0", "The \"grid\" is in its CLUT."},
                         {0, sig4("desc"), 2, "\x1b\xFF", "Nothing."}};
  record.luminance = Xyz{0, 80, 0};
  record.chad = Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1};
  record.white.stored = Xyz{0.75, 1.0, 0.25};
  record.white.native = Xyz{0.5, 0.25, 0.25};
  record.white.native_from = NativeWhite::Chad;
  record.white.cct = 6504.5;
  record.white.duv = -0.003;
  record.white.media = Xyz{0.5, 0.25, 0.25};
  record.white.media_adapted = Xyz{0.75, 1, 0.25};
  record.primaries.stored.red = Xyz{0, 0, 0};
  record.primaries.native.green = Xyz{0.25, 0.5, 0.25};
  record.primaries.native_estimated = true;
  record.gamut = {true,  1e6,
                  1.0,   0.75,
                  0.5,   std::numeric_limits<double>::quiet_NaN(),
                  false, sig4("A2B1"),
                  true,  std::array<double, 3>{5, -1, 2},
                  {}};
  record.gamut.boundary = GamutBoundary{
      {{{0.64, 0.33}}, {{0.3, 0.6}}, {{0.15, 0.06}}},
      {GamutSlice{25, {{{40.5, 0}}, {{-3, 2.25}}}}, GamutSlice{50, {}},
       GamutSlice{75, {{{1, -1}}}}},
      3,
      2,
      {{{0, 0, 0}}, {{0, 0, 0}}, {{50, 80, 0}}, {{50, -60, 0.5}}, {{100, 0, 0}}, {{100, 0, 0}}}};
  record.round_trip = {true,
                       sig4("A2B1"),
                       sig4("B2A1"),
                       4,
                       1296,
                       0.5,
                       2,
                       std::numeric_limits<double>::infinity(),
                       {0, 1, 0.2, 1}};
  record.calibration.present = true;
  record.calibration.channels = {{{{{0, 0}}, {{1, 1}}}, {{{0, 0.1}}, {{1, 0.82}}}, {}}};
  std::string out;
  write_record_json(record, "d\xFF.icc", out);
  EXPECT_JSON_EQ(parsed(out), expected_json(R"json({
  "file": "d\ufffd.icc",
  "file_size": 1004,
  "size": 1000,
  "header": {
    "cmm": "VELU",
    "version": "4.3.0",
    "version_reserved": "0102",
    "class": "mntr",
    "colour_space": "RGB ",
    "pcs": "XYZ ",
    "date": {"year": 2026, "month": 13, "day": 1, "hour": 24, "minute": 0, "second": 61},
    "date_valid": false,
    "date_text": "2026-13-01 24:00:61",
    "magic": "acsp",
    "platform": "\\x00A\\x0a\"",
    "flags": {"value": "80000003", "embedded": true, "dependent": true},
    "manufacturer": "none",
    "model": "\\x00\\x00\\x00\\x00",
    "attributes": {
      "value": "f00000000000000d",
      "transparency": true,
      "matte": false,
      "negative": true,
      "black_and_white": true
    },
    "intent": 7,
    "illuminant": {"X": 0.964202880859375, "Y": 1, "Z": 0.8249053955078125},
    "creator": "ab\\x5cc",
    "id": "00112233445566778899aabbccddeeff",
    "reserved": "000000000000000000000000000000000000000000000000000000ff"
  },
  "computed_id": "ab000000000000000000000000000000",
  "tag_count": 3,
  "tag_entries": 3,
  "table_end": 168,
  "tags": [
    {
      "signature": "desc",
      "name": "profileDescriptionTag",
      "type": "mluc",
      "type_reserved": "00000000",
      "offset": 168,
      "size": 100,
      "past_end": false,
      "unexpected_type": false,
      "shares": [1],
      "share_count": 1,
      "overlaps": null,
      "note": {
        "kind": "mluc",
        "text": "Bonjour",
        "language": "fr-FR",
        "records": 2,
        "error": null
      },
      "report_line": 25
    },
    {
      "signature": "dmdd",
      "name": "deviceModelDescTag",
      "type": "mluc",
      "type_reserved": "00000000",
      "offset": 168,
      "size": 100,
      "past_end": false,
      "unexpected_type": false,
      "shares": [0],
      "share_count": 1,
      "overlaps": null,
      "note": null,
      "report_line": 29
    },
    {
      "signature": "A2B0",
      "name": "AToB0Tag",
      "type": null,
      "type_reserved": null,
      "offset": 200,
      "size": 900,
      "past_end": true,
      "unexpected_type": true,
      "shares": [],
      "share_count": 0,
      "overlaps": 0,
      "note": {
        "kind": "mft2",
        "inputs": 3,
        "outputs": 3,
        "grid": [17, 17, 17],
        "grid_points": 17,
        "input_entries": 256,
        "output_entries": 4096,
        "error": "the tables run past the end"
      },
      "report_line": null
    }
  ],
  "span_count": 2,
  "spans": [
    {"offset": 168, "size": 100, "entries": 2, "first": 0, "signatures": ["desc", "dmdd"]},
    {"offset": 200, "size": 900, "entries": 1, "first": 2, "signatures": ["A2B0"]}
  ],
  "description": "Bonjour",
  "description_language": "fr-FR",
  "copyright": "\"Free\"",
  "text_count": 3,
  "texts": [
    {"tag": "desc", "language": "en", "country": "US", "text": "Hello"},
    {"tag": "desc", "language": "fr", "country": "FR", "text": "Bonjour"},
    {"tag": "cprt", "language": null, "country": null, "text": "\"Free\""}
  ],
  "curves": [
    {
      "tag": "rTRC",
      "index": 3,
      "kind": "gamma",
      "gamma": 2.2,
      "entries": null,
      "function_type": null,
      "params": [],
      "points": [[0, 0], [1, 1]],
      "error": null,
      "label": "gamma 2.2",
      "same_as": null,
      "output": "linear"
    },
    {
      "tag": "gTRC",
      "index": 4,
      "kind": "parametric",
      "gamma": null,
      "entries": null,
      "function_type": 3,
      "params": [2.4, 0.9478672985781991, 0.05213270142180095, 0.07739938080495357, 0.04045],
      "points": [],
      "error": null,
      "label": "parametric type 3: gamma 2.4, a 0.94787, b 0.05213, c 0.07739, d 0.04045",
      "same_as": null,
      "output": "Y"
    },
    {
      "tag": "bTRC",
      "index": 5,
      "kind": "table",
      "gamma": null,
      "entries": 4000000000,
      "function_type": null,
      "params": [],
      "points": [],
      "error": "the table runs past the end",
      "label": "table of 4000000000 entries",
      "same_as": 1,
      "output": "L*"
    }
  ],
  "lut_curves": [
    {
      "tag": "A2B0",
      "index": 2,
      "stage": "input",
      "channel": 0,
      "kind": "table",
      "points": [[0, 0], [1, 0.5]],
      "error": "the table runs past the end",
      "label": "table of 4000000000 entries",
      "same_as": null
    },
    {
      "tag": "A2B0",
      "index": 2,
      "stage": "M",
      "channel": 3,
      "kind": "broken",
      "points": [],
      "error": null,
      "label": "unreadable",
      "same_as": 0
    },
    {
      "tag": "\\x00\\x00\\x00\\x00",
      "index": 0,
      "stage": "output",
      "channel": 1,
      "kind": "broken",
      "points": [],
      "error": null,
      "label": "",
      "same_as": null
    },
    {
      "tag": "\\x00\\x00\\x00\\x00",
      "index": 0,
      "stage": "A",
      "channel": 1,
      "kind": "broken",
      "points": [],
      "error": null,
      "label": "",
      "same_as": null
    },
    {
      "tag": "\\x00\\x00\\x00\\x00",
      "index": 0,
      "stage": "B",
      "channel": 16,
      "kind": "broken",
      "points": [],
      "error": null,
      "label": "",
      "same_as": null
    }
  ],
  "report_notes": [
    {
      "index": 2,
      "tag": "A2B0",
      "position": 5,
      "line": "Grid points: 0",
      "note": "The \"grid\" is in its CLUT."
    },
    {"index": 0, "tag": "desc", "position": 2, "line": "\u001b\ufffd", "note": "Nothing."}
  ],
  "luminance": {"X": 0, "Y": 80, "Z": 0},
  "black": null,
  "chad": [1, 0, 0, 0, 1, 0, 0, 0, 1],
  "chad_inverse": null,
  "white": {
    "stored": {"X": 0.75, "Y": 1, "Z": 0.25, "x": 0.375, "y": 0.5},
    "native": {"X": 0.5, "Y": 0.25, "Z": 0.25, "x": 0.5, "y": 0.25},
    "native_from": "chad",
    "cct": 6504.5,
    "duv": -0.003,
    "media": {
      "X": 0.5, "Y": 0.25, "Z": 0.25, "x": 0.5, "y": 0.25, "cct": null, "duv": null,
      "adapted": {
        "X": 0.75, "Y": 1, "Z": 0.25, "x": 0.375, "y": 0.5, "cct": 4682.5904441018292,
        "duv": 0.049830750778740468
      }
    }
  },
  "primaries": {
    "stored": {
      "red": {"X": 0, "Y": 0, "Z": 0, "x": null, "y": null},
      "green": null,
      "blue": null
    },
    "native": {
      "red": null,
      "green": {"X": 0.25, "Y": 0.5, "Z": 0.25, "x": 0.25, "y": 0.5},
      "blue": null
    },
    "native_estimated": true
  },
  "gamut": {
    "shape": "solid",
    "source": "A2B1",
    "imaginary": true,
    "darkest": {"L": 5, "a": -1, "b": 2},
    "volume": 1000000,
    "coverage": {"srgb": 1, "adobe_rgb": 0.75, "display_p3": 0.5, "rec2020": null},
    "boundary": {
      "outline": [[0.64, 0.33], [0.3, 0.6], [0.15, 0.06]],
      "slices": [
        {"l": 25, "points": [[40.5, 0], [-3, 2.25]]},
        {"l": 50, "points": []},
        {"l": 75, "points": [[1, -1]]}
      ],
      "surface": {
        "rows": 3, "columns": 2,
        "points": [[0, 0, 0], [0, 0, 0], [50, 80, 0], [50, -60, 0.5], [100, 0, 0], [100, 0, 0]]
      }
    }
  },
  "round_trip": {
    "forward": "A2B1", "inverse": "B2A1", "points": 1296, "mean": 0.5, "p95": 2, "max": null,
    "worst": [0, 1, 0.2, 1]
  },
  "calibration": {
    "kind": "formula",
    "channels": [{"points": [[0, 0], [1, 1]]}, {"points": [[0, 0.1], [1, 0.82]]}, {"points": []}],
    "white": null
  }
})json"));
}

// The boundary's numbers, rounded to hundredths (CIELAB) and to 1e-5 (xy), are written from
// their integer counts: the same text as every other number's, also for a value that is no
// such count.
TEST(RecordJson, BoundaryNumbersAsEveryOther) {
  ProfileRecord record;
  record.gamut.computed = true;
  GamutBoundary boundary;
  std::string outline = "[";
  std::string surface = "[";
  const auto add = [](std::string &text, const std::vector<double> &values) {
    text += text.size() > 1 ? ",[" : "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      text += i > 0 ? "," : "";
      append_json_number(text, values[i]);
    }
    text += "]";
  };
  for (long k = -2000000; k <= 2000000; k += 997) {
    const double hundredths = static_cast<double>(k) / 100;
    const double fifths = static_cast<double>(k) / 1e5;
    boundary.surface.push_back({hundredths, -hundredths, static_cast<double>(k % 1000) / 100});
    add(surface, {hundredths, -hundredths, static_cast<double>(k % 1000) / 100});
    boundary.outline.push_back({fifths, 1 - fifths});
    add(outline, {fifths, 1 - fifths});
  }
  for (const double odd : {0.0, 0.01, -0.01, 0.1234, 1e-7, 1000.0, 0.30000000000000004}) {
    boundary.surface.push_back({odd, odd, odd});
    add(surface, {odd, odd, odd});
    boundary.outline.push_back({odd, odd});
    add(outline, {odd, odd});
  }
  boundary.rows = 1;
  boundary.columns = static_cast<std::uint32_t>(boundary.surface.size());
  record.gamut.boundary = boundary;
  std::string out;
  write_record_json(record, "b.icc", out);
  EXPECT_NE(out.find("\"boundary\":{\"outline\":" + outline + "]"), std::string::npos);
  EXPECT_NE(out.find("\"points\":" + surface + "]}}"), std::string::npos);
}

// A curve's name, what it outputs and the curve it is drawn with, as the page reads them.
TEST(RecordJson, CurveLabelOutputAndSameAs) {
  const struct {
    CurveOutput output;
    std::optional<std::uint32_t> same_as;
    const char *label;
    const char *json;
  } cases[] = {
      {CurveOutput::Unknown, std::nullopt, "identity",
       R"json("label": "identity", "same_as": null, "output": null)json"},
      {CurveOutput::Linear, 0, "gamma 2.2",
       R"json("label": "gamma 2.2", "same_as": 0, "output": "linear")json"},
      {CurveOutput::Y, 4294967295u, "table of 2 entries",
       R"json("label": "table of 2 entries", "same_as": 4294967295, "output": "Y")json"},
      {CurveOutput::LStar, 2, "a \"label\"",
       R"json("label": "a \"label\"", "same_as": 2, "output": "L*")json"},
  };
  for (const auto &c : cases) {
    ProfileRecord record;
    record.file_size = 4;
    CurveRecord curve;
    curve.tag = sig4("kTRC");
    curve.kind = CurveKind::Identity;
    curve.output = c.output;
    curve.same_as = c.same_as;
    curve.label = c.label;
    record.curves = {curve};
    std::string out;
    write_record_json(record, "c", out);
    const std::string curves = R"json([{"tag": "kTRC", "index": 0, "kind": "identity",
      "gamma": null, "entries": null, "function_type": null, "params": [], "points": [],
      "error": null, )json" + std::string(c.json) +
                               "}]";
    EXPECT_JSON_EQ(parsed(out), expected_json(std::string(R"json({"file": "c", "file_size": 4,
                     "size": 0,)json") + headerless_members +
                                              R"json(, "curves": )json" + curves + "," +
                                              headerless_end + "}"));
  }
}

// The table lists its first rows and counts the rest; the map its first spans.
TEST(RecordJson, LongTablesAreCountedBeyondTheirFirstRows) {
  ProfileRecord record;
  record.file_size = 4;
  record.tag_entries = record_most_rows + 5;
  record.tags.resize(record.tag_entries);
  record.rows.resize(record_most_rows);
  record.spans.resize(record_most_spans + 2);
  std::string out;
  write_record_json(record, "long", out);
  const Json json = parsed(out);
  const Json row = expected_json(R"json({"signature": "\\x00\\x00\\x00\\x00", "name": null,
    "type": null, "type_reserved": null, "offset": 0, "size": 0, "past_end": false,
    "unexpected_type": false, "shares": [], "share_count": 0, "overlaps": null, "note": null,
    "report_line": null})json");
  const Json span = expected_json(
      R"json({"offset": 0, "size": 0, "entries": 0, "first": 0, "signatures": []})json");
  Json rows;
  rows.kind = Json::Kind::Array;
  rows.items.assign(record_most_rows, row);
  Json spans;
  spans.kind = Json::Kind::Array;
  spans.items.assign(record_most_spans, span);
  const struct {
    const char *key;
    Json value;
  } members[] = {{"tag_entries", expected_json("1005")},
                 {"tags", rows},
                 {"span_count", expected_json("1502")},
                 {"spans", spans}};
  for (const auto &m : members) {
    const Json *got = json_member(json, m.key);
    ASSERT_TRUE(got) << m.key;
    EXPECT_JSON_EQ(*got, m.value) << m.key;
  }
}

// Every signature's four bytes read back from its text: printable ASCII but the backslash as
// itself, every other byte as \xHH.
TEST(RecordJson, SignaturesReadBackAsTheirFourBytes) {
  const struct {
    std::uint32_t signature;
    const char *text;
  } cases[] = {
      {sig4("de c"), "de c"},        {0x64650063, "de\\x00c"},    {0, "\\x00\\x00\\x00\\x00"},
      {0x20202020, "    "},          {sig4("ab\\c"), "ab\\x5cc"}, {0x7E7F80FF, "~\\x7f\\x80\\xff"},
      {0x1F0A2241, "\\x1f\\x0a\"A"},
  };
  for (const auto &c : cases) {
    std::string out;
    append_json_signature(out, c.signature);
    const std::optional<Json> value = parse_json(out);
    ASSERT_TRUE(value) << out;
    EXPECT_EQ(value->text, c.text) << out;
  }
  // Read back: \xHH is a byte, anything else a byte of its own.
  const auto bytes_of = [](const std::string &text) {
    std::uint64_t word = 0;
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
      if (text[at] == '\\') {
        EXPECT_EQ(text[at + 1], 'x') << text;
        word = word << 8 | std::stoul(text.substr(at + 2, 2), nullptr, 16);
        at += 4;
      } else {
        EXPECT_TRUE(text[at] >= 0x20 && text[at] < 0x7F) << text;
        word = word << 8 | static_cast<unsigned char>(text[at]);
        at += 1;
      }
    }
    EXPECT_EQ(count, 4) << text;
    return word;
  };
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    // Bytes from the interesting ones as often as from the rest.
    std::uint32_t signature = static_cast<std::uint32_t>(random());
    if (i % 2) {
      static constexpr std::uint8_t odd[] = {0, 0x1F, 0x20, 0x5C, 0x7E, 0x7F, 0x80, 0xFF};
      signature = 0;
      for (int k = 0; k < 4; ++k) {
        signature = signature << 8 | odd[random() % sizeof odd];
      }
    }
    std::string out;
    append_json_signature(out, signature);
    const std::optional<Json> value = parse_json(out);
    ASSERT_TRUE(value) << out;
    ASSERT_EQ(bytes_of(value->text), signature) << out;
  }
}

} // namespace
