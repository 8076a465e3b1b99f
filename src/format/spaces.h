// The colour spaces the profile format names, one row a space with its channels, and the
// signatures of the connection spaces and classes that the rules and the transforms test.
#pragma once

#include "decode/signature.h"

#include <cstdint>
#include <iterator>

inline constexpr std::uint32_t xyz_space = sig4("XYZ ");
inline constexpr std::uint32_t lab_space = sig4("Lab ");
inline constexpr std::uint32_t link_class = sig4("link");

struct SpaceRow {
  std::uint32_t signature = 0;
  std::uint32_t channels = 0;
};

// The data colour spaces of the format's table, with their channels.
inline constexpr SpaceRow space_rows[] = {
    {xyz_space, 3},     {lab_space, 3},     {sig4("Luv "), 3},  {sig4("YCbr"), 3},
    {sig4("Yxy "), 3},  {sig4("RGB "), 3},  {sig4("GRAY"), 1},  {sig4("HSV "), 3},
    {sig4("HLS "), 3},  {sig4("CMYK"), 4},  {sig4("CMY "), 3},  {sig4("2CLR"), 2},
    {sig4("3CLR"), 3},  {sig4("4CLR"), 4},  {sig4("5CLR"), 5},  {sig4("6CLR"), 6},
    {sig4("7CLR"), 7},  {sig4("8CLR"), 8},  {sig4("9CLR"), 9},  {sig4("ACLR"), 10},
    {sig4("BCLR"), 11}, {sig4("CCLR"), 12}, {sig4("DCLR"), 13}, {sig4("ECLR"), 14},
    {sig4("FCLR"), 15}};

// The channels of a colour space of the table; 0 for any other signature.
constexpr std::uint32_t space_channels(std::uint32_t space) {
  for (const SpaceRow &row : space_rows) {
    // cppcheck-suppress useStlAlgorithm ; a loop is what a constant expression reads best
    if (row.signature == space) {
      return row.channels;
    }
  }
  return 0;
}
