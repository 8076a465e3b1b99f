// The record as JSON: one object on one line, valid JSON for any record. Its members are
// described once, in record.schema.json beside this file.
#pragma once

#include "record/record.h"

#include <string>
#include <string_view>

// Appends the record of `file` (the name as the user gave it) to `out` as one JSON object,
// with no line feed in it or after it. `more`, when not empty, is further members already
// written as JSON ("\"verdict\":...,\"findings\":[...]"), placed last inside the object.
void write_record_json(const ProfileRecord &record, std::string_view file, std::string &out,
                       std::string_view more = {});

// The pieces, for the views that render members of their own.

// `text` as a JSON string: each invalid UTF-8 sequence becomes U+FFFD, control characters
// \u00XX, and U+2028 and U+2029 escaped too, so that the line is also valid JavaScript.
void append_json_string(std::string &out, std::string_view text);

// A signature as the record writes it: four characters, a byte outside printable ASCII as
// a space.
void append_json_signature(std::string &out, std::uint32_t signature);

// The shortest decimal that reads back as the same double, laid out as JavaScript writes
// numbers (1e+21 and 1e-7 in exponent form, fixed between), so that the command line and
// the page write the same text; null when the value is not finite.
void append_json_number(std::string &out, double value);

// The reference gamuts the page draws beside a profile's primaries, as the gamut's coverage
// takes them (reference_primaries): sRGB, Adobe RGB (1998), Display P3 and Rec. 2020, each
// its primaries and white in CIE 1931 xy at its own D65 and adapted to D50 with Bradford. The
// member "references":[...], for write_record_json's `more`.
void append_references_json(std::string &out);
