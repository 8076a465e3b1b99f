// CIEDE2000 colour difference (kL = kC = kH = 1) between two CIELAB colours, with the same
// bits on every platform: its trigonometry from +, -, *, / and sqrt alone.
#include "colour/colour.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

constexpr double pi = 3.14159265358979323846;

// atan(x) for |x| <= 1: halved twice (atan x = 2 atan(x / (1 + sqrt(1 + x^2)))) to |x| below
// tan(pi / 16), where the series to x^25 is within 1e-18.
double small_atan(double x) {
  for (int k = 0; k < 2; ++k) {
    x = x / (1 + std::sqrt(1 + x * x));
  }
  const double x2 = x * x;
  double sum = 0;
  for (int n = 25; n >= 1; n -= 2) {
    sum = 1.0 / n - x2 * sum;
  }
  return 4 * x * sum;
}

// atan2 in radians, -pi .. pi; 0 for (0, 0).
double portable_atan2(double y, double x) {
  if (x == 0 && y == 0) {
    return 0;
  }
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double angle = ay <= ax ? small_atan(ay / ax) : pi / 2 - small_atan(ax / ay);
  if (x < 0) {
    angle = pi - angle;
  }
  return y < 0 ? -angle : angle;
}

// sin and cos of x (radians, |x| a few turns at most): of x / 8 by their series, then three
// doublings.
struct SinCos {
  double s = 0, c = 1;
};

// The series' factors 1 / ((n + 1) (n + 2)) and 1 / ((n + 1) n) for n = 17, 15, .., 1, worked
// out when compiling: multiplications where divisions were most of the time.
struct SeriesFactors {
  std::array<double, 9> sine{}, cosine{};
};
constexpr SeriesFactors series_factors() {
  SeriesFactors f;
  for (int k = 0, n = 17; n >= 1; ++k, n -= 2) {
    f.sine[k] = 1.0 / ((n + 1) * (n + 2));
    f.cosine[k] = 1.0 / ((n + 1) * n);
  }
  return f;
}
constexpr SeriesFactors factors = series_factors();

SinCos portable_sincos(double x) {
  const double turns = std::nearbyint(x / (2 * pi));
  const double r = (x - turns * 2 * pi) / 8;
  const double r2 = r * r;
  double s = 0;
  double c = 0;
  for (std::size_t k = 0; k < factors.sine.size(); ++k) {
    s = 1 - r2 * s * factors.sine[k];
    c = 1 - r2 * c * factors.cosine[k];
  }
  s *= r;
  for (int k = 0; k < 3; ++k) {
    const double s2 = 2 * s * c;
    c = c * c - s * s;
    s = s2;
  }
  return {s, c};
}

// e^-x for x >= 0 (NaN as it is), to a few units of the last place, which the hue rotation's
// weight needs: x = k ln 2 + r with r in [0, ln 2), e^-r by its series to r^17 / 17!, each
// factor 1 / n worked out when compiling.
constexpr std::array<double, 17> inverse_counts = {
    1.0,      1.0 / 2,  1.0 / 3,  1.0 / 4,  1.0 / 5,  1.0 / 6,  1.0 / 7,  1.0 / 8, 1.0 / 9,
    1.0 / 10, 1.0 / 11, 1.0 / 12, 1.0 / 13, 1.0 / 14, 1.0 / 15, 1.0 / 16, 1.0 / 17};

double exp_of_minus(double x) {
  if (!(x < 700)) {
    return std::isnan(x) ? x : 0;
  }
  constexpr double ln2 = 0.6931471805599453;
  const int k = static_cast<int>(x / ln2);
  const double r = x - k * ln2;
  double series = 1;
  for (std::size_t n = inverse_counts.size(); n > 0; --n) {
    series = 1 - r * series * inverse_counts[n - 1];
  }
  return std::ldexp(series, -k);
}

double degrees(double radians) {
  const double d = radians * 180 / pi;
  return d < 0 ? d + 360 : d;
}

double radians(double degrees) {
  return degrees * pi / 180;
}

double seventh(double x) {
  const double x2 = x * x;
  return x2 * x2 * x2 * x;
}

} // namespace

// The formula as Sharma, Wu and Dalal (2005) write it, hue angles in degrees.
double ciede2000(const std::array<double, 3> &p, const std::array<double, 3> &q) {
  const double twenty_five7 = seventh(25.0);
  const double c1 = std::sqrt(p[1] * p[1] + p[2] * p[2]);
  const double c2 = std::sqrt(q[1] * q[1] + q[2] * q[2]);
  const double c7 = seventh((c1 + c2) / 2);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + twenty_five7)));
  const double a1 = (1 + g) * p[1];
  const double a2 = (1 + g) * q[1];
  const double cp1 = std::sqrt(a1 * a1 + p[2] * p[2]);
  const double cp2 = std::sqrt(a2 * a2 + q[2] * q[2]);
  const double h1 = cp1 == 0 ? 0 : degrees(portable_atan2(p[2], a1));
  const double h2 = cp2 == 0 ? 0 : degrees(portable_atan2(q[2], a2));
  const double dl = q[0] - p[0];
  const double dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) {
      dh -= 360;
    } else if (dh < -180) {
      dh += 360;
    }
  }
  const double big_dh = 2 * std::sqrt(cp1 * cp2) * portable_sincos(radians(dh / 2)).s;
  const double l_mean = (p[0] + q[0]) / 2;
  const double cp_mean = (cp1 + cp2) / 2;
  double h_mean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      h_mean = (h1 + h2) / 2;
    } else {
      h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  // cos(h - 30), cos 2h, cos(3h + 6) and cos(4h - 63) from the sine and cosine of h alone.
  const SinCos h = portable_sincos(radians(h_mean));
  const double cos2 = h.c * h.c - h.s * h.s;
  const double sin2 = 2 * h.s * h.c;
  const double cos3 = h.c * cos2 - h.s * sin2;
  const double sin3 = h.s * cos2 + h.c * sin2;
  const double cos4 = cos2 * cos2 - sin2 * sin2;
  const double sin4 = 2 * sin2 * cos2;
  constexpr double cos30 = 0.8660254037844386, sin30 = 0.5;
  constexpr double cos6 = 0.9945218953682733, sin6 = 0.10452846326765347;
  constexpr double cos63 = 0.4539904997395468, sin63 = 0.8910065241883679;
  const double t = 1 - 0.17 * (h.c * cos30 + h.s * sin30) + 0.24 * cos2 +
                   0.32 * (cos3 * cos6 - sin3 * sin6) - 0.20 * (cos4 * cos63 + sin4 * sin63);
  const double u = (h_mean - 275) / 25;
  const double d_theta = 30 * exp_of_minus(u * u);
  const double cp7 = seventh(cp_mean);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + twenty_five7));
  const double l50 = (l_mean - 50) * (l_mean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  const double rt = -portable_sincos(radians(2 * d_theta)).s * rc;
  const double x = dl / sl;
  const double y = dc / sc;
  const double z = big_dh / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}
