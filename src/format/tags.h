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

// The types of a version that does not define the tag.
inline constexpr TagTypes undefined{};

struct TagRow {
  std::uint32_t signature = 0;
  Versions versions = in_neither; // the versions that define it
  TagShape shape = TagShape::Any;
  TagFamily family = TagFamily::Other; // the report's lines for it
  bool record_reads = false;           // a colour or text tag whose values the record reads
  std::string_view name; // as the format names it (version 4 where they differ: redColorantTag
                         // is redMatrixColumnTag); empty for a tag it does not define
  TagTypes v2;           // ICC.1:2001-04 6.4
  TagTypes v4;           // ICC.1:2022 9.2
};

// Every tag, in order of signature. The report's families keep two quirks of its first
// version: '1amt' (not a tag of the format) is in the Xyz family, and 'kTRC' in none.
inline constexpr TagRow tag_rows[] = {
    {sig4("1amt"), in_neither, TagShape::Any, TagFamily::Xyz, false, "", undefined, undefined},
    {sig4("A2B0"), in_both, TagShape::Any, TagFamily::Table, false, "AToB0Tag",
     allows("ICC.1:2001-04 6.4.1", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.1", {type_mft1, type_mft2, type_mab})},
    {sig4("A2B1"), in_both, TagShape::Any, TagFamily::Table, false, "AToB1Tag",
     allows("ICC.1:2001-04 6.4.2", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.2", {type_mft1, type_mft2, type_mab})},
    {sig4("A2B2"), in_both, TagShape::Any, TagFamily::Table, false, "AToB2Tag",
     allows("ICC.1:2001-04 6.4.3", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.3", {type_mft1, type_mft2, type_mab})},
    {sig4("B2A0"), in_both, TagShape::Any, TagFamily::Table, false, "BToA0Tag",
     allows("ICC.1:2001-04 6.4.6", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.6", {type_mft1, type_mft2, type_mba})},
    {sig4("B2A1"), in_both, TagShape::Any, TagFamily::Table, false, "BToA1Tag",
     allows("ICC.1:2001-04 6.4.7", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.7", {type_mft1, type_mft2, type_mba})},
    {sig4("B2A2"), in_both, TagShape::Any, TagFamily::Table, false, "BToA2Tag",
     allows("ICC.1:2001-04 6.4.8", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.8", {type_mft1, type_mft2, type_mba})},
    {sig4("B2D0"), in_v4, TagShape::Any, TagFamily::Other, false, "BToD0Tag", undefined,
     allows("ICC.1:2022 9.2.9", {type_mpet})},
    {sig4("B2D1"), in_v4, TagShape::Any, TagFamily::Other, false, "BToD1Tag", undefined,
     allows("ICC.1:2022 9.2.10", {type_mpet})},
    {sig4("B2D2"), in_v4, TagShape::Any, TagFamily::Other, false, "BToD2Tag", undefined,
     allows("ICC.1:2022 9.2.11", {type_mpet})},
    {sig4("B2D3"), in_v4, TagShape::Any, TagFamily::Other, false, "BToD3Tag", undefined,
     allows("ICC.1:2022 9.2.12", {type_mpet})},
    {sig4("D2B0"), in_v4, TagShape::Any, TagFamily::Other, false, "DToB0Tag", undefined,
     allows("ICC.1:2022 9.2.25", {type_mpet})},
    {sig4("D2B1"), in_v4, TagShape::Any, TagFamily::Other, false, "DToB1Tag", undefined,
     allows("ICC.1:2022 9.2.26", {type_mpet})},
    {sig4("D2B2"), in_v4, TagShape::Any, TagFamily::Other, false, "DToB2Tag", undefined,
     allows("ICC.1:2022 9.2.27", {type_mpet})},
    {sig4("D2B3"), in_v4, TagShape::Any, TagFamily::Other, false, "DToB3Tag", undefined,
     allows("ICC.1:2022 9.2.28", {type_mpet})},
    {sig4("bTRC"), in_both, TagShape::Any, TagFamily::Curve, true, "blueTRCTag",
     allows("ICC.1:2001-04 6.4.5", {type_curv}),
     allows("ICC.1:2022 9.2.5", {type_curv, type_para})},
    {sig4("bXYZ"), in_both, TagShape::OneXyz, TagFamily::Xyz, true, "blueMatrixColumnTag",
     allows("ICC.1:2001-04 6.4.4", {type_xyz}), allows("ICC.1:2022 9.2.4", {type_xyz})},
    {sig4("bfd "), in_v2, TagShape::Any, TagFamily::Other, false, "ucrbgTag",
     allows("ICC.1:2001-04 6.4.45", {type_ucrb}), undefined},
    {sig4("bkpt"), in_v2, TagShape::OneXyz, TagFamily::Xyz, true, "mediaBlackPointTag",
     allows("ICC.1:2001-04 6.4.24", {type_xyz}), undefined},
    {sig4("calt"), in_both, TagShape::Any, TagFamily::Other, false, "calibrationDateTimeTag",
     allows("ICC.1:2001-04 6.4.9", {type_dtim}), allows("ICC.1:2022 9.2.13", {type_dtim})},
    {sig4("chad"), in_both, TagShape::Matrix3x3, TagFamily::Other, true, "chromaticAdaptationTag",
     allows("ICC.1:2001-04 6.4.11", {type_sf32}), allows("ICC.1:2022 9.2.15", {type_sf32})},
    {sig4("chrm"), in_both, TagShape::Any, TagFamily::Other, false, "chromaticityTag",
     allows("ICC.1:2001-04 6.4.12", {type_chrm}), allows("ICC.1:2022 9.2.16", {type_chrm})},
    {sig4("cicp"), in_v4, TagShape::Any, TagFamily::Other, false, "cicpTag", undefined,
     allows("ICC.1:2022 9.2.17", {type_cicp})},
    {sig4("ciis"), in_v4, TagShape::Any, TagFamily::Other, false, "colorimetricIntentImageStateTag",
     undefined, allows("ICC.1:2022 9.2.21", {type_sig})},
    {sig4("clot"), in_v4, TagShape::Any, TagFamily::Other, false, "colorantTableOutTag", undefined,
     allows("ICC.1:2022 9.2.20", {type_clrt})},
    {sig4("clro"), in_v4, TagShape::Any, TagFamily::Other, false, "colorantOrderTag", undefined,
     allows("ICC.1:2022 9.2.18", {type_clro})},
    {sig4("clrt"), in_v4, TagShape::Any, TagFamily::Other, false, "colorantTableTag", undefined,
     allows("ICC.1:2022 9.2.19", {type_clrt})},
    {sig4("cprt"), in_both, TagShape::Any, TagFamily::Text, true, "copyrightTag",
     allows("ICC.1:2001-04 6.4.13", {type_text}), allows("ICC.1:2022 9.2.22", {type_mluc})},
    {sig4("crdi"), in_v2, TagShape::Any, TagFamily::Other, false, "crdInfoTag",
     allows("ICC.1:2001-04 6.4.14", {type_crdi}), undefined},
    {sig4("desc"), in_both, TagShape::Any, TagFamily::Description, true, "profileDescriptionTag",
     allows("ICC.1:2001-04 6.4.32", {type_desc}), allows("ICC.1:2022 9.2.43", {type_mluc})},
    {sig4("devs"), in_v2, TagShape::Any, TagFamily::Other, false, "deviceSettingsTag",
     allows("ICC.1:2001-04 6.4.17", {type_devs}), undefined},
    {sig4("dmdd"), in_both, TagShape::Any, TagFamily::Description, false, "deviceModelDescTag",
     allows("ICC.1:2001-04 6.4.16", {type_desc}), allows("ICC.1:2022 9.2.24", {type_mluc})},
    {sig4("dmnd"), in_both, TagShape::Any, TagFamily::Description, false, "deviceMfgDescTag",
     allows("ICC.1:2001-04 6.4.15", {type_desc}), allows("ICC.1:2022 9.2.23", {type_mluc})},
    {sig4("gTRC"), in_both, TagShape::Any, TagFamily::Curve, true, "greenTRCTag",
     allows("ICC.1:2001-04 6.4.21", {type_curv}),
     allows("ICC.1:2022 9.2.32", {type_curv, type_para})},
    {sig4("gXYZ"), in_both, TagShape::OneXyz, TagFamily::Xyz, true, "greenMatrixColumnTag",
     allows("ICC.1:2001-04 6.4.20", {type_xyz}), allows("ICC.1:2022 9.2.31", {type_xyz})},
    {sig4("gamt"), in_both, TagShape::Any, TagFamily::Table, false, "gamutTag",
     allows("ICC.1:2001-04 6.4.18", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.29", {type_mft1, type_mft2, type_mba})},
    {sig4("kTRC"), in_both, TagShape::Any, TagFamily::Other, true, "grayTRCTag",
     allows("ICC.1:2001-04 6.4.19", {type_curv}),
     allows("ICC.1:2022 9.2.30", {type_curv, type_para})},
    {sig4("lumi"), in_both, TagShape::OneXyz, TagFamily::Xyz, true, "luminanceTag",
     allows("ICC.1:2001-04 6.4.22", {type_xyz}), allows("ICC.1:2022 9.2.33", {type_xyz})},
    {sig4("meas"), in_both, TagShape::Any, TagFamily::Other, false, "measurementTag",
     allows("ICC.1:2001-04 6.4.23", {type_meas}), allows("ICC.1:2022 9.2.34", {type_meas})},
    {sig4("meta"), in_v4, TagShape::Any, TagFamily::Other, false, "metadataTag", undefined,
     allows("ICC.1:2022 9.2.35", {type_dict})},
    {sig4("ncl2"), in_both, TagShape::Any, TagFamily::Other, false, "namedColor2Tag",
     allows("ICC.1:2001-04 6.4.27", {type_ncl2}), allows("ICC.1:2022 9.2.37", {type_ncl2})},
    {sig4("ncol"), in_v2, TagShape::Any, TagFamily::Other, false, "namedColorTag",
     allows("ICC.1:2001-04 6.4.26", {type_ncol}), undefined},
    {sig4("pre0"), in_both, TagShape::Any, TagFamily::Table, false, "preview0Tag",
     allows("ICC.1:2001-04 6.4.29", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.40", {type_mft1, type_mft2, type_mab, type_mba})},
    {sig4("pre1"), in_both, TagShape::Any, TagFamily::Table, false, "preview1Tag",
     allows("ICC.1:2001-04 6.4.30", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.41", {type_mft1, type_mft2, type_mba})},
    {sig4("pre2"), in_both, TagShape::Any, TagFamily::Table, false, "preview2Tag",
     allows("ICC.1:2001-04 6.4.31", {type_mft1, type_mft2}),
     allows("ICC.1:2022 9.2.42", {type_mft1, type_mft2, type_mba})},
    {sig4("ps2i"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2RenderingIntentTag",
     allows("ICC.1:2001-04 6.4.39", {type_data}), undefined},
    {sig4("ps2s"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2CSATag",
     allows("ICC.1:2001-04 6.4.38", {type_data}), undefined},
    {sig4("psd0"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2CRD0Tag",
     allows("ICC.1:2001-04 6.4.34", {type_data}), undefined},
    {sig4("psd1"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2CRD1Tag",
     allows("ICC.1:2001-04 6.4.35", {type_data}), undefined},
    {sig4("psd2"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2CRD2Tag",
     allows("ICC.1:2001-04 6.4.36", {type_data}), undefined},
    {sig4("psd3"), in_v2, TagShape::Any, TagFamily::Other, false, "ps2CRD3Tag",
     allows("ICC.1:2001-04 6.4.37", {type_data}), undefined},
    {sig4("pseq"), in_both, TagShape::Any, TagFamily::Other, false, "profileSequenceDescTag",
     allows("ICC.1:2001-04 6.4.33", {type_pseq}), allows("ICC.1:2022 9.2.44", {type_pseq})},
    {sig4("psid"), in_v4, TagShape::Any, TagFamily::Other, false, "profileSequenceIdentifierTag",
     undefined, allows("ICC.1:2022 9.2.45", {type_psid})},
    {sig4("rTRC"), in_both, TagShape::Any, TagFamily::Curve, true, "redTRCTag",
     allows("ICC.1:2001-04 6.4.41", {type_curv}),
     allows("ICC.1:2022 9.2.47", {type_curv, type_para})},
    {sig4("rXYZ"), in_both, TagShape::OneXyz, TagFamily::Xyz, true, "redMatrixColumnTag",
     allows("ICC.1:2001-04 6.4.40", {type_xyz}), allows("ICC.1:2022 9.2.46", {type_xyz})},
    {sig4("resp"), in_both, TagShape::Any, TagFamily::Other, false, "outputResponseTag",
     allows("ICC.1:2001-04 6.4.28", {type_rcs2}), allows("ICC.1:2022 9.2.38", {type_rcs2})},
    {sig4("rig0"), in_v4, TagShape::Any, TagFamily::Other, false,
     "perceptualRenderingIntentGamutTag", undefined, allows("ICC.1:2022 9.2.39", {type_sig})},
    {sig4("rig2"), in_v4, TagShape::Any, TagFamily::Other, false,
     "saturationRenderingIntentGamutTag", undefined, allows("ICC.1:2022 9.2.48", {type_sig})},
    {sig4("scrd"), in_v2, TagShape::Any, TagFamily::Description, false, "screeningDescTag",
     allows("ICC.1:2001-04 6.4.42", {type_desc}), undefined},
    {sig4("scrn"), in_v2, TagShape::Any, TagFamily::Other, false, "screeningTag",
     allows("ICC.1:2001-04 6.4.43", {type_scrn}), undefined},
    {sig4("targ"), in_both, TagShape::Any, TagFamily::Text, false, "charTargetTag",
     allows("ICC.1:2001-04 6.4.10", {type_text}), allows("ICC.1:2022 9.2.14", {type_text})},
    {sig4("tech"), in_both, TagShape::Any, TagFamily::Other, false, "technologyTag",
     allows("ICC.1:2001-04 6.4.44", {type_sig}), allows("ICC.1:2022 9.2.49", {type_sig})},
    {sig4("view"), in_both, TagShape::Any, TagFamily::Other, false, "viewingConditionsTag",
     allows("ICC.1:2001-04 6.4.47", {type_view}), allows("ICC.1:2022 9.2.51", {type_view})},
    {sig4("vued"), in_both, TagShape::Any, TagFamily::Description, false, "viewingCondDescTag",
     allows("ICC.1:2001-04 6.4.46", {type_desc}), allows("ICC.1:2022 9.2.50", {type_mluc})},
    {sig4("wtpt"), in_both, TagShape::OneXyz, TagFamily::Xyz, true, "mediaWhitePointTag",
     allows("ICC.1:2001-04 6.4.25", {type_xyz}), allows("ICC.1:2022 9.2.36", {type_xyz})},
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
inline constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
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
  std::array<bool, slot_count> used{};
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
  std::uint32_t odd = 0x9E3779B1;
  while (!separates(odd)) {
    odd += 2;
  }
  return odd;
}

inline constexpr std::uint32_t multiplier = first_separating();

constexpr std::array<Slot, slot_count> all_slots() {
  std::array<Slot, slot_count> all{};
  std::uint8_t place = 0;
  for (const TagRow &row : tag_rows) {
    all[slot(row.signature, multiplier)] = {row.signature, place++, row.family};
  }
  return all;
}

inline constexpr std::array<Slot, slot_count> slots = all_slots();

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
