// MD5 (RFC 1321), and the profile ID computed over the loaded image.
#include "decode/md5.h"

#include <algorithm>
#include <bit>

namespace {

// floor(|sin(i + 1)| * 2^32), the additive constant of step i.
constexpr std::array<std::uint32_t, 64> sine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The left rotations of each round's four steps.
constexpr std::array<int, 16> rotations = {7, 12, 17, 22, 5, 9,  14, 20,
                                           4, 11, 16, 23, 6, 10, 15, 21};

// Sixteen steps of one round: f is the round's function, word(k) picks step k's word.
template <std::size_t Round, typename F, typename W>
void md5_round(std::array<std::uint32_t, 4> &v, const std::array<std::uint32_t, 16> &words, F f,
               W word) {
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t i = Round * 16 + k;
    const std::uint32_t sum = v[0] + f(v[1], v[2], v[3]) + sine[i] + words[word(k)];
    v = {v[3], v[1] + std::rotl(sum, rotations[Round * 4 + k % 4]), v[1], v[2]};
  }
}

// One 64-byte block into the state: four rounds of sixteen steps.
void md5_block(std::array<std::uint32_t, 4> &state, const std::uint8_t *block) {
  std::array<std::uint32_t, 16> words{};
  for (std::size_t k = 0; k < 16; ++k) { // little-endian words
    const std::uint8_t *p = block + 4 * k;
    words[k] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
  }
  std::array<std::uint32_t, 4> v = state; // a, b, c, d
  md5_round<0>(
      v, words, [](auto b, auto c, auto d) { return (b & c) | (~b & d); },
      [](std::size_t k) { return k; });
  md5_round<1>(
      v, words, [](auto b, auto c, auto d) { return (d & b) | (~d & c); },
      [](std::size_t k) { return (5 * k + 1) % 16; });
  md5_round<2>(
      v, words, [](auto b, auto c, auto d) { return b ^ c ^ d; },
      [](std::size_t k) { return (3 * k + 5) % 16; });
  md5_round<3>(
      v, words, [](auto b, auto c, auto d) { return c ^ (b | ~d); },
      [](std::size_t k) { return 7 * k % 16; });
  for (std::size_t k = 0; k < 4; ++k) {
    state[k] += v[k];
  }
}

} // namespace

void md5_add(Md5 &md5, std::span<const std::uint8_t> bytes) {
  std::size_t used = md5.length % 64;
  md5.length += bytes.size();
  std::size_t k = 0;
  if (used != 0) { // fill the unfinished block first
    const std::size_t n = std::min(bytes.size(), 64 - used);
    std::copy_n(bytes.begin(), n, md5.block.begin() + static_cast<std::ptrdiff_t>(used));
    k = n;
    used += n;
    if (used < 64) {
      return;
    }
    md5_block(md5.state, md5.block.data());
  }
  for (; bytes.size() - k >= 64; k += 64) {
    md5_block(md5.state, bytes.data() + k);
  }
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(k), bytes.end(), md5.block.begin());
}

Md5Digest md5_finish(Md5 &md5) {
  const std::uint64_t bits = md5.length * 8;
  // A one bit, zeros up to 56 bytes into a block, then the length in bits, little-endian.
  std::array<std::uint8_t, 72> tail{0x80};
  const std::size_t used = md5.length % 64;
  const std::size_t pad = used < 56 ? 56 - used : 120 - used;
  for (std::size_t k = 0; k < 8; ++k) {
    tail[pad + k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  md5_add(md5, std::span<const std::uint8_t>(tail.data(), pad + 8));
  Md5Digest digest{};
  for (std::size_t k = 0; k < 16; ++k) {
    digest[k] = static_cast<std::uint8_t>(md5.state[k / 4] >> (8 * (k % 4)));
  }
  return digest;
}

Md5Digest md5_of(std::span<const std::uint8_t> bytes) {
  Md5 md5;
  md5_add(md5, bytes);
  return md5_finish(md5);
}

Md5Digest profile_id_md5(const ProfileImage &image) {
  Md5 md5;
  const std::uint32_t size = image.size;
  const std::array<std::uint8_t, 4> size_word = {
      static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
      static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  md5_add(md5, std::span<const std::uint8_t>(size_word.data(), std::min<std::size_t>(size, 4)));
  // The image's bytes from file offset 4, the three fields zero: (from, to, zero) by offset.
  struct Piece {
    std::uint32_t from, to;
    bool zero;
  };
  constexpr std::array<Piece, 6> pieces = {{{4, 44, false},
                                            {44, 48, true},
                                            {48, 64, false},
                                            {64, 68, true},
                                            {68, 84, false},
                                            {84, 100, true}}};
  constexpr std::array<std::uint8_t, 16> zeros{};
  std::uint32_t done = 4;
  for (const Piece &piece : pieces) {
    const std::uint32_t to = std::min(piece.to, size);
    if (to <= piece.from) {
      break;
    }
    // The one place outside decode.cpp that reads the image's bytes: the whole profile, once.
    md5_add(md5, piece.zero ? std::span<const std::uint8_t>(zeros.data(), to - piece.from)
                            : std::span<const std::uint8_t>(image.bytes.get() + (piece.from - 4),
                                                            to - piece.from));
    done = to;
  }
  if (size > done) {
    md5_add(md5, std::span<const std::uint8_t>(image.bytes.get() + (done - 4), size - done));
  }
  return md5_finish(md5);
}
