// The correlated colour temperature: the Planckian locus from the CIE 1931 2 degree table,
// and the nearest black body to a white in CIE 1960 uv.
#include "colour/colour_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

namespace {

struct MatchingRow {
  double nm, xbar, ybar, zbar;
};

// The CIE 1931 2 degree colour-matching functions at 5 nm, written from the page's table
// (web/cie1931-2deg-5nm.csv) at build time, so that the page's locus and this one agree.
constexpr MatchingRow colour_matching[] = {
#include "colour_matching.inc"
};

constexpr bool matching_is_usable() {
  double previous = 0;
  for (const MatchingRow &row : colour_matching) {
    if (!(row.nm > previous) || row.xbar < 0 || row.ybar < 0 || row.zbar < 0) {
      return false;
    }
    previous = row.nm;
  }
  return true;
}
static_assert(std::size(colour_matching) >= 2 && matching_is_usable(),
              "the colour-matching table: positive wavelengths in order, no negative values");

// --- The Planckian locus ---------------------------------------------------------------------

// The second radiation constant c2 = hc/k in nm K. 1.4388e-2 m K is the value of the ITS-90
// temperature scale, the one the CIE's illuminants and correlated colour temperatures use:
// D65's nominal 6500 K became 6504 K when c2 went from 1.4380e-2 to 1.4388e-2. (CODATA's
// 1.438777e-2 would move a 6500 K white by 0.1 K.)
constexpr double second_radiation = 1.4388e7;

struct Uv {
  double u = 0, v = 0;
};

// e^x - 1 for 0 <= x <= 700, from this file's own arithmetic: the libraries' last bits differ
// from one processor to another, and Newton's method below would carry them into the
// temperatures. x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, the first short enough
// that k times it is exact), e^r - 1 by its series to r^13 / 13! (the rest below 1e-17 of
// it), and e^x - 1 = 2^k (e^r - 1) + 2^k - 1.
double exp_minus_one(double x) {
  constexpr double ln2_high = 22713.0 / 32768;
  constexpr double ln2_low = 1.428606820309417232e-6; // ln 2 - ln2_high
  const double k = std::nearbyint(x / (ln2_high + ln2_low));
  const double r = (x - k * ln2_high) - k * ln2_low;
  double series = 1;
  for (int n = 13; n >= 2; --n) {
    series = 1 + r / n * series;
  }
  const double power = std::ldexp(1.0, static_cast<int>(k));
  return power * (r * series) + (power - 1);
}

// The CIE 1960 uv of black bodies: Planck's law summed over the colour-matching functions.
// Its first constant and the wavelength step cancel in the chromaticity. In mireds m = 1e6 / T
// the exponent is c2 m / (1e6 nm), linear in m.
constexpr double exponent_per_mired = second_radiation * 1e-6;

// A point of the locus and its first two derivatives in mireds, for Newton's method.
struct LocusPoint {
  Uv at, slope, bend;
};

// u = 4 X / D, v = 6 Y / D with D = X + 15 Y + 3 Z; value, first and second derivative of one
// such quotient from those of its numerator n and denominator d.
struct Curve {
  double value = 0, slope = 0, bend = 0;
};
Curve quotient(const Curve &n, const Curve &d) {
  const double q = n.value / d.value;
  const double q1 = (n.slope - q * d.slope) / d.value;
  const double q2 = (n.bend - q * d.bend - 2 * q1 * d.slope) / d.value;
  return {q, q1, q2};
}

LocusPoint planckian_point(double mireds) {
  Curve X;
  Curve Y;
  Curve Z;
  for (const MatchingRow &row : colour_matching) {
    const double nm = row.nm;
    // B = 1 / (nm^5 (e^(a m) - 1)): B' = -a B e / d, B'' = a^2 B e (e + 1) / d^2, d = e - 1.
    const double a = exponent_per_mired / nm;
    const double d = exp_minus_one(a * mireds);
    const double e = d + 1;
    const double radiance = 1 / (nm * nm * nm * nm * nm * d);
    const Curve b{radiance, -a * radiance * e / d, a * a * radiance * e * (e + 1) / (d * d)};
    X = {X.value + b.value * row.xbar, X.slope + b.slope * row.xbar, X.bend + b.bend * row.xbar};
    Y = {Y.value + b.value * row.ybar, Y.slope + b.slope * row.ybar, Y.bend + b.bend * row.ybar};
    Z = {Z.value + b.value * row.zbar, Z.slope + b.slope * row.zbar, Z.bend + b.bend * row.zbar};
  }
  const Curve d{X.value + 15 * Y.value + 3 * Z.value, X.slope + 15 * Y.slope + 3 * Z.slope,
                X.bend + 15 * Y.bend + 3 * Z.bend};
  const Curve u = quotient({4 * X.value, 4 * X.slope, 4 * X.bend}, d);
  const Curve v = quotient({6 * Y.value, 6 * Y.slope, 6 * Y.bend}, d);
  return {{u.value, v.value}, {u.slope, v.slope}, {u.bend, v.bend}};
}

double squared_distance(const Uv &a, const Uv &b) {
  return (a.u - b.u) * (a.u - b.u) + (a.v - b.v) * (a.v - b.v);
}

// The search runs in mireds (uniform along the locus far better than kelvin), 1000 K to
// 100 000 K.
constexpr double fewest_mireds = 10;
constexpr double most_mireds = 1000;
constexpr double mired_step = 30;
constexpr std::size_t mired_steps = 33; // (most - fewest) / step

// The step of the walk along the locus nearest `target`. From one step to the next each
// wavelength's e^(a m) grows by the same factor, so the walk takes two exponentials a
// wavelength, not one a step.
double nearest_step(const Uv &target) {
  constexpr std::size_t steps = mired_steps + 1;
  std::array<double, steps> X{};
  std::array<double, steps> Y{};
  std::array<double, steps> Z{};
  for (const MatchingRow &row : colour_matching) {
    const double a = exponent_per_mired / row.nm;
    const double growth = 1 + exp_minus_one(a * mired_step);
    const double fifth = row.nm * row.nm * row.nm * row.nm * row.nm;
    double power = 1 + exp_minus_one(a * fewest_mireds);
    for (std::size_t k = 0; k < steps; ++k) {
      const double radiance = 1 / (fifth * (power - 1));
      X[k] += radiance * row.xbar;
      Y[k] += radiance * row.ybar;
      Z[k] += radiance * row.zbar;
      power *= growth;
    }
  }
  double best = fewest_mireds;
  double nearest = 0;
  for (std::size_t k = 0; k < steps; ++k) {
    const double d = X[k] + 15 * Y[k] + 3 * Z[k];
    const double here = squared_distance(target, {4 * X[k] / d, 6 * Y[k] / d});
    if (k == 0 || here < nearest) {
      best = fewest_mireds + static_cast<double>(k) * mired_step;
      nearest = here;
    }
  }
  return best;
}
} // namespace

std::optional<Temperature> correlated_temperature(const Chromaticity &white) {
  const double d = -2 * white.x + 12 * white.y + 3;
  if (!std::isfinite(white.x) || !std::isfinite(white.y) || !std::isfinite(d) || !(d > 0)) {
    return std::nullopt;
  }
  const Uv target{4 * white.x / d, 6 * white.y / d};
  if (!std::isfinite(target.u) || !std::isfinite(target.v)) {
    return std::nullopt;
  }
  // Half the squared distance's derivative and second derivative along the locus.
  struct Turn {
    double slope = 0, bend = 0;
  };
  const auto turn_at = [&](double mireds) {
    const LocusPoint p = planckian_point(mireds);
    const double du = p.at.u - target.u;
    const double dv = p.at.v - target.v;
    return Turn{du * p.slope.u + dv * p.slope.v,
                p.slope.u * p.slope.u + p.slope.v * p.slope.v + du * p.bend.u + dv * p.bend.v};
  };
  // A walk along the locus, then Newton's method for where the distance stops falling, kept
  // to a bracket about the nearest step that halves where Newton would leave it.
  const double best = nearest_step(target);
  double low = std::max(best - mired_step, fewest_mireds);
  double high = std::min(best + mired_step, most_mireds);
  // Still falling at the walk's end, or rising from its start: nearest beyond it.
  const Turn at_best = turn_at(best);
  if (at_best.slope < 0) {
    low = best;
    if (high == most_mireds && turn_at(high).slope < 0) {
      return std::nullopt;
    }
  } else {
    high = best;
    if (low == fewest_mireds && turn_at(low).slope > 0) {
      return std::nullopt;
    }
  }
  double mireds = best;
  Turn here = at_best;
  for (int k = 0; k < 60 && here.slope != 0; ++k) {
    const double newton = mireds - here.slope / here.bend;
    const double next = here.bend > 0 && newton > low && newton < high ? newton : (low + high) / 2;
    const double moved = std::abs(next - mireds);
    mireds = next;
    if (moved <= 1e-12 * mireds) {
      break;
    }
    here = turn_at(mireds);
    (here.slope < 0 ? low : high) = mireds;
  }
  // Nearest at the search's end: no black body between 1000 K and 100 000 K is.
  if (!std::isfinite(mireds) || mireds < fewest_mireds + 0.01 || mireds > most_mireds - 0.01) {
    return std::nullopt;
  }
  const Uv locus = planckian_point(mireds).at;
  const double duv = std::copysign(std::sqrt(squared_distance(target, locus)), target.v - locus.v);
  if (!std::isfinite(duv) || std::abs(duv) > 0.05) {
    return std::nullopt;
  }
  return Temperature{1e6 / mireds, duv};
}

// The locus as a polygon: each wavelength's chromaticity, in order, closed by the purple line
// from the last back to the first. A point is inside by the crossing count, or within the
// tolerance of an edge: a primary on the locus is real, and Bradford's adaptation to D50 moves
// one there up to 0.0015 beyond it (Rec. 2020's red, Display P3's), while the 5 nm chords
// lie up to 0.0007 inside the curve.
bool within_spectral_locus(const Chromaticity &xy) {
  constexpr double tolerance = 0.002;
  if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) {
    return false;
  }
  const auto point = [](const MatchingRow &row) {
    const double per_sum = 1 / (row.xbar + row.ybar + row.zbar);
    return Chromaticity{row.xbar * per_sum, row.ybar * per_sum};
  };
  // Each edge from the row before (the last row's before the first: the purple line).
  const auto each_edge = [&](auto &&visit) {
    Chromaticity p = point(*std::prev(std::end(colour_matching)));
    for (const MatchingRow &row : colour_matching) {
      const Chromaticity q = point(row);
      visit(p, q);
      p = q;
    }
  };
  bool inside = false;
  each_edge([&](const Chromaticity &p, const Chromaticity &q) {
    if ((p.y > xy.y) != (q.y > xy.y) && xy.x < p.x + (xy.y - p.y) * (q.x - p.x) / (q.y - p.y)) {
      inside = !inside;
    }
  });
  if (inside) {
    return true;
  }
  bool near = false;
  each_edge([&](const Chromaticity &p, const Chromaticity &q) {
    const double ex = q.x - p.x;
    const double ey = q.y - p.y;
    const double span = ex * ex + ey * ey;
    const double t =
        span > 0 ? std::clamp(((xy.x - p.x) * ex + (xy.y - p.y) * ey) / span, 0.0, 1.0) : 0.0;
    const double dx = xy.x - (p.x + t * ex);
    const double dy = xy.y - (p.y + t * ey);
    near = near || dx * dx + dy * dy <= tolerance * tolerance;
  });
  return near;
}
