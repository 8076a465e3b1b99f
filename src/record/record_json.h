// The record as JSON: one object on one line, valid JSON for any record. Its members are
// described once, in record.schema.json beside this file.
#pragma once

#include "record/json_writer.h"
#include "record/record.h"

#include <string>
#include <string_view>

// Appends the record of `file` (the name as the user gave it) to `out` as one JSON object,
// with no line feed in it or after it. `more`, when not empty, is further members already
// written as JSON ("\"verdict\":...,\"findings\":[...]"), placed last inside the object.
void write_record_json(const ProfileRecord &record, std::string_view file, std::string &out,
                       std::string_view more = {});

// The members of the record, written into an object `w` has open; for views that add their
// own members with the same writer.
void write_record_members(JsonWriter &w, const ProfileRecord &record, std::string_view file);

// The pieces, for the views that render members of their own (the encoders are those of
// json_writer.h).

// A signature as the record writes it: each of its four bytes as itself where printable
// ASCII other than a backslash, else as \xHH (lowercase hex digits).
void append_json_signature(std::string &out, std::uint32_t signature);
void json_signature(JsonWriter &w, std::uint32_t signature);

// The members "x" and "y" of a chromaticity, each null where it has none.
void json_xy_members(JsonWriter &w, const std::optional<Chromaticity> &xy);

// The reference gamuts the page draws beside a profile's primaries, as the gamut's coverage
// takes them (reference_primaries): sRGB, Adobe RGB (1998), Display P3 and Rec. 2020, each
// its primaries and white in CIE 1931 xy at its own D65 and adapted to D50 with Bradford. The
// member "references":[...]: into an object `w` has open, or as text for write_record_json's
// `more`.
void write_references(JsonWriter &w);
void append_references_json(std::string &out);
