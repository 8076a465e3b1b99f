// Signatures from their four characters, for the report's tag families and the tests' profiles.
#pragma once

#include <cstdint>

// The big-endian value of the four characters, most significant first, as a profile stores it.
constexpr std::uint32_t sig4(const char (&name)[5]) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}
