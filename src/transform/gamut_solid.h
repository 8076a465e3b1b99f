// The gamut of any device profile through its forward transform: the solid of the CIELAB
// (D50) values the device reaches, its volume, its coverage of the references, and whether
// it reaches outside the spectral locus.
#pragma once

#include "decode/decode.h"
#include "record/record.h"
#include "transform/transform.h"

#include <cstdint>

// How finely the solid is taken: grid steps along each side of a face, and the CIELAB step
// between the columns along L* that the union and the coverages are counted on.
struct SolidResolution {
  std::uint32_t rgb_steps = 16; // a 3-channel cube's faces
  // Each face of the 4-cube's eight 3-faces: at 14, Ghostscript's CMYK volumes move by under
  // 0.6 % when it and the columns' step are halved (at 16, by up to 0.72 %).
  std::uint32_t cmyk_steps = 14;
  std::uint32_t reference_steps = 12; // the references' cubes
  // delta E, in a* and b*: from 4 to 6, Ghostscript's CMYK volumes move by under 0.02 % and
  // their shares by under 0.001, for a fifth less work.
  double column_step = 6.0;
};

// The profile's gamut from its relative colorimetric forward transform (A2B1, else A2B0,
// else matrix/TRC). Not computed (computed false) for a profile of no device class, without a
// transform, or of other than 1, 3 or 4 channels.
// `forward` is that transform (DeviceTransforms' forward); the second form builds it.
GamutRecord solid_gamut(const ProfileRecord &record, const TransformBuild &forward,
                        const SolidResolution &resolution = {});
GamutRecord solid_gamut(const ProfileRecord &record, const Extent &profile,
                        const SolidResolution &resolution = {});

// The record's gamut: the exact matrix one where fill_colour made it and the TRCs run 0..1
// onto 0..1, else solid_gamut's. read_record calls it after fill_colour, with the record's
// forward transform.
void fill_gamut(ProfileRecord &record, const TransformBuild &forward);
