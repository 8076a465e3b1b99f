// Tristimulus values and 3 x 3 matrices: chromaticities, products, inverses and Bradford
// chromatic adaptation.
#include "colour/colour_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

bool finite(const Xyz &v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool finite(const Matrix3 &m) {
  return std::all_of(m.begin(), m.end(), [](double value) { return std::isfinite(value); });
}

bool usable_white(const Xyz &white) {
  return finite(white) && white.X > 0 && white.Y > 0 && white.Z > 0;
}

namespace {

// The Bradford cone-response matrix, as published (Lam 1985; ICC v4 Annex E).
constexpr Matrix3 bradford_cone{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                0.0367, 0.0389, -0.0685, 1.0296};

} // namespace

std::optional<Chromaticity> chromaticity_of(const Xyz &value) {
  const double sum = value.X + value.Y + value.Z;
  if (!finite(value) || !std::isfinite(sum) || !(sum > 0)) {
    return std::nullopt;
  }
  const Chromaticity result{value.X / sum, value.Y / sum};
  if (!std::isfinite(result.x) || !std::isfinite(result.y)) {
    return std::nullopt;
  }
  return result;
}

Xyz apply_matrix(const Matrix3 &m, const Xyz &v) {
  return {m[0] * v.X + m[1] * v.Y + m[2] * v.Z, m[3] * v.X + m[4] * v.Y + m[5] * v.Z,
          m[6] * v.X + m[7] * v.Y + m[8] * v.Z};
}

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 product{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      product[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
  }
  return product;
}

std::optional<Matrix3> invert(const Matrix3 &m) {
  if (!finite(m)) {
    return std::nullopt;
  }
  const auto [a, b, c, d, e, f, g, h, i] = m;
  const double A = e * i - f * h;
  const double B = f * g - d * i;
  const double C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  // Negligible beside the entries' scale is singular: a matrix of whole 1/65536 steps is never
  // that close to singular by rounding alone.
  double scale = 0;
  for (const double v : m) {
    scale = std::max(scale, std::fabs(v));
  }
  if (!std::isfinite(det) || scale == 0 || std::fabs(det) <= 1e-9 * scale * scale * scale) {
    return std::nullopt;
  }
  const Matrix3 inverse{A / det, (c * h - b * i) / det, (b * f - c * e) / det,
                        B / det, (a * i - c * g) / det, (c * d - a * f) / det,
                        C / det, (b * g - a * h) / det, (a * e - b * d) / det};
  if (!finite(inverse)) {
    return std::nullopt;
  }
  return inverse;
}

std::optional<Matrix3> bradford(const Xyz &from, const Xyz &to) {
  if (!finite(from) || !finite(to)) {
    return std::nullopt;
  }
  const Xyz source = apply_matrix(bradford_cone, from);
  const Xyz target = apply_matrix(bradford_cone, to);
  if (!(source.X > 0 && source.Y > 0 && source.Z > 0 && target.X > 0 && target.Y > 0 &&
        target.Z > 0)) {
    return std::nullopt;
  }
  const std::optional<Matrix3> back = invert(bradford_cone);
  if (!back) {
    return std::nullopt;
  }
  const Matrix3 gains{target.X / source.X, 0, 0, 0, target.Y / source.Y, 0, 0, 0,
                      target.Z / source.Z};
  const Matrix3 adaptation = multiply(*back, multiply(gains, bradford_cone));
  if (!finite(adaptation)) {
    return std::nullopt;
  }
  return adaptation;
}
