// A streaming JSON writer: values, keys, objects and arrays appended to one string, the commas
// between them placed here and nowhere else. No streams and no printf (the page's size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text so far, and for each object or array still open whether it has no element yet.
// A key's value follows it with no comma.
struct JsonWriter {
  std::string out;
  std::vector<std::uint8_t> empty; // bytes, not bits: read at every value
  bool after_key = false;
};

void json_object_begin(JsonWriter &w);
void json_object_end(JsonWriter &w);
void json_array_begin(JsonWriter &w);
void json_array_end(JsonWriter &w);

// A member's name; its value is the next thing written.
void json_key(JsonWriter &w, std::string_view key);

void json_value(JsonWriter &w, std::string_view text); // a string
void json_value(JsonWriter &w, const char *text);      // a string, not a bool
void json_value(JsonWriter &w, double value);          // append_json_number
void json_value(JsonWriter &w, bool value);
void json_unsigned(JsonWriter &w, std::uint64_t value); // exact, whatever its width
void json_null(JsonWriter &w);
void json_number_or_null(JsonWriter &w, const std::optional<double> &value);

// Text already written as JSON: one value, or (inside an object) members "a":1,"b":2.
void json_raw(JsonWriter &w, std::string_view json);

// The encoders under the writer, for text assembled by hand.

// `text` as a JSON string: each invalid UTF-8 sequence becomes U+FFFD, control characters
// \u00XX, and U+2028 and U+2029 escaped too, so that the line is also valid JavaScript.
void append_json_string(std::string &out, std::string_view text);

// The shortest decimal that reads back as the same double, laid out as JavaScript writes
// numbers (1e+21 and 1e-7 in exponent form, fixed between), so that the command line and
// the page write the same text; null when the value is not finite.
void append_json_number(std::string &out, double value);

void append_json_unsigned(std::string &out, std::uint64_t value);
