// The gamut of any device profile through its forward transform: the solid of the CIELAB
// (D50) values the device reaches, its volume, its coverage of the references, and whether
// it reaches outside the spectral locus.
#pragma once

#include "decode/decode.h"
#include "record/record.h"
#include "transform/gamut_boundary.h"
#include "transform/transform.h"

#include <cstdint>
#include <optional>

// How finely the solid is taken: grid steps along each side of a face, and the CIELAB step
// between the columns along L* that the union and the coverages are counted on.
struct SolidResolution {
  // A 3-channel cube's faces: at 32, RawTherapee's 26 camera LUT profiles come within 0.31 %
  // of their solids' exact volumes (16: 1.2 %), at 2 ms each.
  std::uint32_t rgb_steps = 32;
  // Each face of the 4-cube's eight 3-faces: at 16 (a multiple of the boundary's steps, which
  // take every other), Ghostscript's CMYK volumes move by under 0.72 % when it and the
  // columns' step are halved.
  std::uint32_t cmyk_steps = 16;
  // An n-colour device's (5 to 8 channels): the lookups over all of the n-cube's squares,
  // each of as many steps as they allow, at least 4 and at most cmyk_steps: 16, 12, 7 and 4
  // steps for 5 to 8 channels, 5 to 25 ms, the 8-cube's volume within 0.05 % of 150 000's.
  std::uint32_t lookup_budget = 45000;
  std::uint32_t reference_steps = 12; // the references' cubes
  // delta E, in a* and b*: from 4 to 6, Ghostscript's CMYK volumes move by under 0.02 % and
  // their shares by under 0.001, for a fifth less work.
  double column_step = 6.0;
  bool boundary = false;                           // and the boundary the views draw
  std::uint32_t boundary_steps = ::boundary_steps; // its faces' (every other of CMYK's)
  // A 3-channel cube's grid lines closer together towards 0, where CIELAB's cube root bends
  // the surface most (else evenly spaced).
  bool graded = true;
};

// What shared_volume counts on: the columns 4 delta E apart and a cube's grid of 16 evenly spaced,
// as the comparisons' figures have been worked out.
inline SolidResolution compared_resolution() {
  SolidResolution r;
  r.rgb_steps = 16;
  r.column_step = 4;
  r.graded = false;
  return r;
}

// The profile's gamut from its relative colorimetric forward transform (A2B1, else A2B0,
// else matrix/TRC). Not computed (computed false) for a profile of no device class, without a
// transform, or of 2 or more than 8 channels.
// `forward` is that transform (DeviceTransforms' forward); the second form builds it.
GamutRecord solid_gamut(const ProfileRecord &record, const TransformBuild &forward,
                        const SolidResolution &resolution = {});
GamutRecord solid_gamut(const ProfileRecord &record, const Extent &profile,
                        const SolidResolution &resolution = {});

// The record's gamut: the exact matrix one where fill_colour made it and the TRCs run 0..1
// onto 0..1, else solid_gamut's; with its boundary where asked. read_record calls it after
// fill_colour, with the record's forward transform.
void fill_gamut(ProfileRecord &record, const TransformBuild &forward, bool boundary = false);

// Two device profiles' solids (as solid_gamut takes them) counted on one set of columns: each
// one's volume there and the volume both hold (delta E cubed), for the share of each inside
// the other. Nothing where either has no solid (no transform, grey) or the columns cannot be
// had.
struct SharedVolume {
  double a = 0, b = 0, common = 0;
};
std::optional<SharedVolume>
shared_volume(const ProfileRecord &a, const Extent &a_profile, const ProfileRecord &b,
              const Extent &b_profile, const SolidResolution &resolution = compared_resolution());
