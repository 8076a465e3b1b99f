// The round trip of a device profile's relative colorimetric transforms: device to CIELAB,
// back to the device and to CIELAB again, over a grid of device values.
#pragma once

#include "record/record.h"
#include "transform/transform.h"

// A2B1 (else A2B0) to CIELAB, then B2A1 (else B2A0) and A2B1 again, at 9 steps a channel for up to
// 3 channels and 6 for 4; the CIEDE2000 between the first CIELAB and the last. Not computed for
// other profiles (matrix/TRC and grey invert exactly). `transforms` are the record's.
RoundTripRecord round_trip(const ProfileRecord &record, const DeviceTransforms &transforms);
