// velunor-lookup's own number reading and writing against the C library's strtod and "%.6f":
// the same value and the same bytes, ties and every magnitude included.
#include "driver/lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// What the writer must give: zero below half the last decimal, else "%.6f".
std::string printf_fixed6(double value) {
  if (!(std::fabs(value) >= 5e-7)) {
    value = 0;
  }
  char text[fixed6_room];
  const int n = std::snprintf(text, sizeof text, "%.6f", value);
  return std::string(text, static_cast<std::size_t>(n));
}

std::string fixed6(double value) {
  char text[fixed6_room];
  return std::string(text, put_fixed6(text, value));
}

double from_bits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(LookupNumbers, WritesAsPrintf) {
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-7,
                                -5e-7,
                                4.9999999999e-7,
                                std::ldexp(1.0, -17),
                                std::nextafter(std::ldexp(1.0, -17), 0.0),
                                std::ldexp(1.0, 32),
                                std::nextafter(std::ldexp(1.0, 32), 0.0),
                                -std::ldexp(1.0, 32),
                                0.5,
                                1.0,
                                100.0,
                                9.9999995,
                                -9.9999995,
                                0.0000015,
                                1e300,
                                -1e-300,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Ties: k / 2^7 (0.0078125) and its kin have a 5 at the seventh decimal exactly.
  for (int k = -300; k <= 300; ++k) {
    for (int shift = 6; shift <= 12; ++shift) {
      values.push_back(std::ldexp(static_cast<double>(k), -shift));
      values.push_back(std::ldexp(static_cast<double>(k) * 15625 + 0.5, -6) / 15625);
    }
  }
  std::mt19937_64 random(20270102);
  for (int k = 0; k < 200000; ++k) {
    // Every exponent from 2^-30 to 2^40, any mantissa and sign.
    const std::uint64_t exponent = 1023 - 30 + random() % 71;
    values.push_back(from_bits((random() & 0x800FFFFFFFFFFFFF) | exponent << 52));
  }
  std::uniform_real_distribution<double> lab(-200, 200);
  for (int k = 0; k < 200000; ++k) {
    values.push_back(lab(random));
  }
  std::size_t wrong = 0;
  for (const double value : values) {
    if (fixed6(value) != printf_fixed6(value) && wrong++ < 10) {
      ADD_FAILURE() << std::hexfloat << value << ": " << fixed6(value) << " not "
                    << printf_fixed6(value);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(LookupNumbers, ReadsAsStrtod) {
  std::vector<std::string> words = {"0",
                                    "-0",
                                    "+1",
                                    "1.",
                                    ".5",
                                    "-.5",
                                    "0.123456",
                                    "1e5",
                                    "1E-3",
                                    "0x1p3",
                                    "255",
                                    "100.0000",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.1234567890123456789",
                                    "00000000000000000001",
                                    "9007199254740993"};
  std::mt19937_64 random(7);
  for (int k = 0; k < 100000; ++k) {
    std::string word = k % 3 == 0 ? "-" : "";
    const std::size_t digits = 1 + random() % 20, point = random() % (digits + 1);
    for (std::size_t d = 0; d < digits; ++d) {
      if (d == point) {
        word += '.';
      }
      word += static_cast<char>('0' + random() % 10);
    }
    words.push_back(word);
  }
  for (const std::string &word : words) {
    SCOPED_TRACE(word);
    double value = 0;
    ASSERT_TRUE(read_number(word, value));
    const double expected = std::strtod(word.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " not " << expected;
  }
  for (const char *word : {"", ".", "-", "+", "--1", "1..2", "1.2.3", "1-", "inf", "nan", "1e999",
                           "0x", "1,5", "1 2", "one"}) {
    SCOPED_TRACE(word);
    double value = 0;
    EXPECT_FALSE(read_number(word, value));
  }
}

} // namespace
