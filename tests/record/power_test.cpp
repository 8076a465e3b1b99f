// portable_pow against the C library's pow: within one unit in the last place for the
// curves' inputs and exponents and for any other finite ones, and the same special cases.
#include "record/power.h"

#include "record/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// How many doubles lie between a and b (finite, of one sign, or zero).
std::uint64_t ulps_apart(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

// The largest distance over `count` draws of (x, y), each result finite and above zero.
template <typename Draw> std::uint64_t worst(int count, Draw draw) {
  std::uint64_t most = 0;
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = draw(i);
    const double expected = std::pow(x, y);
    const double got = portable_pow(x, y);
    if (!std::isfinite(expected) || expected == 0) {
      EXPECT_EQ(got, expected) << x << " ^ " << y;
      continue;
    }
    const std::uint64_t apart = ulps_apart(got, expected);
    EXPECT_LE(apart, 1u) << std::hexfloat << x << " ^ " << y << ": " << got << " for " << expected;
    most = std::max(most, apart);
  }
  return most;
}

TEST(PortablePow, WithinOneUlpOnTheCurvesPoints) {
  // A curv's gamma (u8Fixed8Number) and a para's (s15Fixed16Number, the likely ones), at the
  // sampled x, and at a x + b of para's function types.
  std::mt19937_64 random(11);
  const auto sampled_x = [&] {
    return static_cast<double>(random() % record_curve_points) / (record_curve_points - 1);
  };
  worst(200000, [&](int i) {
    const double x = sampled_x();
    const double y = i % 2 ? static_cast<double>(random() % 65536) / 256
                           : static_cast<double>(random() % (8 << 16)) / 65536;
    return std::pair{x, y};
  });
  worst(200000, [&](int) {
    const double a = static_cast<double>(random() % (2 << 16)) / 65536;
    const double b = static_cast<double>(random() % 65536) / 65536;
    const double g = static_cast<double>(random() % (4 << 16)) / 65536;
    return std::pair{a * sampled_x() + b, g};
  });
}

TEST(PortablePow, WithinOneUlpElsewhere) {
  std::mt19937_64 random(13);
  // Any positive x, by its bits, to exponents of either sign.
  worst(300000, [&](int i) {
    std::uint64_t bits = random() >> 1; // positive
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x) || x == 0) {
      x = 0.5;
    }
    const double y = std::uniform_real_distribution<double>(-1, 1)(random) *
                     (i % 3 == 0   ? 1
                      : i % 3 == 1 ? 10
                                   : 1000) /
                     (std::fabs(std::log2(x)) + 1);
    return std::pair{x, y};
  });
  // Near 1, where x^y is near 1 too; and results near the ends of the doubles.
  worst(200000, [&](int i) {
    const double x = 1 + std::uniform_real_distribution<double>(-1e-3, 1e-3)(random);
    const double y = std::uniform_real_distribution<double>(-1e5, 1e5)(random) / (i % 100 + 1);
    return std::pair{x, y};
  });
  worst(100000, [&](int i) {
    const double x = std::uniform_real_distribution<double>(0.5, 2)(random);
    const double target = i % 2 ? 1023.5 : -1073.5; // ln of the result, in units of ln 2
    const double y =
        target / std::log2(x) * std::uniform_real_distribution<double>(0.99, 1.01)(random);
    return std::pair{x, y};
  });
}

TEST(PortablePow, SpecialCasesAsThePowOfC) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][2] = {
      {0, 2},    {0, 0.5},    {0, 0},     {0, -1},    {1, nan},      {1, inf},    {nan, 0},
      {2, nan},  {nan, 1},    {2, inf},   {0.5, inf}, {2, -inf},     {0.5, -inf}, {inf, 2},
      {inf, -2}, {-inf, 3},   {-inf, 2},  {-inf, -3}, {-2, 3},       {-2, 2},     {-2, 0.5},
      {-2, -3},  {-0.5, inf}, {-2, inf},  {-1, inf},  {-8, 1.0 / 3}, {1e300, 2},  {1e-300, 2},
      {2, 1024}, {2, -1075},  {2, -1074},
  };
  for (const auto &c : cases) {
    const double expected = std::pow(c[0], c[1]);
    const double got = portable_pow(c[0], c[1]);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << c[0] << " ^ " << c[1];
    } else {
      EXPECT_EQ(got, expected) << c[0] << " ^ " << c[1];
    }
  }
}

} // namespace
