// The comparison as JSON: the member "compare" of velunor-check --compare --json's record,
// whose names and types compare.schema.json (beside record.schema.json) describes.
#include "compare/compare.h"

#include "record/json_writer.h"
#include "record/record_json.h"

namespace {

// The JSON type follows the kind, so "a" and "b" of one header difference share a type, both
// coming from the same table row.
void field_value(JsonWriter &w, const FieldValue &value) {
  switch (value.kind) {
  // Narrowing loses nothing, as signature_field stored a 32-bit value.
  case FieldKind::Signature: json_signature(w, static_cast<std::uint32_t>(value.number)); break;
  case FieldKind::Number: json_unsigned(w, value.number); break;
  case FieldKind::Text: json_value(w, std::string_view(value.text)); break;
  case FieldKind::Xyz:
    json_object_begin(w);
    json_key(w, "X");
    json_value(w, value.xyz.X);
    json_key(w, "Y");
    json_value(w, value.xyz.Y);
    json_key(w, "Z");
    json_value(w, value.xyz.Z);
    json_object_end(w);
    break;
  }
}

// An empty list is written as an empty array, not as null.
void signatures(JsonWriter &w, const std::vector<std::uint32_t> &tags) {
  json_array_begin(w);
  for (const std::uint32_t tag : tags) {
    json_signature(w, tag);
  }
  json_array_end(w);
}

// A missing white is a null in place of the object. In a white that is present, "cct" and "duv"
// are always written, with null for an absent value, so the set of keys stays the same.
void white_side(JsonWriter &w, const std::optional<WhiteSide> &white) {
  if (!white) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_xy_members(w, white->xy);
  json_key(w, "cct");
  json_number_or_null(w, white->cct);
  json_key(w, "duv");
  json_number_or_null(w, white->duv);
  json_object_end(w);
}

// json_xy_members adds to an object that is already open, so this opens one around it; white_side
// calls it directly to put more members beside them.
void chromaticity(JsonWriter &w, const Chromaticity &xy) {
  json_object_begin(w);
  json_xy_members(w, xy);
  json_object_end(w);
}

// The count is passed apart from the array because `worst_device` has room for more channels than
// a comparison uses.
void numbers(JsonWriter &w, const double *values, std::size_t count) {
  json_array_begin(w);
  for (std::size_t i = 0; i < count; ++i) {
    json_value(w, values[i]);
  }
  json_array_end(w);
}

// Null stands for a comparison whose grid was not taken, which differs from one that found a mean
// of 0.
void colours_object(JsonWriter &w, const std::optional<ColourComparison> &colours) {
  if (!colours) {
    json_null(w);
    return;
  }
  json_object_begin(w);
  json_key(w, "mean");
  json_value(w, colours->mean);
  json_key(w, "p95");
  json_value(w, colours->p95);
  json_key(w, "max");
  json_value(w, colours->max);
  json_key(w, "steps");
  json_unsigned(w, colours->steps);
  json_key(w, "points");
  json_unsigned(w, colours->points);
  json_key(w, "through");
  // Says which route the figures took, since those through B's inverse also carry its round-trip
  // loss.
  json_value(w, colours->through_inverse ? "a forward, b inverse" : "forward");
  json_key(w, "worst");
  json_object_begin(w);
  json_key(w, "device");
  // Only the channels in use are written: three for a three-channel profile, not all fifteen
  // slots.
  numbers(w, colours->worst_device.data(), colours->channels);
  json_key(w, "a");
  numbers(w, colours->worst_a.data(), colours->worst_a.size());
  json_key(w, "b");
  numbers(w, colours->worst_b.data(), colours->worst_b.size());
  json_object_end(w);
  json_object_end(w);
}

} // namespace

// The caller must have an object open in `w`, and it is still open on return. Every key here is
// written whatever was found, with null or an empty array for what is absent. Each begin needs its
// matching end, and each key exactly one value after it.
void write_compare_json(JsonWriter &w, const CompareRecord &compare) {
  json_key(w, "compare");
  json_object_begin(w);
  json_key(w, "identical");
  json_value(w, compare.identical);
  json_key(w, "header");
  json_array_begin(w);
  // Fields that agree were never recorded, so profiles with equal headers give an empty array.
  for (const HeaderDifference &difference : compare.header) {
    json_object_begin(w);
    json_key(w, "field");
    json_value(w, difference.field);
    json_key(w, "a");
    field_value(w, difference.a);
    json_key(w, "b");
    field_value(w, difference.b);
    json_object_end(w);
  }
  json_array_end(w);
  json_key(w, "tags");
  json_object_begin(w);
  // All three lists are empty for identical profiles, whose tags are not compared one by one.
  json_key(w, "only_a");
  signatures(w, compare.only_a);
  json_key(w, "only_b");
  signatures(w, compare.only_b);
  json_key(w, "different");
  signatures(w, compare.different);
  json_object_end(w);
  json_key(w, "white");
  json_object_begin(w);
  json_key(w, "a");
  white_side(w, compare.white.a);
  json_key(w, "b");
  white_side(w, compare.white.b);
  json_key(w, "delta_xy");
  // Null means that a side had no white to measure, while 0 means that the two whites coincide.
  json_number_or_null(w, compare.white.delta_xy);
  json_key(w, "delta_cct");
  json_number_or_null(w, compare.white.delta_cct);
  json_object_end(w);
  json_key(w, "primaries");
  if (compare.primaries) {
    // Must keep the order in which compare_primaries fills its array, as the index alone ties a
    // name to its primary.
    static constexpr const char *names[] = {"red", "green", "blue"};
    json_object_begin(w);
    for (std::size_t k = 0; k < 3; ++k) {
      const PrimaryComparison &primary = (*compare.primaries)[k];
      json_key(w, names[k]);
      json_object_begin(w);
      json_key(w, "a");
      chromaticity(w, primary.a);
      json_key(w, "b");
      chromaticity(w, primary.b);
      json_key(w, "delta_xy");
      json_value(w, primary.delta_xy);
      json_object_end(w);
    }
    json_object_end(w);
  } else {
    json_null(w);
  }
  json_key(w, "volume");
  json_object_begin(w);
  json_key(w, "a");
  // Either volume can be a number while "common" is null, since they are found separately.
  json_number_or_null(w, compare.volume_a);
  json_key(w, "b");
  json_number_or_null(w, compare.volume_b);
  json_key(w, "common");
  json_number_or_null(w, compare.common);
  json_object_end(w);
  json_key(w, "coverage");
  json_object_begin(w);
  json_key(w, "a_in_b");
  // A fraction from 0 to 1, not a percentage: 0.75 means that three quarters of A's gamut volume
  // lies within B's.
  json_number_or_null(w, compare.a_in_b);
  json_key(w, "b_in_a");
  json_number_or_null(w, compare.b_in_a);
  json_object_end(w);
  json_key(w, "delta_e2000");
  colours_object(w, compare.colours);
  json_object_end(w);
}
