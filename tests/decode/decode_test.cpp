// The readers, the bounds test and the rendering of signatures and numbers.
#include "decode/decode.h"
#include "decode/output.h"

#include "../support/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An image of the given file bytes from offset 4 on, declared size 4 + bytes.
ProfileImage image_of(const std::vector<std::uint8_t> &bytes) {
  ProfileImage image;
  image.size = static_cast<std::uint32_t>(bytes.size() + 4);
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(image.size)));
  std::memcpy(image.bytes.get(), bytes.data(), bytes.size());
  return image;
}

TEST(Inside, AcceptsExactlyTheImageBytes) {
  const ProfileImage image = image_of(std::vector<std::uint8_t>(16)); // file offsets 4..19
  struct Case {
    std::uint64_t offset, width;
    bool inside;
  } cases[] = {
      {4, 1, true},
      {4, 16, true},
      {19, 1, true},
      {16, 4, true},
      {3, 1, false},
      {0, 4, false},
      {17, 4, false},
      {20, 1, false},
      {4, 17, false},
      {20, 0, true},
      {21, 0, false},
      {0xFFFFFFFCull, 8, false},
      {0xFFFFFFFFFFFFFFFFull, 2, false},
      {4, 0xFFFFFFFFFFFFFFFFull, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(inside(image, c.offset, c.width), c.inside) << c.offset << " + " << c.width;
  }
}

TEST(Inside, NothingIsInsideAnEmptyImage) {
  ProfileImage image;
  image.size = 4;
  EXPECT_FALSE(inside(image, 4, 1));
  image.size = 0;
  EXPECT_FALSE(inside(image, 4, 1));
  EXPECT_FALSE(inside(image, 0, 0));
}

TEST(Readers, DecodeBigEndianFields) {
  const ProfileImage image =
      image_of({0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(byte_at(image, 4), 0x01);
  EXPECT_EQ(be16_at(image, 4), 256);
  EXPECT_EQ(be32_at(image, 4), 0x01008000u);
  EXPECT_EQ(be32_at(image, 8), 0x00007FFFu);
  // The raw value is the value times 65536.
  EXPECT_EQ(fixed16_at(image, 10)->raw, 0x7FFFFFFF); // 7F FF FF FF: just under 32768
  EXPECT_EQ(fixed16_at(image, 14)->raw, -0x10000);   // FF FF 00 00: -1
  EXPECT_EQ(fixed16_at(image, 20)->raw, INT32_MIN);  // 80 00 00 00: -32768
  EXPECT_EQ(fixed16_at(image, 18)->raw, 0x8000);     // 00 00 80 00: 0.5
  EXPECT_EQ(fixed16_at(image, 22)->raw, 0);
}

TEST(Readers, GiveNothingOutsideTheImage) {
  const ProfileImage image = image_of({1, 2, 3, 4}); // file offsets 4..7
  EXPECT_EQ(byte_at(image, 3), std::nullopt);
  EXPECT_EQ(byte_at(image, 8), std::nullopt);
  EXPECT_EQ(be16_at(image, 7), std::nullopt);
  EXPECT_EQ(be32_at(image, 5), std::nullopt);
  EXPECT_EQ(be32_at(image, 0x100000004ull), std::nullopt);
  EXPECT_FALSE(fixed16_at(image, 6));
  EXPECT_FALSE(be32_triple_at(image, 0));
  EXPECT_FALSE(be32_triple_at(image, 4)); // only 4 of its 12 bytes are there
  EXPECT_EQ(be32_at(image, 4), 0x01020304u);
}

TEST(Readers, TextStopsAtNulOrImageEnd) {
  const ProfileImage image = image_of({'a', '%', 'n', 0, 'b', 'c'}); // file offsets 4..9
  EXPECT_EQ(text_at(image, 4), "a%n");
  EXPECT_EQ(text_at(image, 7), "");
  EXPECT_EQ(text_at(image, 8), "bc");
  EXPECT_EQ(text_at(image, 9), "c");
  EXPECT_EQ(text_at(image, 10), std::nullopt);
  EXPECT_EQ(text_at(image, 3), std::nullopt);
}

TEST(Rendering, Signatures) {
  struct Case {
    std::uint32_t sig;
    const char *text;
  } cases[] = {
      {0x6170706C, "appl\n"}, {0, "    \n"},          {0x7F41E97E, " A ~\n"},
      {0x25642573, "%d%s\n"}, {0x1F208081, "    \n"}, {0x2121FF21, "!! !\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rendered([&](char *to) { return put_signature(to, c.sig); }), c.text);
  }
  EXPECT_EQ(rendered([](char *to) { return put_signature(to, Field<std::uint32_t>{}); }),
            "(outside the profile)\n");
}

TEST(Rendering, Integers) {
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
  for (auto put : {put_decimal, put_decimal2, put_hex}) {
    EXPECT_EQ(rendered([&](char *to) { return put(to, std::nullopt); }), "(outside the profile)");
  }
}

// The raw byte, but on a terminal a control byte is '?'.
TEST(Rendering, Character) {
  struct Case {
    std::uint8_t byte;
    char on_terminal;
  } cases[] = {{0x00, '?'}, {0x31, '1'}, {0x25, '%'},    {0x0A, '?'},
               {0x1B, '?'}, {0x7F, '?'}, {0x80, '\x80'}, {0xFF, '\xFF'}};
  for (const Case &c : cases) {
    const auto with = [&](bool terminal) {
      return rendered([&](char *to) { return put_char(to, c.byte, terminal); });
    };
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
    const Fixed16 x{static_cast<std::int32_t>(c.raw)};
    EXPECT_EQ(rendered([&](char *to) { return put_number_e(to, x); }), c.text) << c.raw;
  }
  EXPECT_EQ(rendered([](char *to) { return put_number_e(to, Field<Fixed16>{}); }),
            "(outside the profile)");
}

} // namespace
