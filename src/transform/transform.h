// A profile's transforms: its forward (device to connection space) and inverse pipelines,
// built from the typed records as plain steps, and run one colour at a time.
#pragma once

#include "decode/decode.h"
#include "record/record.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The most channels a colour of any step holds (15 device channels, and the PCS's three).
inline constexpr std::uint8_t transform_most_channels = 16;
// The most table entries (curve tables and CLUT entries together) one transform copies out of
// the profile; a larger one is refused, so that no stored count decides an allocation alone.
inline constexpr std::uint64_t transform_most_entries = std::uint64_t{1} << 24;

using Colour = std::array<double, transform_most_channels>;

// D50 as the connection space takes it: the white of its XYZ and of its CIELAB.
inline constexpr std::array<double, 3> pcs_white = {0.9642, 1.0, 0.8249};

enum class CurveShape { Identity, Gamma, Table, Para };

// One channel's curve on 0..1. An inverted curve gives x for y: a gamma and a para by their
// inverse function, a table by search in `table` made monotone (see invert_curve).
struct Curve {
  CurveShape shape = CurveShape::Identity;
  double gamma = 1;
  std::uint16_t para_type = 0;
  std::array<double, 7> params{}; // g, a, b, c, d, e, f
  std::vector<double> table;      // 0..1; inverted: made rising (a falling one negated)
  bool inverted = false;
  bool falling = false;  // an inverted table that falls
  bool bisected = false; // an inverted para without a usable inverse function
};

// A colour lookup table: grid points along each input, `outputs` values at each point, the
// first input varying slowest.
struct Clut {
  std::uint8_t inputs = 0, outputs = 0;
  std::array<std::uint32_t, transform_most_channels> grid{};
  std::array<std::uint64_t, transform_most_channels> stride{}; // entries between grid steps
  std::vector<std::uint16_t> values;
  double scale = 1.0 / 65535; // of a stored value to 0..1
};

enum class StepKind {
  Curves,     // a curve on each channel
  Matrix,     // rows x columns (at most 3 x 3), then the offsets
  Clut,       // the table: tetrahedral over the last three inputs, linear along any before
  Clamp,      // each channel into 0..1
  LabFromXyz, // CIELAB (L* 0..100) from XYZ (Y of the white 1), both D50
  XyzFromLab,
};

struct Step {
  StepKind kind = StepKind::Clamp;
  std::uint8_t inputs = 0, outputs = 0;
  std::vector<Curve> curves;
  std::array<double, 9> matrix{}; // row-major, `outputs` rows of `inputs` columns
  std::array<double, 3> offset{};
  Clut clut;
};

// The connection space as a transform's end takes it.
enum class PcsForm { Lab, Xyz };

struct Transform {
  std::uint8_t inputs = 0, outputs = 0;
  std::vector<Step> steps;
};

enum class Intent { Perceptual = 0, Relative = 1, Saturation = 2, Absolute = 3 };

struct TransformRequest {
  Intent intent = Intent::Relative;
  bool inverse = false; // connection space to device
  PcsForm pcs = PcsForm::Lab;
  std::uint32_t tag = 0; // a LUT tag to use in place of the intent's choice, or 0
};

// What was built: the transform, the tag it runs ("rXYZ" for matrix/TRC, "kTRC" for grey),
// and where nothing could be built, why.
struct TransformBuild {
  Transform transform;
  std::uint32_t tag = 0;
  std::string error; // empty when built
  // What each end holds: device channels, or the connection space as `pcs` asks.
  bool input_is_pcs = false, output_is_pcs = false;
  // A device end in CIELAB or XYZ, whose values are the connection space's, not 0..1.
  bool device_in_coded = false, device_out_coded = false;
};

// The transform `request` asks of the profile `record` was read from (`profile`: the same
// bytes). Abstract profiles map the connection space to itself; device links a device space
// to another, and have no inverse.
TransformBuild build_transform(const ProfileRecord &record, const Extent &profile,
                               const TransformRequest &request);

// The relative colorimetric transforms between a device profile's device space and CIELAB
// that the record's figures share (the gamut, its darkest colour, the round trip), each built
// once for the record. The inverse only where the forward one runs a LUT: matrix/TRC and grey
// invert exactly, and nothing reads their inverse. Profiles of no device class (and LUTs'
// inverses not built) have the reason in `error`.
struct DeviceTransforms {
  TransformBuild forward, inverse;
};
DeviceTransforms device_transforms(const ProfileRecord &record, const Extent &profile);

// Runs `transform` on the first transform.inputs values of `in`; the first
// transform.outputs values of the result are the colour.
Colour run_transform(const Transform &transform, const Colour &in);

// The pieces, for the tests.
double eval_curve(const Curve &curve, double x);
// The curve made to give x for y; its table made monotone.
Curve invert_curve(Curve curve);
// x^(1/3), from +, -, *, / and frexp, ldexp alone: the same bits everywhere.
double portable_cbrt(double x);
// CIELAB (D50) from XYZ with Y of the white 1, and back.
std::array<double, 3> lab_from_xyz(const std::array<double, 3> &xyz);
std::array<double, 3> xyz_from_lab(const std::array<double, 3> &lab);
