// Running a transform's steps: the curves and their inverses, the CLUT's interpolation, the
// matrices and CIELAB. Every figure from +, -, *, / and portable_pow, so that a colour comes
// out the same bits on every platform.
#include "transform/transform.h"

#include "record/power.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

double clamp01(double x) {
  // NaN goes to 0: no NaN leaves a step.
  return x > 0 ? (x < 1 ? x : 1) : 0;
}

double para_value(const Curve &curve, double x) {
  const std::array<double, 7> &p = curve.params;
  const double g = p[0];
  const double a = p[1];
  const double b = p[2];
  const double c = p[3];
  const double d = p[4];
  const double e = p[5];
  const double f = p[6];
  const auto raised = [&](double base, double add) {
    return (base > 0 ? portable_pow(base, g) : 0) + add;
  };
  switch (curve.para_type) {
  case 0: return raised(x, 0);
  case 1: return x >= -b / a ? raised(a * x + b, 0) : 0;
  case 2: return x >= -b / a ? raised(a * x + b, c) : c;
  case 3: return x >= d ? raised(a * x + b, 0) : c * x;
  case 4: return x >= d ? raised(a * x + b, e) : c * x + f;
  default: return x;
  }
}

// x for y of a rising or falling function on 0..1, by bisection (a para without an inverse
// function: a or g zero or negative, or a falling linear part).
double bisect(const Curve &curve, double y) {
  Curve forward = curve;
  forward.inverted = false;
  const bool rising = eval_curve(forward, 1) >= eval_curve(forward, 0);
  double lo = 0;
  double hi = 1;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    if ((eval_curve(forward, mid) < y) == rising) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

double para_inverse(const Curve &curve, double y) {
  if (curve.bisected) {
    return bisect(curve, y);
  }
  const std::array<double, 7> &p = curve.params;
  const double g = p[0];
  const double a = p[1];
  const double b = p[2];
  const double c = p[3];
  const double d = p[4];
  const double e = p[5];
  const double f = p[6];
  const auto root = [&](double v) { return v > 0 ? portable_pow(v, 1 / g) : 0; };
  switch (curve.para_type) {
  case 0: return root(y);
  case 1: return (root(y) - b) / a;
  case 2: return (root(y - c) - b) / a;
  case 3: {
    const double knee = d * a + b > 0 ? portable_pow(d * a + b, g) : 0;
    return y >= knee ? (root(y) - b) / a : y / c;
  }
  case 4: {
    const double knee = (d * a + b > 0 ? portable_pow(d * a + b, g) : 0) + e;
    return y >= knee ? (root(y - e) - b) / a : (y - f) / c;
  }
  default: return y;
  }
}

// x for y of a table made rising: within a flat run that y meets, the run's middle; between
// two entries, the straight line between them; below the first or above the last, 0 or 1.
double table_inverse(const std::vector<double> &table, double y) {
  const std::size_t n = table.size();
  const auto lo = std::lower_bound(table.begin(), table.end(), y);
  if (lo == table.end()) {
    return 1;
  }
  const auto hi = std::upper_bound(lo, table.end(), y);
  const auto first = static_cast<std::size_t>(lo - table.begin());
  if (hi != lo) {
    const auto last = static_cast<std::size_t>(hi - table.begin()) - 1;
    return (static_cast<double>(first) + static_cast<double>(last)) / 2 /
           static_cast<double>(n - 1);
  }
  if (first == 0) {
    return 0;
  }
  const double below = table[first - 1];
  const double above = table[first];
  const double t = (y - below) / (above - below);
  return (static_cast<double>(first - 1) + t) / static_cast<double>(n - 1);
}

double table_value(const std::vector<double> &table, double x) {
  const std::size_t n = table.size();
  const double at = x * static_cast<double>(n - 1);
  std::size_t k = static_cast<std::size_t>(at);
  if (k >= n - 1) {
    return table[n - 1];
  }
  const double t = at - static_cast<double>(k);
  return table[k] + t * (table[k + 1] - table[k]);
}

// The tetrahedron of a cell over the last three inputs that their fractions fall in: from
// c000 to c111 one input's step at a time, the input of the largest fraction first. `at` is
// the cell's corner along those three; the corners' offsets and weights serve every output
// and every slice along the inputs before them.
struct Tetrahedron {
  std::uint64_t at = 0, first = 0, second = 0, last = 0;
  double w1 = 0, w2 = 0, w3 = 0;
};

Tetrahedron tetrahedron_of(const Clut &clut, const Colour &in) {
  const std::size_t first = clut.inputs - 3u;
  std::array<std::uint64_t, 3> step{};
  std::array<double, 3> r{};
  Tetrahedron t;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t input = first + k;
    const double scaled = clamp01(in[input]) * (clut.grid[input] - 1);
    std::uint32_t i = static_cast<std::uint32_t>(scaled);
    if (i >= clut.grid[input] - 1) {
      i = clut.grid[input] - 2;
    }
    r[k] = scaled - i;
    step[k] = clut.stride[input];
    t.at += i * clut.stride[input];
  }
  std::array<std::size_t, 3> order{2, 1, 0};
  if (r[0] >= r[1] && r[1] >= r[2]) {
    order = {0, 1, 2};
  } else if (r[0] >= r[2] && r[2] >= r[1]) {
    order = {0, 2, 1};
  } else if (r[2] >= r[0] && r[0] >= r[1]) {
    order = {2, 0, 1};
  } else if (r[1] >= r[0] && r[0] >= r[2]) {
    order = {1, 0, 2};
  } else if (r[1] >= r[2] && r[2] >= r[0]) {
    order = {1, 2, 0};
  }
  t.first = step[order[0]];
  t.second = t.first + step[order[1]];
  t.last = step[0] + step[1] + step[2];
  t.w1 = r[order[0]];
  t.w2 = r[order[1]];
  t.w3 = r[order[2]];
  return t;
}

// The tetrahedron's corners' values, from entry `at` (the cell's corner along the inputs
// before the last three).
void tetrahedral(const Clut &clut, const Tetrahedron &t, std::uint64_t at, Colour &out) {
  const std::uint16_t *cell = clut.values.data() + at + t.at;
  const double scale = clut.scale;
  for (std::size_t o = 0; o < clut.outputs; ++o) {
    const double c0 = cell[o] * scale;
    const double c1 = cell[t.first + o] * scale;
    const double c2 = cell[t.second + o] * scale;
    const double c3 = cell[t.last + o] * scale;
    out[o] = c0 + t.w1 * (c1 - c0) + t.w2 * (c2 - c1) + t.w3 * (c3 - c2);
  }
}

// Inputs before the last three, from input `k` on: straight between the two slices of the
// cell along input k, each interpolated likewise; the last three tetrahedral (`t`, the same
// tetrahedron in every slice). One and two inputs: linear and bilinear. So lcms2 interpolates
// too: n-linear over all four inputs of a CMYK table of 5 points a side came up to 22
// CIEDE2000 from it near black.
void interpolate(const Clut &clut, const Colour &in, const Tetrahedron &t, std::size_t k,
                 std::uint64_t at, Colour &out) {
  if (clut.inputs >= 3 && k == clut.inputs - 3u) {
    tetrahedral(clut, t, at, out);
    return;
  }
  if (k == clut.inputs) {
    for (std::size_t o = 0; o < clut.outputs; ++o) {
      out[o] = clut.values[at + o] * clut.scale;
    }
    return;
  }
  const double scaled = clamp01(in[k]) * (clut.grid[k] - 1);
  std::uint32_t i = static_cast<std::uint32_t>(scaled);
  if (i >= clut.grid[k] - 1) {
    i = clut.grid[k] - 2;
  }
  const double r = scaled - i;
  Colour low{};
  Colour high{};
  interpolate(clut, in, t, k + 1, at + i * clut.stride[k], low);
  if (r == 0) {
    out = low;
    return;
  }
  interpolate(clut, in, t, k + 1, at + (i + 1) * clut.stride[k], high);
  for (std::size_t o = 0; o < clut.outputs; ++o) {
    out[o] = low[o] + r * (high[o] - low[o]);
  }
}

double lab_f(double t) {
  constexpr double e = 216.0 / 24389; // (6/29)^3
  constexpr double k = 24389.0 / 27;
  return t > e ? portable_cbrt(t) : (k * t + 16) / 116;
}

double lab_f_inverse(double f) {
  constexpr double k = 24389.0 / 27;
  return f > 6.0 / 29 ? f * f * f : (116 * f - 16) / k;
}

void run_step(const Step &step, Colour &c) {
  switch (step.kind) {
  case StepKind::Curves:
    for (std::size_t k = 0; k < step.curves.size(); ++k) {
      // A LUT's tables, the most common curves here, without the call.
      const Curve &curve = step.curves[k];
      c[k] = curve.shape == CurveShape::Table && !curve.inverted
                 ? table_value(curve.table, clamp01(c[k]))
                 : eval_curve(curve, c[k]);
    }
    return;
  case StepKind::Matrix: {
    Colour out{};
    for (std::size_t row = 0; row < step.outputs; ++row) {
      double sum = step.offset[row];
      for (std::size_t col = 0; col < step.inputs; ++col) {
        sum += step.matrix[row * step.inputs + col] * c[col];
      }
      out[row] = sum;
    }
    c = out;
    return;
  }
  case StepKind::Clut: {
    Colour out{};
    const Tetrahedron t = step.clut.inputs >= 3 ? tetrahedron_of(step.clut, c) : Tetrahedron{};
    interpolate(step.clut, c, t, 0, 0, out);
    c = out;
    return;
  }
  case StepKind::Clamp:
    for (std::size_t k = 0; k < step.inputs; ++k) {
      c[k] = clamp01(c[k]);
    }
    return;
  case StepKind::LabFromXyz: {
    const std::array<double, 3> lab = lab_from_xyz({c[0], c[1], c[2]});
    c[0] = lab[0], c[1] = lab[1], c[2] = lab[2];
    return;
  }
  case StepKind::XyzFromLab: {
    const std::array<double, 3> xyz = xyz_from_lab({c[0], c[1], c[2]});
    c[0] = xyz[0], c[1] = xyz[1], c[2] = xyz[2];
    return;
  }
  }
}

} // namespace

double eval_curve(const Curve &curve, double x) {
  x = clamp01(x);
  if (curve.inverted) {
    switch (curve.shape) {
    case CurveShape::Identity: return x;
    case CurveShape::Gamma: return clamp01(curve.gamma > 0 ? portable_pow(x, 1 / curve.gamma) : 0);
    case CurveShape::Table:
      return curve.falling ? table_inverse(curve.table, -x) : table_inverse(curve.table, x);
    case CurveShape::Para: return clamp01(para_inverse(curve, x));
    }
    return x;
  }
  switch (curve.shape) {
  case CurveShape::Identity: return x;
  case CurveShape::Gamma: return portable_pow(x, curve.gamma);
  case CurveShape::Table: return table_value(curve.table, x);
  case CurveShape::Para: {
    // Within what any profile means (a hostile one's parameters overflow): finite, so that
    // every later step is.
    const double y = para_value(curve, x);
    return y > -65536 ? (y < 65536 ? y : 65536) : -65536;
  }
  }
  return x;
}

// A table is made monotone as colour engines make a curve they must invert: a falling one
// (its last entry below its first) is negated so that both search one way; then each entry
// is raised to the highest before it, so that a dip (noise in a measured curve) becomes a
// flat run and every y has one place. A flat run gives its middle. A para inverts by its
// function where a and g are positive (and c, for the linear part of types 3 and 4), else by
// bisection of the forward function.
Curve invert_curve(Curve curve) {
  curve.inverted = true;
  if (curve.shape == CurveShape::Table) {
    std::vector<double> &t = curve.table;
    curve.falling = t.size() > 1 && t.back() < t.front();
    if (curve.falling) {
      std::transform(t.begin(), t.end(), t.begin(), [](double v) { return -v; });
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      t[k] = std::max(t[k], t[k - 1]);
    }
  } else if (curve.shape == CurveShape::Para) {
    const double g = curve.params[0];
    const double a = curve.params[1];
    const double c = curve.params[3];
    const bool power = g > 0 && (curve.para_type == 0 || a > 0);
    curve.bisected = !power || (curve.para_type >= 3 && !(c > 0));
  }
  return curve;
}

double portable_cbrt(double x) {
  if (x < 0) {
    return -portable_cbrt(-x);
  }
  if (!(x > 0) || !std::isfinite(x)) {
    return x; // 0, NaN and infinity as they are
  }
  // x = m 2^e, m in [0.5, 1): frexp's, from the bits where x is normal (the exponent and
  // powers of two are exact either way; the call costs more than the root's arithmetic here).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
  int e = 0;
  double m = 0;
  if (biased != 0) {
    e = biased - 1022;
    bits = (bits & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{1022} << 52);
    std::memcpy(&m, &bits, sizeof m);
  } else {
    m = std::frexp(x, &e);
  }
  // 2^e = 2^(3q + r) with r in 0..2: cbrt(x) = cbrt(m 2^r) 2^q.
  int q = e / 3;
  int r = e % 3;
  if (r < 0) {
    r += 3, q -= 1;
  }
  const double a = m * static_cast<double>(1 << r); // in [0.5, 4)
  // A start within 10 % on [0.5, 4), then Newton's steps, each doubling the digits.
  double y = 0.6 + a * (0.42 - a * 0.025);
  for (int k = 0; k < 6; ++k) {
    y = y - (y * y * y - a) / (3 * y * y);
  }
  // Times 2^q, q in -358 .. 341, a normal double: as exact as ldexp, and rounded as it
  // rounds where the result is subnormal.
  const std::uint64_t power = static_cast<std::uint64_t>(q + 1023) << 52;
  double scale = 0;
  std::memcpy(&scale, &power, sizeof scale);
  return y * scale;
}

std::array<double, 3> lab_from_xyz(const std::array<double, 3> &xyz) {
  const double fx = lab_f(xyz[0] / pcs_white[0]);
  const double fy = lab_f(xyz[1] / pcs_white[1]);
  const double fz = lab_f(xyz[2] / pcs_white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::array<double, 3> xyz_from_lab(const std::array<double, 3> &lab) {
  const double fy = (lab[0] + 16) / 116;
  const double fx = fy + lab[1] / 500;
  const double fz = fy - lab[2] / 200;
  return {pcs_white[0] * lab_f_inverse(fx), pcs_white[1] * lab_f_inverse(fy),
          pcs_white[2] * lab_f_inverse(fz)};
}

Colour run_transform(const Transform &transform, const Colour &in) {
  Colour c = in;
  for (const Step &step : transform.steps) {
    run_step(step, c);
  }
  return c;
}
