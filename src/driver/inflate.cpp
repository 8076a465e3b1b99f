// Inflating through zlib where the build has it (VELUNOR_HAVE_ZLIB), else nothing: the page's
// worker inflates with the browser's DecompressionStream instead.
#include "driver/inflate.h"

#include <algorithm>

#ifdef VELUNOR_HAVE_ZLIB
#include <zlib.h>
#endif

bool can_inflate() {
#ifdef VELUNOR_HAVE_ZLIB
  return true;
#else
  return false;
#endif
}

#ifdef VELUNOR_HAVE_ZLIB
namespace {

// The first room for the output; it doubles as the stream fills it, up to `most`.
constexpr std::uint64_t first_room = std::uint64_t{1} << 16;

} // namespace

Inflation inflate_stream(const ImageBytes &in, std::uint64_t most) {
  Inflation out;
  out.end = InflateEnd::Broken;
  z_stream z{};
  if (in.size > UINT32_MAX || inflateInit(&z) != Z_OK) {
    return out;
  }
  // zlib reads but never writes its input.
  z.next_in = const_cast<Bytef *>(in.data);
  z.avail_in = static_cast<uInt>(in.size);
  std::uint64_t room = std::min(most, first_room);
  out.bytes.resize(room);
  std::uint64_t used = 0;
  for (;;) {
    if (used == room) {
      if (room == most) {
        out.end = InflateEnd::Full;
        break;
      }
      room = std::min(most, room * 2);
      out.bytes.resize(room);
    }
    const std::uint64_t free = std::min<std::uint64_t>(room - used, UINT32_MAX);
    z.next_out = out.bytes.data() + used;
    z.avail_out = static_cast<uInt>(free);
    const int status = inflate(&z, Z_NO_FLUSH);
    used += free - z.avail_out;
    if (status == Z_STREAM_END) {
      out.end = InflateEnd::Ended;
      break;
    }
    // No progress with room left is a stream that ends too soon.
    if (status != Z_OK || (z.avail_out != 0 && z.avail_in == 0)) {
      break;
    }
  }
  inflateEnd(&z);
  out.bytes.resize(used);
  return out;
}
#else
Inflation inflate_stream(const ImageBytes &, std::uint64_t) {
  return {};
}
#endif

void inflate_requests(const ImageBytes &file, ImageScan &scan) {
  while (scan.inflate) {
    const InflateRequest asked = *scan.inflate;
    Inflation result = inflate_stream(part_at(file, asked.offset, asked.size), asked.most);
    take_inflated(scan, std::move(result.bytes), result.end);
  }
}
