// The tag types the profile format defines: their signatures, named once, and one row a type.
#pragma once

#include "decode/signature.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

inline constexpr std::uint32_t type_chrm = sig4("chrm");
inline constexpr std::uint32_t type_cicp = sig4("cicp");
inline constexpr std::uint32_t type_clro = sig4("clro");
inline constexpr std::uint32_t type_clrt = sig4("clrt");
inline constexpr std::uint32_t type_crdi = sig4("crdi");
inline constexpr std::uint32_t type_curv = sig4("curv");
inline constexpr std::uint32_t type_data = sig4("data");
inline constexpr std::uint32_t type_desc = sig4("desc");
inline constexpr std::uint32_t type_devs = sig4("devs");
inline constexpr std::uint32_t type_dict = sig4("dict");
inline constexpr std::uint32_t type_dtim = sig4("dtim");
inline constexpr std::uint32_t type_mab = sig4("mAB ");
inline constexpr std::uint32_t type_mba = sig4("mBA ");
inline constexpr std::uint32_t type_meas = sig4("meas");
inline constexpr std::uint32_t type_mft1 = sig4("mft1");
inline constexpr std::uint32_t type_mft2 = sig4("mft2");
inline constexpr std::uint32_t type_mluc = sig4("mluc");
inline constexpr std::uint32_t type_mpet = sig4("mpet");
inline constexpr std::uint32_t type_ncl2 = sig4("ncl2");
inline constexpr std::uint32_t type_ncol = sig4("ncol");
inline constexpr std::uint32_t type_para = sig4("para");
inline constexpr std::uint32_t type_pseq = sig4("pseq");
inline constexpr std::uint32_t type_psid = sig4("psid");
inline constexpr std::uint32_t type_rcs2 = sig4("rcs2");
inline constexpr std::uint32_t type_scrn = sig4("scrn");
inline constexpr std::uint32_t type_sf32 = sig4("sf32");
inline constexpr std::uint32_t type_sig = sig4("sig ");
inline constexpr std::uint32_t type_text = sig4("text");
inline constexpr std::uint32_t type_ucrb = sig4("ucrb");
inline constexpr std::uint32_t type_uf32 = sig4("uf32");
inline constexpr std::uint32_t type_ui08 = sig4("ui08");
inline constexpr std::uint32_t type_ui16 = sig4("ui16");
inline constexpr std::uint32_t type_ui32 = sig4("ui32");
inline constexpr std::uint32_t type_ui64 = sig4("ui64");
inline constexpr std::uint32_t type_vcgt = sig4("vcgt");
inline constexpr std::uint32_t type_view = sig4("view");
inline constexpr std::uint32_t type_xyz = sig4("XYZ ");

// The versions of the format that define a type (or a tag): bits, so that a row can name both.
enum Versions : std::uint8_t { in_v2 = 1, in_v4 = 2, in_both = 3, in_neither = 0 };

// Its fields in the order a row reads; 37 rows pay for the padding.
struct TypeRow { // NOLINT(clang-analyzer-optin.performance.Padding)
  std::uint32_t signature = 0;
  std::string_view name;          // as the format names it
  Versions versions = in_neither; // in_neither: a vendor's type, in no version of the format
  std::uint32_t fixed =
      0; // the bytes every such tag holds, its signature and reserved bytes included
  std::uint32_t element = 0; // an array type's element size in bytes; 0 for other types
};

// Every type, in order of signature. The fixed part counts a count or string at its
// smallest: 0 entries, one NUL.
inline constexpr TypeRow type_rows[] = {
    {type_xyz, "XYZType", in_both, 8, 12},
    {type_chrm, "chromaticityType", in_both, 12, 8},
    {type_cicp, "cicpType", in_v4, 12, 0},
    {type_clro, "colorantOrderType", in_v4, 12, 1},
    {type_clrt, "colorantTableType", in_v4, 12, 38},
    {type_crdi, "crdInfoType", in_v2, 33, 0},
    {type_curv, "curveType", in_both, 12, 2},
    {type_data, "dataType", in_both, 12, 1},
    {type_desc, "textDescriptionType", in_v2, 90, 0},
    {type_devs, "deviceSettingsType", in_v2, 12, 0},
    {type_dict, "dictType", in_v4, 16, 0},
    {type_dtim, "dateTimeType", in_both, 20, 0},
    {type_mab, "lutAToBType", in_v4, 32, 0},
    {type_mba, "lutBToAType", in_v4, 32, 0},
    {type_meas, "measurementType", in_both, 36, 0},
    {type_mft1, "lut8Type", in_both, 48, 0},
    {type_mft2, "lut16Type", in_both, 52, 0},
    {type_mluc, "multiLocalizedUnicodeType", in_v4, 16, 0},
    {type_mpet, "multiProcessElementsType", in_v4, 16, 0},
    {type_ncl2, "namedColor2Type", in_both, 84, 0},
    {type_ncol, "namedColorType", in_v2, 16, 0},
    {type_para, "parametricCurveType", in_both, 12, 4},
    {type_pseq, "profileSequenceDescType", in_both, 12, 0},
    {type_psid, "profileSequenceIdentifierType", in_v4, 12, 0},
    {type_rcs2, "responseCurveSet16Type", in_both, 12, 0},
    {type_scrn, "screeningType", in_v2, 16, 12},
    {type_sf32, "s15Fixed16ArrayType", in_both, 8, 4},
    {type_sig, "signatureType", in_both, 12, 0},
    {type_text, "textType", in_both, 8, 0},
    {type_ucrb, "ucrbgType", in_v2, 16, 0},
    {type_uf32, "u16Fixed16ArrayType", in_both, 8, 4},
    {type_ui08, "uInt8ArrayType", in_both, 8, 1},
    {type_ui16, "uInt16ArrayType", in_both, 8, 2},
    {type_ui32, "uInt32ArrayType", in_both, 8, 4},
    {type_ui64, "uInt64ArrayType", in_both, 8, 8},
    {type_vcgt, "video card gamma", in_neither, 12, 0},
    {type_view, "viewingConditionsType", in_both, 36, 0},
};

// The row of a type signature, or nothing for a type the table does not list.
constexpr const TypeRow *type_row(std::uint32_t signature) {
  const TypeRow *row =
      std::find_if(std::begin(type_rows), std::end(type_rows),
                   [signature](const TypeRow &r) { return r.signature == signature; });
  return row != std::end(type_rows) ? row : nullptr;
}

static_assert(std::is_sorted(std::begin(type_rows), std::end(type_rows),
                             [](const TypeRow &a, const TypeRow &b) {
                               return a.signature < b.signature;
                             }),
              "type_rows is kept in order of signature");
