// The video card gamma (vcgt) as the record gives it: each channel's points, and the white
// the calibration leaves the display at.
#pragma once

#include "decode/decode.h"
#include "record/record.h"

// Nothing (present false) without a readable vcgt of 3 channels.
CalibrationRecord calibration(const ProfileRecord &record, const Extent &profile);
