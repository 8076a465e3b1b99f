// Builds small JPEG, PNG, TIFF (and BigTIFF) and WebP images in memory, field by field, around
// the profiles profile_builder.h makes, for the tests of the image containers.
#pragma once

#include "profile_builder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace image_builder {

inline Bytes bytes_of(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) {
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

inline Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

inline Bytes le16(std::uint64_t v) {
  return bytes_of({static_cast<int>(v & 255), static_cast<int>(v >> 8 & 255)});
}
inline Bytes le32(std::uint64_t v) {
  return le16(v & 0xffff) + le16(v >> 16 & 0xffff);
}
inline Bytes be32_of(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v));
}
inline Bytes cut(const Bytes &b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(std::min(to, b.size())));
}

// A stand-in profile: its size first, 'acsp' where a profile has it, then a pattern.
inline Bytes fake_profile(std::size_t size = 200, std::uint64_t declared = UINT64_MAX) {
  Bytes p(size);
  for (std::size_t i = 0; i < size; ++i) {
    p[i] = static_cast<std::uint8_t>((i * 7 + 3) & 255);
  }
  if (size >= 4) {
    const Bytes d = be32_of(declared == UINT64_MAX ? size : declared);
    std::copy(d.begin(), d.end(), p.begin());
  }
  if (size >= 40) {
    const Bytes magic = text("acsp");
    std::copy(magic.begin(), magic.end(), p.begin() + 36);
  }
  return p;
}

// ---- JPEG: SOI, the segments, a token scan, EOI ----

struct Segment {
  int marker = 0;
  Bytes payload;
};

inline Bytes jpeg(const std::vector<Segment> &segments) {
  Bytes out = bytes_of({0xff, 0xd8});
  for (const Segment &s : segments) {
    append(out, bytes_of({0xff, s.marker}) +
                    be16(static_cast<std::uint16_t>(s.payload.size() + 2)) + s.payload);
  }
  append(out, bytes_of({0xff, 0xda, 0x00, 0x02, 0x12, 0x34, 0xff, 0xd9}));
  return out;
}

inline const Segment app0{0xe0, text(std::string_view("JFIF\0", 5)) +
                                    bytes_of({1, 2, 0, 0, 1, 0, 1, 0, 0})};

// A baseline frame header of one pixel with `components` components.
inline Segment sof(int components) {
  Bytes payload = bytes_of({8, 0, 1, 0, 1, components});
  for (int c = 0; c < components; ++c) {
    append(payload, bytes_of({c + 1, 0x11, 0}));
  }
  return {0xc0, payload};
}

inline Segment icc_segment(int seq, int count, const Bytes &data) {
  return {0xe2, text(std::string_view("ICC_PROFILE\0", 12)) + bytes_of({seq, count}) + data};
}

// The profile cut into `count` APP2 segments, numbered 1..count, listed in `order` (1-based;
// all in sequence when empty).
inline std::vector<Segment> icc_segments(const Bytes &profile, int count,
                                         std::vector<int> order = {}) {
  if (order.empty()) {
    for (int i = 1; i <= count; ++i) {
      order.push_back(i);
    }
  }
  const std::size_t piece = (profile.size() + count - 1) / static_cast<std::size_t>(count);
  std::vector<Segment> out;
  for (const int seq : order) {
    const std::size_t from = std::min(profile.size(), (seq - 1) * piece);
    out.push_back(icc_segment(seq, count, cut(profile, from, from + piece)));
  }
  return out;
}

// ---- PNG: the signature, chunks with their CRCs, IEND ----

inline std::uint32_t crc32_of(const Bytes &bytes) {
  std::uint32_t crc = 0xffffffff;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xedb88320 : crc >> 1;
    }
  }
  return crc ^ 0xffffffff;
}

inline std::uint32_t adler32_of(const Bytes &bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// A zlib stream of stored (uncompressed) blocks: valid for any inflater, built without one.
inline Bytes zlib_stored(const Bytes &data) {
  Bytes out = bytes_of({0x78, 0x01});
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
    const bool last = at + n == data.size();
    append(out, bytes_of({last ? 1 : 0}) + le16(n) + le16(~n & 0xffff) + cut(data, at, at + n));
    at += n;
  } while (at < data.size());
  return out + be32(adler32_of(data));
}

struct Chunk {
  std::string type;
  Bytes data;
};

inline Bytes png(const std::vector<Chunk> &chunks, bool end = true) {
  Bytes out = bytes_of({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a});
  std::vector<Chunk> all = chunks;
  if (end) {
    all.push_back({"IEND", {}});
  }
  for (const Chunk &c : all) {
    const Bytes typed = text(c.type) + c.data;
    append(out, be32_of(c.data.size()) + typed + be32(crc32_of(typed)));
  }
  return out;
}

// IHDR of one pixel of 8 bits, of colour type `type` (2 RGB, 0 grey).
inline Chunk ihdr(int type = 2) {
  return {"IHDR", be32(1) + be32(1) + bytes_of({8, type, 0, 0, 0})};
}
inline const Chunk idat{"IDAT", zlib_stored(bytes_of({0, 1, 2, 3}))};

struct IccpOptions {
  std::string name = "ICC Profile";
  int method = 0;
  const Bytes *compressed = nullptr; // in place of the profile stored
};
inline Chunk iccp(const Bytes &profile, const IccpOptions &o = {}) {
  return {"iCCP", text(o.name) + bytes_of({0, o.method}) +
                      (o.compressed ? *o.compressed : zlib_stored(profile))};
}

// ---- TIFF and BigTIFF: the header, a chain of IFDs, values that do not fit after them ----

struct TiffEntry {
  int tag = 0;
  int type = 7;
  Bytes data;
  std::uint64_t count = UINT64_MAX; // the data's size unless given
  std::uint64_t at = UINT64_MAX;    // BigTIFF: where the value is said to be, unless placed
};

struct TiffOptions {
  std::uint64_t last = 0;           // the last IFD's next offset
  std::uint64_t first = UINT64_MAX; // IFD0's offset, unless the first IFD's
  int offset_size = 8;              // BigTIFF's header field
};

inline Bytes tiff(std::string_view order, const std::vector<std::vector<TiffEntry>> &ifds,
                  const TiffOptions &o = {}, bool big = false) {
  const bool little = order == "II";
  const auto u16 = [&](std::uint64_t v) {
    const Bytes le = le16(v);
    return little ? le : Bytes{le[1], le[0]};
  };
  const auto word = [&](std::uint64_t v) {
    const unsigned n = big ? 8 : 4;
    Bytes out(n);
    for (unsigned i = 0; i < n; ++i) {
      out[little ? i : n - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i) & 255);
    }
    return out;
  };
  const std::uint64_t head = big ? 16 : 8;
  const std::uint64_t count_width = big ? 8 : 2;
  const std::uint64_t entry_width = big ? 20 : 12;
  std::vector<std::uint64_t> ifd_at;
  std::uint64_t at = head;
  for (const auto &entries : ifds) {
    ifd_at.push_back(at);
    at += count_width + entries.size() * entry_width + (big ? 8 : 4);
  }
  Bytes out = text(order) + u16(big ? 43 : 42);
  if (big) {
    append(out, u16(static_cast<std::uint64_t>(o.offset_size)) + u16(0));
  }
  append(out, word(o.first != UINT64_MAX ? o.first : ifds.empty() ? 0 : head));
  Bytes tail;
  for (std::size_t n = 0; n < ifds.size(); ++n) {
    append(out, big ? word(ifds[n].size()) : u16(ifds[n].size()));
    for (const TiffEntry &e : ifds[n]) {
      Bytes value(big ? 8 : 4);
      if (e.data.size() <= value.size()) {
        std::copy(e.data.begin(), e.data.end(), value.begin());
      } else {
        value = word(e.at != UINT64_MAX ? e.at : at);
        append(tail, e.data);
        at += e.data.size();
      }
      append(out, u16(static_cast<std::uint64_t>(e.tag)) + u16(static_cast<std::uint64_t>(e.type)) +
                      word(e.count != UINT64_MAX ? e.count : e.data.size()) + value);
    }
    append(out, word(n + 1 < ifds.size() ? ifd_at[n + 1] : o.last));
  }
  return out + tail;
}

inline Bytes big_tiff(std::string_view order, const std::vector<std::vector<TiffEntry>> &ifds,
                      const TiffOptions &o = {}) {
  return tiff(order, ifds, o, true);
}

inline const TiffEntry tiff_width{256, 1, bytes_of({1})};
inline TiffEntry icc_tag(const Bytes &profile, int type = 7) {
  return {34675, type, profile};
}
// A SHORT field (type 3), its value at the start of the value field.
inline TiffEntry tiff_short(int tag, int value, bool little) {
  return {tag, 3,
          little ? le16(static_cast<std::uint64_t>(value))
                 : be16(static_cast<std::uint16_t>(value)),
          1};
}

// ---- WebP: the RIFF header and chunks, each padded to an even size ----

inline Bytes webp(const std::vector<Chunk> &chunks, std::uint64_t riff_size = UINT64_MAX) {
  Bytes body = text("WEBP");
  for (const Chunk &c : chunks) {
    append(body, text(c.type) + le32(c.data.size()) + c.data);
    if (c.data.size() % 2 == 1) {
      body.push_back(0);
    }
  }
  return text("RIFF") + le32(riff_size != UINT64_MAX ? riff_size : body.size()) + body;
}

inline Chunk vp8x(int flags) {
  return {"VP8X", bytes_of({flags, 0, 0, 0, 0, 0, 0, 0, 0, 0})};
}
inline const Chunk vp8l{"VP8L", bytes_of({0x2f, 0, 0, 0, 0})};
inline constexpr int icc_flag = 0x20;

} // namespace image_builder
