// Two profiles compared: the header fields and tags that differ, the whites and primaries side
// by side, the gamuts' common volume and the colours' CIEDE2000, as one typed record that the
// text and the JSON are views of.
#pragma once

#include "colour/colour.h"
#include "decode/decode.h"
#include "record/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device grid the colours are compared on: steps a channel, and the most channels
// (9^6 points) a grid is taken for.
inline constexpr std::uint32_t compare_steps = 9;
inline constexpr std::uint8_t compare_most_channels = 6;

// A header field's value as the record writes it: a signature, a number, a text (version,
// date, hexadecimal bytes) or an XYZ.
enum class FieldKind { Signature, Number, Text, Xyz };

struct FieldValue {
  FieldKind kind = FieldKind::Number;
  std::uint64_t number = 0; // a signature or a number
  std::string text;
  Xyz xyz;
};
bool operator==(const FieldValue &p, const FieldValue &q);

struct HeaderDifference {
  std::string_view field; // as the record names it: "intent", "creator", ...
  FieldValue a, b;
};

// A native white: its chromaticity and correlated colour temperature (none beyond the
// locus's reach).
struct WhiteSide {
  Chromaticity xy;
  std::optional<double> cct, duv;
};

struct WhiteComparison {
  std::optional<WhiteSide> a, b;
  std::optional<double> delta_xy;  // between the two chromaticities
  std::optional<double> delta_cct; // B's less A's, kelvin
};

struct PrimaryComparison {
  Chromaticity a, b;
  double delta_xy = 0;
};

// CIEDE2000 between A's CIELAB and B's over the grid: B forward on the same device values
// where the colour spaces are the same, else back through B's inverse and B forward.
struct ColourComparison {
  bool through_inverse = false;
  std::uint8_t channels = 0;
  std::uint32_t steps = 0, points = 0;
  double mean = 0, p95 = 0, max = 0;
  std::array<double, 15> worst_device{};
  std::array<double, 3> worst_a{}, worst_b{};
};

struct CompareRecord {
  bool identical = false; // the same bytes
  std::vector<HeaderDifference> header;
  std::vector<std::uint32_t> only_a, only_b, different; // tags, in their table's order
  WhiteComparison white;
  // Red, green, blue: where both have all three native primaries.
  std::optional<std::array<PrimaryComparison, 3>> primaries;
  std::optional<double> volume_a, volume_b, common; // delta E cubed
  std::optional<double> a_in_b, b_in_a;             // 0..1
  std::optional<ColourComparison> colours;          // none beyond compare_most_channels
};

// A loaded profile as the comparison reads it: its record, all of it, and its bytes.
struct ComparedProfile {
  const ProfileRecord *record = nullptr;
  Extent profile;
};

// Why a profile has no transform to compare by (naming the transform), or empty when both
// have the ones the comparison runs: each one's relative colorimetric forward transform to
// CIELAB, and B's inverse where the colour spaces differ. `a` tells whether A is to blame.
struct CompareRefusal {
  std::string reason;
  bool a = false;
};
CompareRefusal compare_refusal(const ComparedProfile &a, const ComparedProfile &b);

// The comparison of two profiles that compare_refusal accepts.
CompareRecord compare_profiles(const ComparedProfile &a, const ComparedProfile &b);

// The views (compare_json.cpp, compare_text.cpp).

// The member "compare":{...} into an object `w` has open.
struct JsonWriter;
void write_compare_json(JsonWriter &w, const CompareRecord &compare);

// The lines velunor-check --compare writes: the first names both files and says what differs.
// `space` is the colour space whose channels name the worst colour's device value (A's).
std::string compare_text(const CompareRecord &compare, std::string_view a_name,
                         std::string_view b_name, std::uint32_t space);
