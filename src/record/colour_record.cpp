// The record's colour values: the native white and primaries behind the stored ones, the
// white's correlated colour temperature, and the gamut of a matrix/TRC RGB profile.
#include "record/record.h"

#include "decode/signature.h"

#include <algorithm>

namespace {

// What the stored XYZ values are relative to: the header's illuminant, or D50 as the format
// encodes it where there is no header or its illuminant is no white (a broken header should
// not take the whites and primaries with it).
Xyz pcs_illuminant(const ProfileRecord &record) {
  if (record.header) {
    const Xyz &illuminant = record.header->illuminant;
    if (chromaticity_of(illuminant) && illuminant.Y > 0) {
      return illuminant;
    }
  }
  return d50_pcs;
}

bool has_tag(const ProfileRecord &record, std::uint32_t signature) {
  return std::any_of(record.tags.begin(), record.tags.end(),
                     [&](const TagRecord &tag) { return tag.signature == signature; });
}

// A matrix/TRC RGB profile: an RGB colour space, the three primaries and the three curves.
// The curves do not change the solid (each runs 0..1 onto 0..1), but without them the
// matrix is not the profile's model.
bool matrix_trc_rgb(const ProfileRecord &record) {
  const Primaries &stored = record.primaries.stored;
  return record.header && record.header->colour_space == sig4("RGB ") && stored.red &&
         stored.green && stored.blue && has_tag(record, sig4("rTRC")) &&
         has_tag(record, sig4("gTRC")) && has_tag(record, sig4("bTRC"));
}

Primaries mapped(const Matrix3 &m, const Primaries &stored) {
  const auto one = [&](const std::optional<Xyz> &value) -> std::optional<Xyz> {
    if (!value) {
      return std::nullopt;
    }
    return apply_matrix(m, *value);
  };
  return {one(stored.red), one(stored.green), one(stored.blue)};
}

GamutRecord gamut_of(const RgbPrimaries &space) {
  // Relative to the PCS white, as the stored primaries are; the references adapted to it.
  const std::optional<GamutFigures> figures = gamut_figures(space, d50_pcs);
  if (!figures) {
    return {};
  }
  return {true,
          figures->volume,
          figures->srgb,
          figures->adobe_rgb,
          figures->display_p3,
          figures->rec2020,
          false,
          0,
          false,
          std::nullopt,
          std::nullopt};
}

} // namespace

void fill_colour(ProfileRecord &record) {
  WhiteRecord &white = record.white;
  PrimariesRecord &primaries = record.primaries;
  white.native.reset();
  white.media.reset();
  white.media_adapted.reset();
  white.native_from = NativeWhite::None;
  white.cct.reset();
  white.duv.reset();
  primaries.native = {};
  primaries.native_estimated = false;
  record.gamut = {};

  // chad takes the native white to the PCS illuminant: its inverse takes it back, and the
  // primaries with it. Without one the stored wtpt is the native white (in v2 the media
  // white; in v4 it is D50 as stored, since v4 keeps the native white only through chad).
  const Xyz pcs = pcs_illuminant(record);
  std::optional<Matrix3> back = record.chad_inverse;
  if (!back && record.chad) {
    back = invert(*record.chad);
  }
  if (back) {
    white.native = apply_matrix(*back, pcs);
    white.native_from = NativeWhite::Chad;
    primaries.native = mapped(*back, primaries.stored);
  } else if (white.stored) {
    white.native = *white.stored;
    white.native_from = NativeWhite::Stored;
    // How the profile adapted its primaries is not recorded: Bradford, as makers use, is an
    // estimate.
    if (const std::optional<Matrix3> estimate = bradford(pcs, *white.native)) {
      const Primaries &stored = primaries.stored;
      primaries.native = mapped(*estimate, stored);
      primaries.native_estimated = stored.red || stored.green || stored.blue;
    }
  }

  const std::uint32_t device_class = record.header ? record.header->device_class : 0;
  if ((device_class == sig4("scnr") || device_class == sig4("prtr")) && white.stored) {
    white.media = white.stored;
    if (back && record.header->version_major >= 4) {
      white.media_adapted = apply_matrix(*back, *white.stored);
    }
  }

  if (white.native) {
    if (const std::optional<Chromaticity> xy = chromaticity_of(*white.native)) {
      if (const std::optional<Temperature> found = correlated_temperature(*xy)) {
        white.cct = found->cct;
        white.duv = found->duv;
      }
    }
  }

  if (matrix_trc_rgb(record)) {
    const Primaries &stored = primaries.stored;
    record.gamut = gamut_of({*stored.red, *stored.green, *stored.blue});
  }
}
