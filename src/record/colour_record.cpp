// The record's derived colours: the whites, the primaries and the gamut from its XYZ tags.
#include "record/record.h"

// Left empty here until the colour functions come in: the record keeps what the profile
// stores, and nothing derived.
void fill_colour(ProfileRecord & /*record*/) {}
