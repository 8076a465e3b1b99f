// A profile's bytes as the loader holds them, with its record: what the transform tests run on.
#pragma once

#include "decode/decode.h"
#include "profile_builder.h"
#include "record/record.h"

#include <cstdlib>
#include <cstring>

struct Loaded {
  ProfileImage image;
  ProfileRecord record;
  Extent extent;
};

// The image the loader makes of a whole file, and its record.
inline Loaded load(const Bytes &file) {
  Loaded loaded;
  loaded.image.size = static_cast<std::uint32_t>(file.size());
  loaded.image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(file.size())));
  std::memcpy(loaded.image.bytes.get(), file.data() + 4, file.size() - 4);
  loaded.record = read_record(loaded.image, be32_value(file.data()), file.size(), {});
  loaded.extent = Extent{&loaded.image, loaded.record.declared_size, loaded.image.size};
  return loaded;
}
