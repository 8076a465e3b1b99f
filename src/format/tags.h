// The tags the profile format defines: one row a tag, with the types each version allows.
#pragma once

#include "decode/signature.h"
#include "format/types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

// What a tag signature says about the data it points to, for the report's lines of each tag;
// decided by the signature alone.
enum class TagFamily : std::uint8_t { Table, Xyz, Curve, Text, Description, Other };

// What the tag's data holds beyond its type: one XYZ value, a 3 x 3 matrix, or any amount.
enum class TagShape : std::uint8_t { Any, OneXyz, Matrix3x3 };

// The types one version allows a tag, with the clause that lists them; no clause where the
// version does not define the tag.
struct TagTypes {
  std::string_view clause;
  std::array<std::uint32_t, 4> types{};
  std::uint8_t count = 0; // the types in use; the rest of `types` is no type
};

constexpr TagTypes allows(std::string_view clause, std::initializer_list<std::uint32_t> types) {
  TagTypes allowed{clause, {}, 0};
  for (std::uint32_t type : types) {
    allowed.types[allowed.count++] = type;
  }
  return allowed;
}

// Whether `type` is one of the types allowed; the padding matches nothing, not even a type
// of four zero bytes.
constexpr bool allows_type(const TagTypes &allowed, std::uint32_t type) {
  const auto *end = allowed.types.begin() + allowed.count;
  return std::find(allowed.types.begin(), end, type) != end;
}

struct TagRow {
  std::uint32_t signature = 0;
  std::string_view name;          // as the format names it; empty for a tag it does not define
  Versions versions = in_neither; // the versions that define it
  TagTypes v2;                    // ICC.1:2001-04 6.4
  TagTypes v4;                    // ICC.1:2022 9.2
  TagShape shape = TagShape::Any;
  TagFamily family = TagFamily::Other; // the report's lines for it
  bool record_reads = false;           // a colour or text tag whose values the record reads
};

// Every tag, in order of signature. The report's families keep two quirks of its first
// version: '1amt' (not a tag of the format) is in the Xyz family, and 'kTRC' in none.
inline constexpr TagRow tag_rows[] = {
    {sig4("1amt"), "", in_neither, {}, {}, TagShape::Any, TagFamily::Xyz, false},
    {sig4("A2B0"), "AToB0Tag", in_both, allows("ICC.1:2001-04 6.4.1", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.1", {type_mft1, type_mft2, type_mab}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("A2B1"), "AToB1Tag", in_both, allows("ICC.1:2001-04 6.4.2", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.2", {type_mft1, type_mft2, type_mab}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("A2B2"), "AToB2Tag", in_both, allows("ICC.1:2001-04 6.4.3", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.3", {type_mft1, type_mft2, type_mab}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("B2A0"), "BToA0Tag", in_both, allows("ICC.1:2001-04 6.4.6", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.6", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("B2A1"), "BToA1Tag", in_both, allows("ICC.1:2001-04 6.4.7", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.7", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("B2A2"), "BToA2Tag", in_both, allows("ICC.1:2001-04 6.4.8", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.8", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("B2D0"),
     "BToD0Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.9", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("B2D1"),
     "BToD1Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.10", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("B2D2"),
     "BToD2Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.11", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("B2D3"),
     "BToD3Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.12", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("D2B0"),
     "DToB0Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.25", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("D2B1"),
     "DToB1Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.26", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("D2B2"),
     "DToB2Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.27", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("D2B3"),
     "DToB3Tag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.28", {type_mpet}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("bTRC"), "blueTRCTag", in_both, allows("ICC.1:2001-04 6.4.5", {type_curv}),
     allows("ICC.1:2022 9.2.5", {type_curv, type_para}), TagShape::Any, TagFamily::Curve, true},
    {sig4("bXYZ"), "blueMatrixColumnTag", in_both, allows("ICC.1:2001-04 6.4.4", {type_xyz}),
     allows("ICC.1:2022 9.2.4", {type_xyz}), TagShape::OneXyz, TagFamily::Xyz, true},
    {sig4("bfd "),
     "ucrbgTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.45", {type_ucrb}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("bkpt"),
     "mediaBlackPointTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.24", {type_xyz}),
     {},
     TagShape::OneXyz,
     TagFamily::Xyz,
     true},
    {sig4("calt"), "calibrationDateTimeTag", in_both, allows("ICC.1:2001-04 6.4.9", {type_dtim}),
     allows("ICC.1:2022 9.2.13", {type_dtim}), TagShape::Any, TagFamily::Other, false},
    {sig4("chad"), "chromaticAdaptationTag", in_both, allows("ICC.1:2001-04 6.4.11", {type_sf32}),
     allows("ICC.1:2022 9.2.15", {type_sf32}), TagShape::Matrix3x3, TagFamily::Other, true},
    {sig4("chrm"), "chromaticityTag", in_both, allows("ICC.1:2001-04 6.4.12", {type_chrm}),
     allows("ICC.1:2022 9.2.16", {type_chrm}), TagShape::Any, TagFamily::Other, false},
    {sig4("cicp"),
     "cicpTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.17", {type_cicp}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("ciis"),
     "colorimetricIntentImageStateTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.21", {type_sig}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("clot"),
     "colorantTableOutTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.20", {type_clrt}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("clro"),
     "colorantOrderTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.18", {type_clro}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("clrt"),
     "colorantTableTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.19", {type_clrt}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("cprt"), "copyrightTag", in_both, allows("ICC.1:2001-04 6.4.13", {type_text}),
     allows("ICC.1:2022 9.2.22", {type_mluc}), TagShape::Any, TagFamily::Text, true},
    {sig4("crdi"),
     "crdInfoTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.14", {type_crdi}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("desc"), "profileDescriptionTag", in_both, allows("ICC.1:2001-04 6.4.32", {type_desc}),
     allows("ICC.1:2022 9.2.43", {type_mluc}), TagShape::Any, TagFamily::Description, true},
    {sig4("devs"),
     "deviceSettingsTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.17", {type_devs}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("dmdd"), "deviceModelDescTag", in_both, allows("ICC.1:2001-04 6.4.16", {type_desc}),
     allows("ICC.1:2022 9.2.24", {type_mluc}), TagShape::Any, TagFamily::Description, false},
    {sig4("dmnd"), "deviceMfgDescTag", in_both, allows("ICC.1:2001-04 6.4.15", {type_desc}),
     allows("ICC.1:2022 9.2.23", {type_mluc}), TagShape::Any, TagFamily::Description, false},
    {sig4("gTRC"), "greenTRCTag", in_both, allows("ICC.1:2001-04 6.4.21", {type_curv}),
     allows("ICC.1:2022 9.2.32", {type_curv, type_para}), TagShape::Any, TagFamily::Curve, true},
    {sig4("gXYZ"), "greenMatrixColumnTag", in_both, allows("ICC.1:2001-04 6.4.20", {type_xyz}),
     allows("ICC.1:2022 9.2.31", {type_xyz}), TagShape::OneXyz, TagFamily::Xyz, true},
    {sig4("gamt"), "gamutTag", in_both, allows("ICC.1:2001-04 6.4.18", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.29", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("kTRC"), "grayTRCTag", in_both, allows("ICC.1:2001-04 6.4.19", {type_curv}),
     allows("ICC.1:2022 9.2.30", {type_curv, type_para}), TagShape::Any, TagFamily::Other, true},
    {sig4("lumi"), "luminanceTag", in_both, allows("ICC.1:2001-04 6.4.22", {type_xyz}),
     allows("ICC.1:2022 9.2.33", {type_xyz}), TagShape::OneXyz, TagFamily::Xyz, true},
    {sig4("meas"), "measurementTag", in_both, allows("ICC.1:2001-04 6.4.23", {type_meas}),
     allows("ICC.1:2022 9.2.34", {type_meas}), TagShape::Any, TagFamily::Other, false},
    {sig4("meta"),
     "metadataTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.35", {type_dict}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("ncl2"), "namedColor2Tag", in_both, allows("ICC.1:2001-04 6.4.27", {type_ncl2}),
     allows("ICC.1:2022 9.2.37", {type_ncl2}), TagShape::Any, TagFamily::Other, false},
    {sig4("ncol"),
     "namedColorTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.26", {type_ncol}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("pre0"), "preview0Tag", in_both, allows("ICC.1:2001-04 6.4.29", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.40", {type_mft1, type_mft2, type_mab, type_mba}), TagShape::Any,
     TagFamily::Table, false},
    {sig4("pre1"), "preview1Tag", in_both, allows("ICC.1:2001-04 6.4.30", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.41", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("pre2"), "preview2Tag", in_both, allows("ICC.1:2001-04 6.4.31", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.42", {type_mft1, type_mft2, type_mba}), TagShape::Any, TagFamily::Table,
     false},
    {sig4("ps2i"),
     "ps2RenderingIntentTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.39", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("ps2s"),
     "ps2CSATag",
     in_v2,
     allows("ICC.1:2001-04 6.4.38", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("psd0"),
     "ps2CRD0Tag",
     in_v2,
     allows("ICC.1:2001-04 6.4.34", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("psd1"),
     "ps2CRD1Tag",
     in_v2,
     allows("ICC.1:2001-04 6.4.35", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("psd2"),
     "ps2CRD2Tag",
     in_v2,
     allows("ICC.1:2001-04 6.4.36", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("psd3"),
     "ps2CRD3Tag",
     in_v2,
     allows("ICC.1:2001-04 6.4.37", {type_data}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("pseq"), "profileSequenceDescTag", in_both, allows("ICC.1:2001-04 6.4.33", {type_pseq}),
     allows("ICC.1:2022 9.2.44", {type_pseq}), TagShape::Any, TagFamily::Other, false},
    {sig4("psid"),
     "profileSequenceIdentifierTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.45", {type_psid}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("rTRC"), "redTRCTag", in_both, allows("ICC.1:2001-04 6.4.41", {type_curv}),
     allows("ICC.1:2022 9.2.47", {type_curv, type_para}), TagShape::Any, TagFamily::Curve, true},
    {sig4("rXYZ"), "redMatrixColumnTag", in_both, allows("ICC.1:2001-04 6.4.40", {type_xyz}),
     allows("ICC.1:2022 9.2.46", {type_xyz}), TagShape::OneXyz, TagFamily::Xyz, true},
    {sig4("resp"), "outputResponseTag", in_both, allows("ICC.1:2001-04 6.4.28", {type_rcs2}),
     allows("ICC.1:2022 9.2.38", {type_rcs2}), TagShape::Any, TagFamily::Other, false},
    {sig4("rig0"),
     "perceptualRenderingIntentGamutTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.39", {type_sig}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("rig2"),
     "saturationRenderingIntentGamutTag",
     in_v4,
     {},
     allows("ICC.1:2022 9.2.48", {type_sig}),
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("scrd"),
     "screeningDescTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.42", {type_desc}),
     {},
     TagShape::Any,
     TagFamily::Description,
     false},
    {sig4("scrn"),
     "screeningTag",
     in_v2,
     allows("ICC.1:2001-04 6.4.43", {type_scrn}),
     {},
     TagShape::Any,
     TagFamily::Other,
     false},
    {sig4("targ"), "charTargetTag", in_both, allows("ICC.1:2001-04 6.4.10", {type_text}),
     allows("ICC.1:2022 9.2.14", {type_text}), TagShape::Any, TagFamily::Text, false},
    {sig4("tech"), "technologyTag", in_both, allows("ICC.1:2001-04 6.4.44", {type_sig}),
     allows("ICC.1:2022 9.2.49", {type_sig}), TagShape::Any, TagFamily::Other, false},
    {sig4("view"), "viewingConditionsTag", in_both, allows("ICC.1:2001-04 6.4.47", {type_view}),
     allows("ICC.1:2022 9.2.51", {type_view}), TagShape::Any, TagFamily::Other, false},
    {sig4("vued"), "viewingCondDescTag", in_both, allows("ICC.1:2001-04 6.4.46", {type_desc}),
     allows("ICC.1:2022 9.2.50", {type_mluc}), TagShape::Any, TagFamily::Description, false},
    {sig4("wtpt"), "mediaWhitePointTag", in_both, allows("ICC.1:2001-04 6.4.25", {type_xyz}),
     allows("ICC.1:2022 9.2.36", {type_xyz}), TagShape::OneXyz, TagFamily::Xyz, true},
};

static_assert(std::is_sorted(std::begin(tag_rows), std::end(tag_rows),
                             [](const TagRow &a, const TagRow &b) {
                               return a.signature < b.signature;
                             }),
              "tag_rows is kept in order of signature");

// tag_row's index, so that the report's walk over millions of entries finds each tag in one
// look (bench/counts.txt): slot (signature * multiplier) >> 23 of 512 holds the one row whose
// signature falls there, if any. The multiplier is the first odd number from 2^32 / phi on
// under which no two rows share a slot. A slot holds the family too, so that the report reads
// no row: its binary then holds no table of names, whose pointers a static-pie start-up
// would relocate one by one.
namespace tag_index {

inline constexpr unsigned slot_bits = 9;
inline constexpr std::uint8_t no_row = 0xFF;
static_assert(std::size(tag_rows) < no_row);

struct Slot {
  std::uint32_t signature = 0;
  std::uint8_t place = no_row; // in tag_rows
  TagFamily family = TagFamily::Other;
};

constexpr std::size_t slot(std::uint32_t signature, std::uint32_t multiplier) {
  return static_cast<std::uint32_t>(signature * multiplier) >> (32 - slot_bits);
}

constexpr bool separates(std::uint32_t multiplier) {
  std::array<bool, std::size_t{1} << slot_bits> used{};
  for (const TagRow &row : tag_rows) {
    const std::size_t at = slot(row.signature, multiplier);
    if (used[at]) {
      return false;
    }
    used[at] = true;
  }
  return true;
}

constexpr std::uint32_t first_separating() {
  std::uint32_t multiplier = 0x9E3779B1;
  while (!separates(multiplier)) {
    multiplier += 2;
  }
  return multiplier;
}

inline constexpr std::uint32_t multiplier = first_separating();

inline constexpr std::array<Slot, std::size_t{1} << slot_bits> slots = [] {
  std::array<Slot, std::size_t{1} << slot_bits> all{};
  for (std::size_t place = 0; place < std::size(tag_rows); ++place) {
    const TagRow &row = tag_rows[place];
    all[slot(row.signature, multiplier)] = {row.signature, static_cast<std::uint8_t>(place),
                                            row.family};
  }
  return all;
}();

constexpr const Slot *find(std::uint32_t signature) {
  const Slot &at = slots[slot(signature, multiplier)];
  return at.place != no_row && at.signature == signature ? &at : nullptr;
}

} // namespace tag_index

// The row of a tag signature, or nothing for a tag the table does not list.
constexpr const TagRow *tag_row(std::uint32_t signature) {
  const tag_index::Slot *at = tag_index::find(signature);
  return at ? &tag_rows[at->place] : nullptr;
}

// The family of a tag signature; Other for a tag the table does not list.
constexpr TagFamily tag_row_family(std::uint32_t signature) {
  const tag_index::Slot *at = tag_index::find(signature);
  return at ? at->family : TagFamily::Other;
}

// The format's name for a tag; empty for one the table does not list.
constexpr std::string_view tag_name(std::uint32_t signature) {
  const TagRow *row = tag_row(signature);
  return row ? row->name : std::string_view();
}

// The versions column says what the clauses say.
static_assert(std::all_of(std::begin(tag_rows), std::end(tag_rows), [](const TagRow &row) {
  return ((row.versions & in_v2) != 0) == !row.v2.clause.empty() &&
         ((row.versions & in_v4) != 0) == !row.v4.clause.empty() &&
         (row.v2.clause.empty() || row.v2.count > 0) && (row.v4.clause.empty() || row.v4.count > 0);
}));
