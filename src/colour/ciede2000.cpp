// CIEDE2000 colour difference (kL = kC = kH = 1) between two CIELAB colours, with the same
// bits on every platform: its trigonometry from +, -, *, / and sqrt alone.
#include "colour/colour.h"

#include "record/power.h"

#include <cmath>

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

SinCos portable_sincos(double x) {
  const double turns = std::nearbyint(x / (2 * pi));
  const double r = (x - turns * 2 * pi) / 8;
  const double r2 = r * r;
  double s = 0;
  double c = 0;
  for (int n = 17; n >= 1; n -= 2) {
    s = 1 - r2 * s / ((n + 1) * (n + 2));
    c = 1 - r2 * c / ((n + 1) * n);
  }
  s *= r;
  for (int k = 0; k < 3; ++k) {
    const double s2 = 2 * s * c;
    c = c * c - s * s;
    s = s2;
  }
  return {s, c};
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
  constexpr double e = 2.718281828459045;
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
  const double t = 1 - 0.17 * portable_sincos(radians(h_mean - 30)).c +
                   0.24 * portable_sincos(radians(2 * h_mean)).c +
                   0.32 * portable_sincos(radians(3 * h_mean + 6)).c -
                   0.20 * portable_sincos(radians(4 * h_mean - 63)).c;
  const double u = (h_mean - 275) / 25;
  const double d_theta = 30 * portable_pow(e, -(u * u));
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
