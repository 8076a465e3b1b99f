// Small profiles whose transforms the engine's tests and the comparison with lcms2 run: a
// matrix/TRC, a grey, an mft2 and an mAB profile with every element.
#pragma once

#include "profile_builder.h"

// RGB display profile, version 2: sRGB-like colorants, rTRC a para of type 3, gTRC a curv
// table, bTRC a curv gamma; the media white D65-like, so that absolute differs.
Bytes matrix_trc_profile();
// Grey display profile, XYZ connection space, kTRC a curv table of gamma 2.2.
Bytes grey_profile();
// RGB output profile, CIELAB connection space, A2B0 an mft2 with curved tables and a
// 9-point CLUT (the legacy 16-bit CIELAB).
Bytes mft2_profile();
// RGB input profile, version 4, CIELAB: A2B0 an mAB with A curves (para), a 7-point CLUT,
// M curves (curv tables), a matrix with offsets and B curves (curv gamma).
Bytes mab_profile();
// The CIELAB value the fixtures' CLUTs hold at device r, g, b.
void fixture_lab(double r, double g, double b, double lab[3]);
