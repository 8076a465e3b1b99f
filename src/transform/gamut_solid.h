// The gamut of any device profile through its forward transform: the solid of the CIELAB
// (D50) values the device reaches, its volume, its coverage of the references, and whether
// it reaches outside the spectral locus.
#pragma once

#include "decode/decode.h"
#include "record/record.h"
#include "transform/gamut_boundary.h"

#include <cstdint>
#include <optional>

// How finely the solid is taken: grid steps along each side of a face, and the CIELAB step
// between the columns along L* that the union and the coverages are counted on.
struct SolidResolution {
  std::uint32_t rgb_steps = 16;       // a 3-channel cube's faces
  std::uint32_t cmyk_steps = 16;      // each face of the 4-cube's eight 3-faces
  std::uint32_t reference_steps = 12; // the references' cubes
  double column_step = 4.0;           // delta E, in a* and b*
  bool boundary = false;              // and the boundary the views draw (gamut_boundary.h)
  std::uint32_t boundary_steps = ::boundary_steps; // its faces' (every other of CMYK's)
};

// The profile's gamut from its relative colorimetric forward transform (A2B1, else A2B0,
// else matrix/TRC). Not computed (computed false) for a profile of no device class, without a
// transform, or of other than 1, 3 or 4 channels.
GamutRecord solid_gamut(const ProfileRecord &record, const Extent &profile,
                        const SolidResolution &resolution = {});

// The record's gamut: the exact matrix one where fill_colour made it and the TRCs run 0..1
// onto 0..1, else solid_gamut's; with its boundary where asked. read_record calls it after
// fill_colour.
void fill_gamut(ProfileRecord &record, const Extent &profile, bool boundary = false);

// Two device profiles' solids (as solid_gamut takes them) counted on one set of columns: each
// one's volume there and the volume both hold (delta E cubed), for the share of each inside
// the other. Nothing where either has no solid (no transform, grey) or the columns cannot be
// had.
struct SharedVolume {
  double a = 0, b = 0, common = 0;
};
std::optional<SharedVolume> shared_volume(const ProfileRecord &a, const Extent &a_profile,
                                          const ProfileRecord &b, const Extent &b_profile,
                                          const SolidResolution &resolution = {});
