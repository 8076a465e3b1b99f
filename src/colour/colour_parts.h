// What the colour files share beside colour.h: the tests of values they take as input.
#pragma once

#include "colour/colour.h"

bool finite(const Xyz &v);
bool finite(const Matrix3 &m);
// A white that Lab can be relative to: every component above zero.
bool usable_white(const Xyz &white);
