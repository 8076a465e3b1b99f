// The renderer's line writers: signatures, integers, characters, numbers and XYZ lines.
#include "render/output.h"

#include "../support/capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each writer through rendered, which supplies the char pointer to write to, and compares the
// text produced with a literal. Most tests walk a table of raw values chosen at the edges of a
// format, then pass an empty Field or std::nullopt, which must give "(outside the profile)" in
// place of the value. The tests share no state, so they can run in any order.
TEST(Rendering, Signatures) {
  struct Case {
    std::uint32_t sig;
    const char *text;
  } cases[] = {
      {0x6170706C, "appl"}, {0, "    "},          {0x7F41E97E, " A ~"},
      {0x25642573, "%d%s"}, {0x1F208081, "    "}, {0x2121FF21, "!! !"},
  };
  for (const Case &c : cases) {
    // The four bytes come out from the highest down, with a space for each one that is not
    // printable ASCII: 0x7F41E97E splits into 7F, 41, E9, 7E and gives " A ~". The "%d%s" case
    // fails if the signature is ever used as a format string.
    EXPECT_EQ(rendered([&](char *to) { return put_signature(to, c.sig); }), c.text);
    EXPECT_EQ(rendered([&](char *to) { return put_signature_line(to, "Tag: ", c.sig); }),
              "Tag: " + std::string(c.text) + "\n");
  }
  EXPECT_EQ(rendered([](char *to) { return put_signature(to, Field<std::uint32_t>{}); }),
            "(outside the profile)");
  EXPECT_EQ(rendered([](char *to) { return put_signature_line(to, "Tag: ", std::nullopt); }),
            "Tag: (outside the profile)\n");
}

TEST(Rendering, Integers) {
  // One 32-bit pattern is read three ways: decimal as signed, decimal2 as unsigned with at least
  // two digits, hex in capitals without leading zeros. 0xFFFFFF9D is thus -99, 4294967197 (2^32 -
  // 99) and FFFFFF9D. 0x80000000 matters because its magnitude, 2147483648, does not fit a signed
  // 32-bit integer.
  struct Case {
    std::uint32_t value;
    const char *decimal, *decimal2, *hex;
  } cases[] = {
      {0, "0", "00", "0"},
      {7, "7", "07", "7"},
      {9, "9", "09", "9"},
      {10, "10", "10", "A"},
      {99, "99", "99", "63"},
      {100, "100", "100", "64"},
      {255, "255", "255", "FF"},
      {999, "999", "999", "3E7"},
      {1000, "1000", "1000", "3E8"},
      {9999, "9999", "9999", "270F"},
      {10000, "10000", "10000", "2710"},
      {1000005, "1000005", "1000005", "F4245"},
      {65535, "65535", "65535", "FFFF"},
      {0x00000A1B, "2587", "2587", "A1B"},
      {0x7FFFFFFF, "2147483647", "2147483647", "7FFFFFFF"},
      {0x80000000, "-2147483648", "2147483648", "80000000"},
      {0xFFFFFF9D, "-99", "4294967197", "FFFFFF9D"},
      {0xFFFFFF9C, "-100", "4294967196", "FFFFFF9C"},
      {0xFFFFFFFF, "-1", "4294967295", "FFFFFFFF"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rendered([&](char *to) { return put_decimal(to, c.value); }), c.decimal);
    EXPECT_EQ(rendered([&](char *to) { return put_decimal2(to, c.value); }), c.decimal2);
    EXPECT_EQ(rendered([&](char *to) { return put_hex(to, c.value); }), c.hex);
  }
  // The braced list compiles only while the three writers have the same function type.
  for (auto put : {put_decimal, put_decimal2, put_hex}) {
    EXPECT_EQ(rendered([&](char *to) { return put(to, std::nullopt); }), "(outside the profile)");
  }
}

// The raw byte, but on a terminal a control byte is '?'.
TEST(Rendering, Character) {
  struct Case {
    std::uint8_t byte;
    // 0x7F counts as a control byte here, while 0x80 and 0xFF pass unchanged even on a terminal.
    char on_terminal;
  } cases[] = {{0x00, '?'}, {0x31, '1'}, {0x25, '%'},    {0x0A, '?'},
               {0x1B, '?'}, {0x7F, '?'}, {0x80, '\x80'}, {0xFF, '\xFF'}};
  for (const Case &c : cases) {
    const auto with = [&](bool terminal) {
      return rendered([&](char *to) { return put_char(to, c.byte, terminal); });
    };
    // Built from a count and a character because a C string would end at the 0x00 case and compare
    // as empty.
    EXPECT_EQ(with(false), std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(with(true), std::string(1, c.on_terminal));
  }
  EXPECT_EQ(rendered([](char *to) { return put_char(to, std::nullopt, true); }),
            "(outside the profile)");
}

// Raw s15Fixed16Number values and their text; the halfway cases round away from zero.
TEST(Rendering, NumberE) {
  struct Case {
    std::uint32_t raw;
    // The value is raw / 65536, with six decimals and an exponent of at least three digits.
    // 0x04001000 is 1024.0625, or 1.0240625e+003, which lies exactly between two results and goes
    // up to 1.024063. For 0x270FFFFF the mantissa 9.99999998 rounds to 10, so it must become
    // 1.000000 with the exponent raised to 4.
    const char *text;
  } cases[] = {
      {0x00000000, "0.000000e+000"},
      {0x00010000, "1.000000e+000"},
      {0x00008000, "5.000000e-001"},
      {0xFFFF0000, "-1.000000e+000"},
      {0x0000F6D6, "9.642029e-001"},  // D50 X
      {0x0000D32D, "8.249054e-001"},  // D50 Z
      {0x04001000, "1.024063e+003"},  // 1024.0625: a tie
      {0xFBFFF000, "-1.024063e+003"}, // its negative
      {0x00000001, "1.525879e-005"},  // the smallest step
      {0xFFFFFFFF, "-1.525879e-005"},
      {0x08001000, "2.048063e+003"}, // 2048.0625: a tie that
                                     // half-even would round down
      {0x7FFFFFFF, "3.276800e+004"}, // the largest value
      {0x270FFFFF, "1.000000e+004"}, // 9999.99998 carries into the exponent
      {0x03E7FFFF, "1.000000e+003"}, // 999.99998 likewise
      {0x0063FFFF, "9.999998e+001"}, // 99.99998 does not
      {0x80000000, "-3.276800e+004"},
      {0x000A0000, "1.000000e+001"},
      {0x0009FFFF, "9.999985e+000"},
      {0x00001999, "9.999084e-002"},
      {0x0000199A, "1.000061e-001"},
      {0x0001FFFF, "1.999985e+000"},
      {0x00000010, "2.441406e-004"},
      {0x00000A7C, "4.095459e-002"},
      {0x00000347, "1.280212e-002"},
  };
  for (const Case &c : cases) {
    // The cast keeps the bit pattern, so 0xFFFF0000 turns into -65536, which stands for -1.0.
    const Fixed16 x{static_cast<std::int32_t>(c.raw)};
    EXPECT_EQ(rendered([&](char *to) { return put_number_e(to, x); }), c.text) << c.raw;
  }
  EXPECT_EQ(rendered([](char *to) { return put_number_e(to, Field<Fixed16>{}); }),
            "(outside the profile)");
}

// The three values of an XYZNumber in their line; each one outside is said so alone.
TEST(Rendering, XyzLine) {
  const Field<Fixed16> x = Fixed16{0x0000F6D6}, y = Fixed16{0x00010000}, z = Fixed16{0x0000D32D};
  EXPECT_EQ(rendered([&](char *to) { return put_xyz_line(to, x, y, z); }),
            "X = 9.642029e-001, Y = 1.000000e+000, Z = 8.249054e-001\n");
  EXPECT_EQ(rendered([&](char *to) { return put_xyz_line(to, x, y, std::nullopt); }),
            "X = 9.642029e-001, Y = 1.000000e+000, Z = (outside the profile)\n");
  EXPECT_EQ(rendered([&](char *to) { return put_xyz_line(to, std::nullopt, y, z); }),
            "X = (outside the profile), Y = 1.000000e+000, Z = 8.249054e-001\n");
  // Raw -65536 is -1.0; the sign must appear in all three positions.
  const Field<Fixed16> negative = Fixed16{-0x10000};
  EXPECT_EQ(rendered([&](char *to) { return put_xyz_line(to, negative, negative, negative); }),
            "X = -1.000000e+000, Y = -1.000000e+000, Z = -1.000000e+000\n");
}

} // namespace
