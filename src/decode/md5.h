// MD5 (RFC 1321), for the profile ID: the digest of a profile with three header fields zeroed.
#pragma once

#include "decode/profile_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using Md5Digest = std::array<std::uint8_t, 16>;

// A digest under way: the four state words, the bytes taken so far and the unfinished block.
struct Md5 {
  std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::uint64_t length = 0;
  std::array<std::uint8_t, 64> block{};
};

void md5_add(Md5 &md5, std::span<const std::uint8_t> bytes);
// Pads, appends the length and gives the digest; `md5` is used up.
Md5Digest md5_finish(Md5 &md5);
Md5Digest md5_of(std::span<const std::uint8_t> bytes);

// The profile ID as the format defines it: the MD5 of the whole profile, its declared size
// (image.size) first, with the flags (bytes 44-47), the rendering intent (64-67) and the ID
// itself (84-99) taken as zero.
Md5Digest profile_id_md5(const ProfileImage &image);
