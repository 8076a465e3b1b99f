// Colour science over the record's values: chromaticities, 3 x 3 matrices, Bradford chromatic
// adaptation, correlated colour temperature and CIELAB gamut volume. CIE 1931 2 degree observer.
#pragma once

#include <array>
#include <optional>

// A tristimulus value; from s15Fixed16Numbers, so always exact in a double.
struct Xyz {
  double X = 0, Y = 0, Z = 0;
};

// CIE 1931 xy.
struct Chromaticity {
  double x = 0, y = 0;
};

// Nothing where X + Y + Z is not above zero, or any value is not finite.
std::optional<Chromaticity> chromaticity_of(const Xyz &value);

// Row-major 3 x 3, as chad stores it.
using Matrix3 = std::array<double, 9>;

// m v, and a b. (Not plain "apply": a call with a non-const matrix would find std::apply.)
Xyz apply_matrix(const Matrix3 &m, const Xyz &v);
Matrix3 multiply(const Matrix3 &a, const Matrix3 &b);
// Nothing for a singular (or not finite) matrix.
std::optional<Matrix3> invert(const Matrix3 &m);

// The PCS illuminant as the format encodes it (0000F6D6 00010000 0000D32D).
inline constexpr Xyz d50_pcs{63190.0 / 65536, 1.0, 54061.0 / 65536};

// Bradford adaptation from one white to another; nothing when either white is degenerate
// (not finite, or a cone response not above zero).
std::optional<Matrix3> bradford(const Xyz &from, const Xyz &to);

// The nearest black body in CIE 1960 uv, from Planck's law weighted by the CIE 1931 2 degree
// colour-matching functions (c2 = 1.4388e-2 m K, as ITS-90 and the CIE's illuminants have it);
// nothing when it is more than 0.05 from the locus, or nearest at 1000 K or 100 000 K.
struct Temperature {
  double cct = 0; // kelvin
  double duv = 0; // signed: positive above the locus
};
std::optional<Temperature> correlated_temperature(const Chromaticity &white);

// Whether a chromaticity lies inside the CIE 1931 2 degree spectral locus closed by the
// purple line (or within 1e-4 of it in xy).
bool within_spectral_locus(const Chromaticity &xy);

// An RGB matrix space: its primaries' XYZ (columns of its RGB to XYZ matrix).
struct RgbPrimaries {
  Xyz red, green, blue;
};

// The white the references are defined in: D65 as their standards give it, x 0.3127, y 0.3290.
inline constexpr Chromaticity d65_white{0.3127, 0.3290};

// The references from their published xy primaries and D65 white, adapted to `white` with
// Bradford (nothing for a degenerate white).
enum class Reference { Srgb, AdobeRgb, DisplayP3, Rec2020 };
std::optional<RgbPrimaries> reference_primaries(Reference which, const Xyz &white);

// The CIELAB volume (delta E cubed) of the RGB cube through `space`, Lab relative to `white`;
// and the share of `reference`'s volume that lies inside `space`'s gamut (0..1). Nothing for
// a singular or not finite matrix, or a white with a component not above zero. Both from the
// solid's surface in Lab (the divergence theorem, by quadrature on the exact surface): volumes
// within 0.001 % of their limits and shares within 1e-5, a volume in about 10 microseconds.
// A share is exactly 1 where the space holds the whole reference.
std::optional<double> gamut_volume(const RgbPrimaries &space, const Xyz &white);
std::optional<double> gamut_coverage(const RgbPrimaries &space, const RgbPrimaries &reference,
                                     const Xyz &white);

// The volume and the share of each reference at once, as the two above give them, with the
// space's own surface worked out once for all four (about 0.1 ms in all).
struct GamutFigures {
  double volume = 0;
  double srgb = 0, adobe_rgb = 0, display_p3 = 0, rec2020 = 0;
};
std::optional<GamutFigures> gamut_figures(const RgbPrimaries &space, const Xyz &white);

// CIEDE2000 (kL = kC = kH = 1) between two CIELAB colours (L*, a*, b*).
double ciede2000(const std::array<double, 3> &p, const std::array<double, 3> &q);
