// The image velunor-check's loader makes of a file's bytes, for the tests that read records.
#pragma once

#include "decode/decode.h"
#include "profile_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// File offsets 4 up to the smaller of the file's length and its declared size.
inline ProfileImage image_of(const Bytes &file) {
  ProfileImage image;
  if (file.size() < 4) {
    return image;
  }
  const std::uint32_t declared = be32_value(file.data());
  const auto held = static_cast<std::uint32_t>(std::min<std::size_t>(declared, file.size()));
  image.size = held < 4 ? 0 : held;
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(std::max<std::size_t>(held, 1))));
  if (held > 4) {
    std::memcpy(image.bytes.get(), file.data() + 4, held - 4);
  }
  return image;
}
