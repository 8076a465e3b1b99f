// x^y as exp(y log x), each carried in two doubles (a value and the error of its rounding),
// so that the one rounding at the end is nearly all the error.
#include "record/power.h"

#include <cmath>
#include <limits>

namespace {

// A value as the sum of two doubles, the second below half a unit of the first's last place.
struct Pair {
  double hi = 0, lo = 0;
};

// a + b exactly (Knuth).
Pair two_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  const double a_part = sum - b_part;
  return {sum, (a - a_part) + (b - b_part)};
}

// a + b exactly, for |a| >= |b| (Dekker).
Pair quick_two_sum(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

// a split into two halves of 26 bits, whose products are exact (Veltkamp).
Pair split(double a) {
  const double scaled = 134217729.0 * a; // 2^27 + 1
  const double hi = scaled - (scaled - a);
  return {hi, a - hi};
}

// a * b exactly, for |a|, |b| below 2^995 (Dekker).
Pair two_product(double a, double b) {
  const double product = a * b;
  const Pair x = split(a);
  const Pair y = split(b);
  const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {product, error};
}

// a * b to twice a double's precision (the products of the low parts left out).
Pair times(Pair a, Pair b) {
  const Pair p = two_product(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// ln 2 in two parts: the first with 32 significant bits, so that k times it is exact for
// |k| < 2^21; the second the rest, rounded.
constexpr double ln2_hi = 0x1.62e42feep-1;
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;

// 2/3 in two parts.
constexpr Pair two_thirds = {0x1.5555555555555p-1, 0x1.5555555555555p-55};

// ln x for a finite x > 0. x = m 2^k with sqrt(1/2) <= m < sqrt(2), and ln m = 2 atanh s with
// s = (m - 1) / (m + 1), |s| < 0.172: 2 s + 2 s^3 / 3 in two parts each, for an exponent of
// 256 multiplies their errors; the rest s^5 (2/5 + 2 s^2 / 7 + ...) to s^25 (what is left is
// below 2^-70) in one.
Pair log_pair(double x) {
  int k = 0;
  double m = std::frexp(x, &k); // 0.5 <= m < 1
  if (m < 0.70710678118654752) {
    m *= 2;
    --k;
  }
  const double a = m - 1; // exact: m is within a factor of two of 1
  const Pair b = two_sum(m, 1);
  const double s_hi = a / b.hi;
  // s's remainder: (a - s (b.hi + b.lo)) / b.hi.
  const Pair p = two_product(s_hi, b.hi);
  const Pair s = quick_two_sum(s_hi, (((a - p.hi) - p.lo) - s_hi * b.lo) / b.hi);
  const Pair s2 = times(s, s);
  const Pair s3 = times(s2, s);
  double series = 2.0 / 25;
  for (int n = 23; n >= 5; n -= 2) {
    series = 2.0 / n + s2.hi * series;
  }
  const double rest = s3.hi * s2.hi * series;
  const double kd = k;
  Pair sum = two_sum(kd * ln2_hi, 2 * s.hi);
  sum = quick_two_sum(sum.hi, sum.lo + (kd * ln2_lo + 2 * s.lo));
  const Pair cube = times(s3, two_thirds);
  const Pair with_cube = two_sum(sum.hi, cube.hi);
  return quick_two_sum(with_cube.hi, with_cube.lo + (sum.lo + cube.lo + rest));
}

// e^z for z = hi + lo, |hi| <= 746. z = n ln 2 + r with |r| <= 0.35 (r in two parts again);
// e^r = 1 + r + r^2 / 2 + r^3 / 6 (1 + r / 4 + r^2 / 20 + ...), the first three terms summed
// exactly, the rest to r^17 / 17! (what is left is below 2^-70); then times 2^n.
double exp_pair(Pair z) {
  const double n = std::nearbyint(z.hi / (ln2_hi + ln2_lo));
  const Pair t = two_sum(z.hi, -n * ln2_hi);
  const Pair r = quick_two_sum(t.hi, t.lo + (z.lo - n * ln2_lo));
  const Pair square = two_product(r.hi, r.hi);
  double tail = 0;
  for (int k = 17; k >= 4; --k) {
    tail = (tail + 1) * r.hi / k;
  }
  const double cube_part = r.hi * square.hi / 6 * (1 + tail);
  const Pair one = two_sum(1, r.hi);
  const Pair two = two_sum(one.hi, square.hi / 2);
  const double low = one.lo + two.lo + (square.lo / 2 + cube_part + r.lo * (1 + r.hi));
  const double sum = two.hi + low;
  return std::ldexp(sum, static_cast<int>(n));
}

bool is_integer(double y) {
  return std::isfinite(y) && std::nearbyint(y) == y;
}

bool is_odd_integer(double y) {
  // Beyond 2^53 every double is even.
  return is_integer(y) && std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2) != 0;
}

} // namespace

double portable_pow(double x, double y) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (y == 0 || x == 1) {
    return 1;
  }
  if (y == 1) {
    return x; // a linear curve, as common as any
  }
  if (std::isnan(x) || std::isnan(y)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (x < 0) {
    if (std::isinf(x)) {
      const double magnitude = y > 0 ? infinity : 0;
      return is_odd_integer(y) ? -magnitude : magnitude;
    }
    if (!is_integer(y)) {
      if (std::isinf(y)) {
        return x == -1 ? 1 : (std::fabs(x) < 1) == (y > 0) ? 0 : infinity;
      }
      return std::numeric_limits<double>::quiet_NaN();
    }
    const double magnitude = portable_pow(-x, y);
    return is_odd_integer(y) ? -magnitude : magnitude;
  }
  if (x == 0) {
    return y > 0 ? 0 : infinity; // -0 as +0: the curves clamp at zero
  }
  if (std::isinf(x)) {
    return y > 0 ? infinity : 0;
  }
  if (std::isinf(y)) {
    return (x < 1) == (y > 0) ? 0 : infinity;
  }
  const Pair l = log_pair(x);
  const double z = l.hi * y;
  // Beyond these e^z is no finite double, or none above zero.
  if (z > 710) {
    return infinity;
  }
  if (z < -746) {
    return 0;
  }
  const Pair product = two_product(l.hi, y);
  return exp_pair(quick_two_sum(product.hi, product.lo + l.lo * y));
}
