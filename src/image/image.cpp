// The walks over JPEG segments, PNG chunks, TIFF IFDs and WebP chunks that find the embedded
// profile, and over their frame or header fields that give the image's colour model.
#include "image/image.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <set>

namespace {

// A TIFF file chains a handful of IFDs of a few dozen entries; a longer chain, or more entries
// in all than two full IFDs hold, is damage or a trap (IFDs may overlap, each declaring 65 535
// entries over the same bytes).
constexpr std::size_t most_tiff_ifds = 1024;
constexpr std::uint64_t most_tiff_entries = std::uint64_t{1} << 17;
constexpr std::uint16_t tiff_icc_tag = 34675;

struct FormatRow {
  ImageFormat format;
  std::string_view name;
  std::string_view place; // where its profile lives, as velunor-check's line says it
};
constexpr std::array<FormatRow, 4> format_rows{{
    {ImageFormat::Jpeg, "JPEG", "JPEG segment"},
    {ImageFormat::Png, "PNG", "PNG iCCP chunk"},
    {ImageFormat::Tiff, "TIFF", "TIFF tag 34675"},
    {ImageFormat::Webp, "WebP", "WebP ICCP chunk"},
}};

// A format's first bytes, and where it has them, more at `second_at`. Read as a profile, each
// would declare over 1 GiB.
struct SignatureRow {
  // cppcheck-suppress unusedStructMember ; read by image_format
  ImageFormat format;
  std::string_view first;
  std::uint64_t second_at;
  std::string_view second;
};
constexpr std::array<SignatureRow, 7> signature_rows{{
    {ImageFormat::Jpeg, std::string_view("\xff\xd8\xff", 3), 0, ""},
    {ImageFormat::Png, std::string_view("\x89PNG\r\n\x1a\n", 8), 0, ""},
    {ImageFormat::Tiff, std::string_view("II*\0", 4), 0, ""}, // TIFF (42), little-endian
    {ImageFormat::Tiff, std::string_view("MM\0*", 4), 0, ""},
    {ImageFormat::Tiff, std::string_view("II+\0", 4), 0, ""}, // BigTIFF (43)
    {ImageFormat::Tiff, std::string_view("MM\0+", 4), 0, ""},
    {ImageFormat::Webp, "RIFF", 8, "WEBP"},
}};

struct SpaceRow {
  ImageSpace space;
  // cppcheck-suppress unusedStructMember ; read by image_space_name
  std::string_view name;
};
constexpr std::array<SpaceRow, 4> space_rows{{{ImageSpace::Grey, "grey"},
                                              {ImageSpace::Rgb, "rgb"},
                                              {ImageSpace::Cmyk, "cmyk"},
                                              {ImageSpace::Lab, "lab"}}};

const FormatRow *row_of(ImageFormat format) {
  const auto *row = std::find_if(format_rows.begin(), format_rows.end(),
                                 [&](const FormatRow &r) { return r.format == format; });
  return row == format_rows.end() ? nullptr : row;
}

constexpr std::string_view ours = "The image's ";

ImageScan &fail(ImageScan &scan, ImageFailure failure, std::string error) {
  scan.failure = failure;
  scan.error = std::move(error);
  scan.pieces.clear();
  scan.inflate.reset();
  scan.inflated.clear();
  return scan;
}

ImageScan &no_profile(ImageScan &scan) {
  return fail(scan, ImageFailure::NoProfile, "The image holds no ICC profile.");
}

// In the page's words; velunor-check says its own (ImageFailure::TooLarge).
ImageScan &too_large(ImageScan &scan) {
  return fail(scan, ImageFailure::TooLarge,
              "The embedded profile is larger than this page can hold.");
}

// Damage met before any profile was found.
ImageScan &damaged_before(ImageScan &scan, const std::string &damage) {
  return fail(scan, ImageFailure::Damaged,
              "The image is damaged: " + damage + ", and no ICC profile was found before that.");
}

ImageScan &damaged(ImageScan &scan, std::string sentence) {
  return fail(scan, ImageFailure::Damaged, std::move(sentence));
}

ImageScan &found(ImageScan &scan, std::uint64_t offset, std::uint64_t size) {
  if (size > scan.most) {
    return too_large(scan);
  }
  scan.pieces.push_back({offset, size});
  scan.segments = 1;
  return scan;
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// JPEG markers without a length: TEM and RST0-RST7, SOI.
bool lone_marker(std::uint64_t marker) {
  return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
}

// APP2 segments that start "ICC_PROFILE\0", a 1-based sequence number and the segment count;
// the profile is their payloads joined in sequence order.
void scan_jpeg(const ImageBytes &file, ImageScan &scan) {
  std::array<std::optional<ImagePiece>, 256> parts{};
  std::uint64_t count = 0;
  std::string damage;
  std::uint64_t at = 2;
  while (at < file.size) {
    if (u8_at(file, at) != 0xff) {
      damage = "byte " + number(at) + " should start a marker";
      break;
    }
    while (u8_at(file, at) == 0xff) {
      ++at; // fill bytes
    }
    const std::optional<std::uint64_t> marker = u8_at(file, at);
    ++at;
    if (!marker || *marker == 0xd9 || *marker == 0xda) {
      break; // the file's end, EOI or SOS
    }
    if (lone_marker(*marker)) {
      continue;
    }
    if (*marker == 0x00) {
      damage = "byte " + number(at - 1) + " holds no valid marker";
      break;
    }
    const std::uint64_t start = at - 2; // where the segment's marker begins
    const std::optional<std::uint64_t> length = u16_at(file, at, false);
    if (!length || *length < 2) {
      damage = !length ? "the file ends inside a segment header"
                       : "the segment at byte " + number(start) + " has length " + number(*length);
      break;
    }
    const bool icc =
        *marker == 0xe2 && spells_at(file, at + 2, std::string_view("ICC_PROFILE\0", 12));
    const std::optional<std::uint64_t> seq = u8_at(file, at + 14);
    const std::optional<std::uint64_t> total = u8_at(file, at + 15);
    if (!within(file, at, *length)) {
      if (icc && total) {
        damaged(scan, std::string(ours) + "ICC profile segment " + number(*seq) + " of " +
                          number(*total) + " runs past the end of the file.");
        return;
      }
      damage = "the segment at byte " + number(start) + " runs past the end of the file";
      break;
    }
    if (icc) {
      const std::string which = std::string(ours) + "ICC profile segment at byte " + number(start);
      if (*length < 16) {
        damaged(scan, which + " is too short to be one.");
        return;
      }
      if (*total == 0 || *seq == 0 || *seq > *total) {
        damaged(scan, which + " is numbered " + number(*seq) + " of " + number(*total) + ".");
        return;
      }
      if (count != 0 && *total != count) {
        damaged(scan, std::string(ours) + "ICC profile segments disagree on their count: " +
                          number(count) + " and " + number(*total) + ".");
        return;
      }
      if (parts[*seq]) {
        damaged(scan, std::string(ours) + "ICC profile segment " + number(*seq) + " of " +
                          number(*total) + " appears twice.");
        return;
      }
      count = *total;
      parts[*seq] = ImagePiece{at + 16, *length - 16};
    }
    at += *length;
  }
  if (count == 0) {
    damage.empty() ? no_profile(scan) : damaged_before(scan, damage);
    return;
  }
  std::uint64_t size = 0; // every part lies inside the file, so this is no more than it holds
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    if (!parts[seq]) {
      std::string sentence = std::string(ours) + "ICC profile segments are incomplete: segment " +
                             number(seq) + " of " + number(count) + " is missing.";
      if (!damage.empty()) {
        sentence += " The image is damaged: " + damage + ".";
      }
      damaged(scan, sentence);
      return;
    }
    size += parts[seq]->size;
  }
  // Segments may be empty, as long as the profile they make is not.
  if (size == 0) {
    damaged(scan, count == 1
                      ? std::string(ours) + "ICC profile segment is empty."
                      : std::string(ours) + number(count) + " ICC profile segments are all empty.");
    return;
  }
  if (size > scan.most) {
    too_large(scan);
    return;
  }
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    scan.pieces.push_back(*parts[seq]);
  }
  scan.segments = static_cast<unsigned>(count);
}

// The iCCP chunk holds a name of 1 to 79 bytes, a NUL, compression method 0 and the
// zlib-compressed profile; iTXt, eXIf and every other chunk are passed over.
void scan_png(const ImageBytes &file, ImageScan &scan) {
  std::uint64_t at = 8;
  while (within(file, at, 8)) {
    const std::uint64_t length = *u32_at(file, at, false);
    const bool iccp = spells_at(file, at + 4, "iCCP");
    if (length > 0x7fffffff || !within(file, at + 8, length)) {
      if (iccp) {
        damaged(scan, std::string(ours) + "iCCP chunk runs past the end of the file.");
      } else {
        damaged_before(scan, "the chunk at byte " + number(at) + " runs past the end of the file");
      }
      return;
    }
    if (iccp) {
      const ImageBytes data = part_at(file, at + 8, length);
      std::uint64_t nul = 0;
      while (nul < 80 && u8_at(data, nul).value_or(0) > 0) {
        ++nul;
      }
      if (nul == 0 || nul >= 80 || u8_at(data, nul) != 0) {
        damaged(scan, std::string(ours) + "iCCP chunk has no valid profile name.");
        return;
      }
      const std::optional<std::uint64_t> method = u8_at(data, nul + 1);
      if (!method) {
        damaged(scan, std::string(ours) + "iCCP chunk ends before its profile.");
        return;
      }
      if (*method != 0) {
        damaged(scan, std::string(ours) + "iCCP chunk uses an unknown compression method (" +
                          number(*method) + ").");
        return;
      }
      // First only the four bytes of the declared size: they say how much room to make.
      scan.inflate = InflateRequest{at + 8 + nul + 2, length - nul - 2, 4};
      scan.segments = 1;
      return;
    }
    if (spells_at(file, at + 4, "IEND")) {
      break;
    }
    at += 12 + length;
  }
  no_profile(scan);
}

// The layouts of TIFF and BigTIFF, in the file's byte order:
//   classic (42): 'II'/'MM', 42, IFD0's offset (u32); an IFD is a u16 count, entries of 12
//     bytes (tag u16, type u16, count u32, value or offset u32), the next IFD's offset (u32);
//   BigTIFF (43): 'II'/'MM', 43, offset size (u16, 8), 0 (u16), IFD0's offset (u64); an IFD is
//     a u64 count, entries of 20 bytes (tag, type, count u64, value or offset u64), the next
//     IFD's offset (u64).
struct TiffLayout {
  bool little = false;
  bool big = false;
  unsigned word = 4; // offsets, counts and value fields
  unsigned count_width = 2;
  unsigned entry_width = 12;
};

TiffLayout tiff_layout(const ImageBytes &file) {
  TiffLayout t;
  t.little = u8_at(file, 0) == 0x49;
  t.big = u16_at(file, 2, t.little) == 43;
  t.word = t.big ? 8 : 4;
  t.count_width = t.big ? 8 : 2;
  t.entry_width = t.big ? 20 : 12;
  return t;
}

std::optional<std::uint64_t> tiff_word(const ImageBytes &file, const TiffLayout &t,
                                       std::uint64_t offset) {
  return uint_at(file, offset, t.word, t.little);
}

// One IFD of the chain: its entries' count and where they start, when they all lie inside.
struct TiffIfd {
  std::uint64_t entries = 0;
  std::uint64_t first = 0;
};

std::optional<TiffIfd> tiff_ifd(const ImageBytes &file, const TiffLayout &t, std::uint64_t ifd) {
  const std::optional<std::uint64_t> entries = uint_at(file, ifd, t.count_width, t.little);
  if (!entries || *entries > file.size / t.entry_width || ifd > UINT64_MAX - t.count_width ||
      !within(file, ifd + t.count_width, *entries * t.entry_width)) {
    return std::nullopt;
  }
  return TiffIfd{*entries, ifd + t.count_width};
}

void scan_tiff(const ImageBytes &file, ImageScan &scan) {
  const TiffLayout t = tiff_layout(file);
  std::set<std::uint64_t> seen;
  std::uint64_t entries_read = 0;
  std::optional<std::uint64_t> ifd = tiff_word(file, t, t.big ? 8 : 4);
  std::string damage = ifd ? "" : "the file ends inside its header";
  if (t.big && ifd && (u16_at(file, 4, t.little) != 8 || u16_at(file, 6, t.little) != 0)) {
    damage = "its BigTIFF header does not give 8-byte offsets";
    ifd = 0;
  }
  while (ifd && *ifd > 0) {
    if (seen.contains(*ifd)) {
      damage = "its IFD chain loops back to byte " + number(*ifd);
      break;
    }
    if (seen.size() >= most_tiff_ifds) {
      damage = "its IFD chain is longer than " + number(most_tiff_ifds) + " IFDs";
      break;
    }
    seen.insert(*ifd);
    const std::optional<TiffIfd> read = tiff_ifd(file, t, *ifd);
    if (!read) {
      damage = "the IFD at byte " + number(*ifd) + " runs past the end of the file";
      break;
    }
    entries_read += read->entries;
    if (entries_read > most_tiff_entries) {
      damage = "its IFDs hold more than " + number(most_tiff_entries) + " entries in all";
      break;
    }
    for (std::uint64_t i = 0; i < read->entries; ++i) {
      const std::uint64_t entry = read->first + i * t.entry_width;
      if (u16_at(file, entry, t.little) != tiff_icc_tag) {
        continue;
      }
      const std::uint64_t type = *u16_at(file, entry + 2, t.little);
      const std::uint64_t size = *tiff_word(file, t, entry + 4);
      if (type != 7 && type != 1) {
        damaged(scan,
                std::string(ours) + "ICC profile tag has type " + number(type) + ", not bytes.");
        return;
      }
      if (size == 0) {
        damaged(scan, std::string(ours) + "ICC profile tag is empty.");
        return;
      }
      const std::uint64_t value = entry + 4 + t.word;
      const std::uint64_t where = size <= t.word ? value : *tiff_word(file, t, value);
      if (!within(file, where, size)) {
        damaged(scan, std::string(ours) + "ICC profile tag points past the end of the file.");
        return;
      }
      found(scan, where, size);
      return;
    }
    const std::optional<std::uint64_t> next =
        tiff_word(file, t, read->first + read->entries * t.entry_width);
    if (!next) {
      damage = "the file ends inside the IFD at byte " + number(*ifd);
      break;
    }
    ifd = next;
  }
  damage.empty() ? no_profile(scan) : damaged_before(scan, damage);
}

// An extended file ('VP8X' first) holds its profile as the payload of an 'ICCP' chunk;
// chunks are padded to an even size.
void scan_webp(const ImageBytes &file, ImageScan &scan) {
  const std::optional<std::uint64_t> declared = u32_at(file, 4, true);
  // A RIFF size past the end of the file is taken as "to the end".
  const std::uint64_t end =
      declared && *declared >= 4 && within(file, 8, *declared) ? 8 + *declared : file.size;
  const bool extended = spells_at(file, 12, "VP8X");
  const bool flagged = extended && (u8_at(file, 20).value_or(0) & 0x20) != 0;
  for (std::uint64_t at = 12; end >= 8 && at <= end - 8;) {
    const std::optional<std::uint64_t> size = u32_at(file, at + 4, true);
    const bool iccp = spells_at(file, at, "ICCP");
    if (!size || !within(file, at + 8, *size) || at + 8 + *size > end) {
      if (iccp) {
        damaged(scan, std::string(ours) + "ICCP chunk runs past the end of the file.");
      } else if (!flagged) {
        no_profile(scan); // a file that does not say it holds a profile is not taken as damaged
      } else {
        damaged_before(scan, "the chunk at byte " + number(at) + " runs past the end of the file");
      }
      return;
    }
    if (iccp) {
      if (*size == 0) {
        damaged(scan, std::string(ours) + "ICCP chunk is empty.");
        return;
      }
      found(scan, at + 8, *size);
      return;
    }
    at += 8 + *size + (*size & 1);
  }
  if (flagged) {
    damaged(scan, "The image says it holds an ICC profile, but it has no ICCP chunk.");
    return;
  }
  no_profile(scan);
}

// The frame header's (SOF0-SOF15 but DHT, JPG and DAC) component count, after its length,
// precision, height and width: 1 grey, 3 RGB or YCbCr (whose profile is RGB), 4 CMYK or YCCK
// (both CMYK to the profile).
ImageSpace jpeg_model(const ImageBytes &file) {
  for (std::uint64_t at = 2; at < file.size;) {
    if (u8_at(file, at) != 0xff) {
      return ImageSpace::Unknown;
    }
    while (u8_at(file, at) == 0xff) {
      ++at;
    }
    const std::optional<std::uint64_t> marker = u8_at(file, at);
    ++at;
    if (!marker || *marker == 0xd9 || *marker == 0xda) {
      return ImageSpace::Unknown;
    }
    if (lone_marker(*marker)) {
      continue;
    }
    const std::optional<std::uint64_t> length = u16_at(file, at, false);
    if (*marker == 0x00 || !length || *length < 2) {
      return ImageSpace::Unknown;
    }
    if (*marker >= 0xc0 && *marker <= 0xcf && *marker != 0xc4 && *marker != 0xc8 &&
        *marker != 0xcc) {
      switch (u8_at(file, at + 7).value_or(0)) {
      case 1: return ImageSpace::Grey;
      case 3: return ImageSpace::Rgb;
      case 4: return ImageSpace::Cmyk;
      default: return ImageSpace::Unknown;
      }
    }
    at += *length;
  }
  return ImageSpace::Unknown;
}

// IHDR's colour type, after width, height and bit depth: 0 and 4 grey; 2, 3 and 6 RGB (a
// palette's entries are RGB).
ImageSpace png_model(const ImageBytes &file) {
  if (!spells_at(file, 12, "IHDR")) {
    return ImageSpace::Unknown;
  }
  switch (u8_at(file, 25).value_or(255)) {
  case 0:
  case 4: return ImageSpace::Grey;
  case 2:
  case 3:
  case 6: return ImageSpace::Rgb;
  default: return ImageSpace::Unknown;
  }
}

// In the IFD that holds the profile (else the first), PhotometricInterpretation (262): 0 and
// 1 grey, 2 RGB, 6 YCbCr, 8 CIELAB, 5 separated: CMYK when it has 4 samples a pixel (277), no
// extra samples (338) and CMYK's InkSet (332, 1 by default). A SHORT's value lies at the start
// of the entry's value field.
ImageSpace tiff_model(const ImageBytes &file) {
  const TiffLayout t = tiff_layout(file);
  struct Fields {
    std::optional<std::uint64_t> photometric, samples, ink_set, extra;
  };
  std::set<std::uint64_t> seen;
  std::uint64_t entries_read = 0;
  std::optional<Fields> chosen;
  for (std::optional<std::uint64_t> ifd = tiff_word(file, t, t.big ? 8 : 4);
       ifd && *ifd > 0 && !seen.contains(*ifd) && seen.size() < most_tiff_ifds;) {
    seen.insert(*ifd);
    const std::optional<TiffIfd> read = tiff_ifd(file, t, *ifd);
    if (!read || (entries_read += read->entries) > most_tiff_entries) {
      break;
    }
    Fields fields;
    bool profile = false;
    for (std::uint64_t i = 0; i < read->entries; ++i) {
      const std::uint64_t entry = read->first + i * t.entry_width;
      const std::uint64_t tag = *u16_at(file, entry, t.little);
      profile = profile || tag == tiff_icc_tag;
      if (u16_at(file, entry + 2, t.little) != 3) {
        continue; // not a SHORT
      }
      const std::optional<std::uint64_t> value = u16_at(file, entry + 4 + t.word, t.little);
      switch (tag) {
      case 262: fields.photometric = value; break;
      case 277: fields.samples = value; break;
      case 332: fields.ink_set = value; break;
      case 338: fields.extra = value; break;
      default: break;
      }
    }
    if (!chosen || profile) {
      chosen = fields;
    }
    if (profile) {
      break;
    }
    ifd = tiff_word(file, t, read->first + read->entries * t.entry_width);
  }
  if (!chosen || !chosen->photometric) {
    return ImageSpace::Unknown;
  }
  const bool cmyk =
      chosen->samples.value_or(1) == 4 && !chosen->extra && chosen->ink_set.value_or(1) == 1;
  switch (*chosen->photometric) {
  case 0:
  case 1: return ImageSpace::Grey;
  case 2:
  case 6: return ImageSpace::Rgb;
  case 8: return ImageSpace::Lab;
  case 5: return cmyk ? ImageSpace::Cmyk : ImageSpace::Unknown;
  default: return ImageSpace::Unknown;
  }
}

} // namespace

std::string_view image_format_name(ImageFormat format) {
  const FormatRow *row = row_of(format);
  return row ? row->name : std::string_view{};
}

ImageFormat image_format(const ImageBytes &file) {
  const auto *row =
      std::find_if(signature_rows.begin(), signature_rows.end(), [&](const SignatureRow &r) {
        return spells_at(file, 0, r.first) &&
               (r.second.empty() || spells_at(file, r.second_at, r.second));
      });
  return row == signature_rows.end() ? ImageFormat::None : row->format;
}

ImageSpace image_colour_model(const ImageBytes &file) {
  switch (image_format(file)) {
  case ImageFormat::Jpeg: return jpeg_model(file);
  case ImageFormat::Png: return png_model(file);
  case ImageFormat::Tiff: return tiff_model(file);
  case ImageFormat::Webp: return ImageSpace::Rgb; // lossy or lossless, its pixels are RGB
  case ImageFormat::None: break;
  }
  return ImageSpace::Unknown;
}

ImageScan scan_image(const ImageBytes &file, std::uint64_t most) {
  ImageScan scan;
  scan.most = most;
  scan.format = image_format(file);
  scan.colour_model = image_colour_model(file);
  switch (scan.format) {
  case ImageFormat::Jpeg: scan_jpeg(file, scan); break;
  case ImageFormat::Png: scan_png(file, scan); break;
  case ImageFormat::Tiff: scan_tiff(file, scan); break;
  case ImageFormat::Webp: scan_webp(file, scan); break;
  case ImageFormat::None:
    fail(scan, ImageFailure::NotImage, "The file is not a JPEG, PNG, TIFF or WebP image.");
    break;
  }
  return scan;
}

// The first round gives the declared size. A size the caller may hold is then inflated into
// room for it and no further; a larger one is damage for the rules to report: the stream is
// then taken whole, if it ends within the most allowed.
void take_inflated(ImageScan &scan, std::vector<std::uint8_t> bytes, InflateEnd end) {
  if (!scan.inflate) {
    return;
  }
  const InflateRequest asked = *scan.inflate;
  scan.inflate.reset();
  ++scan.round;
  if (end == InflateEnd::Unavailable) {
    fail(scan, ImageFailure::CannotInflate,
         "This build cannot inflate the compressed profile of a PNG image.");
    return;
  }
  if (bytes.size() > asked.most) {
    bytes.resize(asked.most); // more than was asked is not taken
    end = InflateEnd::Full;
  }
  if (end == InflateEnd::Broken) {
    damaged(scan, std::string(ours) + "compressed profile is damaged and cannot be inflated.");
    return;
  }
  if (scan.round == 1) {
    if (bytes.empty()) {
      damaged(scan, std::string(ours) + "compressed profile is empty.");
    } else if (end == InflateEnd::Ended) {
      scan.inflated = std::move(bytes); // the stream ends inside the size field, or at its end
    } else {
      // A declared size under four still keeps the four bytes that declare it.
      const std::uint64_t declared = std::max<std::uint64_t>(
          u32_at(ImageBytes{bytes.data(), bytes.size()}, 0, false).value_or(0), 4);
      scan.inflate = InflateRequest{asked.offset, asked.size,
                                    declared <= scan.most ? declared : scan.most + 1};
    }
    return;
  }
  // A declared size beyond the most, and a stream that goes past it too (a caller that only
  // counted it gives no bytes).
  if (bytes.size() > scan.most || (end == InflateEnd::Full && asked.most > scan.most)) {
    too_large(scan);
    return;
  }
  // A stream that ends before the declared size gives what it holds.
  scan.inflated = std::move(bytes);
}

std::vector<std::uint8_t> image_profile(const ImageBytes &file, const ImageScan &scan) {
  if (scan.failure != ImageFailure::None || scan.inflate) {
    return {};
  }
  if (scan.format == ImageFormat::Png) {
    return scan.inflated;
  }
  const std::uint64_t size =
      std::accumulate(scan.pieces.begin(), scan.pieces.end(), std::uint64_t{0},
                      [](std::uint64_t sum, const ImagePiece &piece) { return sum + piece.size; });
  std::vector<std::uint8_t> profile;
  if (size > scan.most) {
    return profile;
  }
  profile.reserve(size);
  for (const ImagePiece &piece : scan.pieces) {
    const ImageBytes part = part_at(file, piece.offset, piece.size);
    profile.insert(profile.end(), part.data, part.data + part.size);
  }
  return profile;
}

std::string image_detail(const ImageScan &scan) {
  switch (scan.format) {
  case ImageFormat::Jpeg:
    return number(scan.segments) + (scan.segments == 1 ? " segment" : " segments");
  case ImageFormat::Png: return "iCCP chunk";
  case ImageFormat::Tiff: return "tag 34675";
  case ImageFormat::Webp: return "ICCP chunk";
  case ImageFormat::None: break;
  }
  return "";
}

std::string image_source(const ImageScan &scan) {
  const FormatRow *row = row_of(scan.format);
  if (!row) {
    return "";
  }
  if (scan.format == ImageFormat::Jpeg) {
    return number(scan.segments) + " " + std::string(row->place) + (scan.segments == 1 ? "" : "s");
  }
  return std::string(row->place);
}

std::string_view image_space_name(ImageSpace space) {
  const auto *row = std::find_if(space_rows.begin(), space_rows.end(),
                                 [&](const SpaceRow &r) { return r.space == space; });
  return row == space_rows.end() ? std::string_view{} : row->name;
}
