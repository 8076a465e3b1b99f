// What the colour files share beside colour.h: the tests of values they take as input.
#pragma once

#include "colour/colour.h"

#include <string>
#include <vector>

bool finite(const Xyz &v);
bool finite(const Matrix3 &m);
// A white that Lab can be relative to: every component above zero.
bool usable_white(const Xyz &white);

// The names of the rows of gamut.cpp's table of the references' cube fluxes at D50 that are
// not what the reference's matrix and the quadrature give now (none, unless either changed).
std::vector<std::string> stale_known_fluxes();

// Whether temperature.cpp's table of the walk along the Planckian locus is what the
// colour-matching table and its arithmetic give now.
bool locus_walk_is_known();
