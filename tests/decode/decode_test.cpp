// The readers and the bounds test.
#include "decode/decode.h"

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
  // Buffer index 0 holds file offset 4, so a reader has to subtract 4 from its offset. The last 4
  // bytes allocated stay unset, and no offset below the declared size maps to them.
  std::memcpy(image.bytes.get(), bytes.data(), bytes.size());
  return image;
}

TEST(Inside, AcceptsExactlyTheImageBytes) {
  const ProfileImage image = image_of(std::vector<std::uint8_t>(16)); // file offsets 4..19
  // With a size of 20 the valid range is 4 up to but not including 20; a zero width may also sit
  // at 20 itself. The last three cases catch a sum that wraps: 0xFFFFFFFC + 8 is 4 in 32 bits, and
  // 4 + 0xFFFFFFFFFFFFFFFF is 3 in 64 bits.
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
  // A size below 4 matters because an unsigned size - 4 would wrap to a huge length.
  image.size = 0;
  EXPECT_FALSE(inside(image, 4, 1));
  EXPECT_FALSE(inside(image, 0, 0));
}

TEST(Readers, DecodeBigEndianFields) {
  const ProfileImage image =
      image_of({0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(byte_at(image, 4), 0x01);
  // Bytes 01 00 give 256; the opposite byte order would give 1.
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
  // Cut to 32 bits this offset would be 4, which is readable, so it must stay 64 bits wide until
  // checked.
  EXPECT_EQ(be32_at(image, 0x100000004ull), std::nullopt);
  EXPECT_FALSE(fixed16_at(image, 6));
  EXPECT_FALSE(be32_triple_at(image, 0));
  EXPECT_FALSE(be32_triple_at(image, 4)); // only 4 of its 12 bytes are there
  EXPECT_EQ(be32_at(image, 4), 0x01020304u);
}

TEST(Readers, TextStopsAtNulOrImageEnd) {
  const ProfileImage image = image_of({'a', '%', 'n', 0, 'b', 'c'}); // file offsets 4..9
  EXPECT_EQ(text_at(image, 4), "a%n");
  // A NUL at the start is an empty text, distinct from the nullopt given at offset 10, where no
  // byte is left.
  EXPECT_EQ(text_at(image, 7), "");
  EXPECT_EQ(text_at(image, 8), "bc");
  EXPECT_EQ(text_at(image, 9), "c");
  EXPECT_EQ(text_at(image, 10), std::nullopt);
  EXPECT_EQ(text_at(image, 3), std::nullopt);
}

// A bulk read is the image's bytes where every one lies inside the extent, from offset 4 on.
TEST(Readers, BytesInBulkOnlyWhollyInside) {
  const ProfileImage image = image_of({1, 2, 3, 4, 5, 6}); // file offsets 4..9
  const Extent whole{&image, image.size, image.size};
  const Extent part = part_of(whole, 4, 4); // offsets 4..7
  const auto bytes = bytes_at(whole, 5, 4);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
            (std::vector<std::uint8_t>{2, 3, 4, 5}));
  EXPECT_TRUE(bytes_at(whole, 4, 6));
  EXPECT_FALSE(bytes_at(whole, 4, 7));
  EXPECT_FALSE(bytes_at(whole, 3, 2)); // the size word is not in the image
  EXPECT_FALSE(bytes_at(part, 6, 3));
  EXPECT_FALSE(bytes_at(whole, 0xFFFFFFFFFFFFFFFFull, 2));
  EXPECT_FALSE(bytes_at(whole, 5, 0xFFFFFFFFFFFFFFFFull));
}

} // namespace
