// The profile record: the header, the tag table with its spans and rows, the texts, curves
// and colour tags of a loaded profile, read once.
#include "record/record.h"

#include "decode/md5.h"
#include "decode/signature.h"
#include "record/record_parts.h"
#include "report/report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

// The header, by file offset (all big-endian):
//
//   offset  width  field
//     0       4    declared size (the caller's `declared_size`)
//     4       4    CMM type
//     8       1    version, major (binary-coded decimal)
//     9       1    version, minor and bug-fix nibbles
//    10       2    reserved
//    12       4    profile/device class
//    16       4    colour space of the data
//    20       4    profile connection space
//    24    6 x 2   creation date and time: year, month, day, hours, minutes, seconds
//    36       4    file signature ("acsp")
//    40       4    primary platform
//    44       4    flags
//    48       4    device manufacturer
//    52       4    device model
//    56       8    device attributes
//    64       4    rendering intent
//    68    3 x 4   illuminant X, Y, Z (s15Fixed16Numbers)
//    80       4    profile creator
//    84      16    profile ID (MD5)
//   100      28    reserved
//
// The tag table follows at 128 (report.h: its count, then entries of signature, offset and
// size). The colour tags, by offset from the tag's start:
//
//   XYZType ('XYZ '): wtpt, bkpt, lumi, rXYZ, gXYZ, bXYZ
//     0     4   type signature
//     8    12   X, Y, Z (s15Fixed16Numbers)
//
//   s15Fixed16ArrayType ('sf32'): chad
//     0     4   type signature
//     8    36   the matrix's nine numbers, row by row

namespace {

constexpr std::uint32_t type_mluc = sig4("mluc");
constexpr std::uint32_t type_para = sig4("para");
constexpr std::uint32_t type_xyz = sig4("XYZ ");
constexpr std::uint32_t type_sf32 = sig4("sf32");
constexpr std::uint32_t header_size = 128;

// The tags whose type the format fixes, with the types it allows for each: signatures, then
// each allowed type's four characters in a row.
struct KnownText {
  const char *name;
  const char *types;
};
constexpr KnownText known_texts[] = {
    {"A2B0", "mft1mft2mAB "},
    {"A2B1", "mft1mft2mAB "},
    {"A2B2", "mft1mft2mAB "},
    {"B2A0", "mft1mft2mBA "},
    {"B2A1", "mft1mft2mBA "},
    {"B2A2", "mft1mft2mBA "},
    {"gamt", "mft1mft2mBA "},
    {"pre0", "mft1mft2mAB mBA "},
    {"pre1", "mft1mft2mAB mBA "},
    {"pre2", "mft1mft2mAB mBA "},
    {"D2B0", "mpet"},
    {"D2B1", "mpet"},
    {"D2B2", "mpet"},
    {"D2B3", "mpet"},
    {"B2D0", "mpet"},
    {"B2D1", "mpet"},
    {"B2D2", "mpet"},
    {"B2D3", "mpet"},
    {"rXYZ", "XYZ "},
    {"gXYZ", "XYZ "},
    {"bXYZ", "XYZ "},
    {"wtpt", "XYZ "},
    {"bkpt", "XYZ "},
    {"lumi", "XYZ "},
    {"rTRC", "curvpara"},
    {"gTRC", "curvpara"},
    {"bTRC", "curvpara"},
    {"kTRC", "curvpara"},
    {"desc", "descmluc"},
    {"dmnd", "descmluc"},
    {"dmdd", "descmluc"},
    {"scrd", "descmluc"},
    {"vued", "descmluc"},
    {"cprt", "textmluc"},
    {"targ", "text"},
    {"chad", "sf32"},
    {"chrm", "chrm"},
    {"clro", "clro"},
    {"clrt", "clrt"},
    {"clot", "clrt"},
    {"meas", "meas"},
    {"view", "view"},
    {"tech", "sig "},
    {"rig0", "sig "},
    {"rig2", "sig "},
    {"ciis", "sig "},
    {"ncl2", "ncl2"},
    {"calt", "dtim"},
    {"pseq", "pseq"},
    {"psid", "psid"},
    {"resp", "rcs2"},
    {"cicp", "cicp"},
};
constexpr std::size_t known_count = std::size(known_texts);
constexpr std::size_t most_types = 4;

constexpr std::uint32_t signature_of(const char *text) {
  return std::uint32_t{static_cast<unsigned char>(text[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(text[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(text[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(text[3])};
}

struct KnownTag {
  std::uint32_t signature = 0;
  std::array<std::uint32_t, most_types> types{}; // 0 after the last
};

constexpr std::array<KnownTag, known_count> known_tags = [] {
  std::array<KnownTag, known_count> tags{};
  for (std::size_t place = 0; place < known_count; ++place) {
    tags[place].signature = signature_of(known_texts[place].name);
    const std::string_view types = known_texts[place].types;
    for (std::size_t j = 0; j < types.size() / 4; ++j) {
      tags[place].types[j] = signature_of(types.data() + 4 * j);
    }
  }
  return tags;
}();

// The known tags' places in order of signature, for a binary search.
struct KnownKey {
  std::uint32_t signature;
  std::uint32_t place;
};
constexpr std::array<KnownKey, known_count> known_keys = [] {
  std::array<KnownKey, known_count> keys{};
  for (std::size_t place = 0; place < known_count; ++place) {
    keys[place] = {known_tags[place].signature, static_cast<std::uint32_t>(place)};
  }
  std::sort(keys.begin(), keys.end(),
            [](const KnownKey &a, const KnownKey &b) { return a.signature < b.signature; });
  return keys;
}();

constexpr std::uint32_t not_known = UINT32_MAX;

// Whether some known tag's signature starts with each byte: most signatures of a damaged
// table are left out by this one look.
constexpr std::array<bool, 256> known_first_bytes = [] {
  std::array<bool, 256> first{};
  for (const KnownTag &tag : known_tags) {
    first[tag.signature >> 24] = true;
  }
  return first;
}();

std::uint32_t known_place(std::uint32_t signature) {
  if (!known_first_bytes[signature >> 24]) {
    return not_known;
  }
  const auto *found =
      std::lower_bound(known_keys.begin(), known_keys.end(), signature,
                       [](const KnownKey &key, std::uint32_t sig) { return key.signature < sig; });
  return found != known_keys.end() && found->signature == signature ? found->place : not_known;
}

constexpr std::uint32_t place_of(std::uint32_t signature) {
  for (std::size_t place = 0; place < known_count; ++place) {
    if (known_tags[place].signature == signature) {
      return static_cast<std::uint32_t>(place);
    }
  }
  return not_known;
}

bool type_allowed(std::uint32_t place, std::uint32_t type) {
  const auto &types = known_tags[place].types;
  return std::find(types.begin(), types.end(), type) != types.end() && type != 0;
}

// What one pass over the entries finds.
struct Scan {
  std::array<std::uint32_t, known_count> first; // the first entry of each known tag
};

Xyz xyz_value(Fixed16 x, Fixed16 y, Fixed16 z) {
  return {x.raw / 65536.0, y.raw / 65536.0, z.raw / 65536.0};
}

void read_header(const Extent &profile, std::uint32_t declared_size, ProfileRecord &record) {
  if (!inside(profile, 4, header_size - 4)) {
    return;
  }
  // Every field lies inside: the readers below all give values.
  const auto u8 = [&](std::uint64_t at) { return byte_at(profile, at).value_or(0); };
  const auto u16 = [&](std::uint64_t at) { return be16_at(profile, at).value_or(0); };
  const auto u32 = [&](std::uint64_t at) { return be32_at(profile, at).value_or(0); };
  const auto s15 = [&](std::uint64_t at) { return fixed16_at(profile, at).value_or(Fixed16{}); };
  HeaderRecord h;
  h.size = declared_size;
  h.cmm = u32(4);
  h.version_major = static_cast<std::uint8_t>(u8(8) / 16 * 10 + u8(8) % 16);
  h.version_minor = static_cast<std::uint8_t>(u8(9) >> 4);
  h.version_bugfix = static_cast<std::uint8_t>(u8(9) & 0xF);
  h.version_reserved = u16(10);
  h.device_class = u32(12);
  h.colour_space = u32(16);
  h.pcs = u32(20);
  h.date = {u16(24), u16(26), u16(28), u16(30), u16(32), u16(34)};
  h.date_valid = valid_date(h.date);
  h.magic = u32(36);
  h.platform = u32(40);
  h.flags = u32(44);
  h.manufacturer = u32(48);
  h.model = u32(52);
  h.attributes = std::uint64_t{u32(56)} << 32 | u32(60);
  h.intent = u32(64);
  h.illuminant = xyz_value(s15(68), s15(72), s15(76));
  h.creator = u32(80);
  for (std::size_t k = 0; k < h.id.size(); ++k) {
    h.id[k] = u8(84 + k);
  }
  for (std::size_t k = 0; k < h.reserved.size(); ++k) {
    h.reserved[k] = u8(100 + k);
  }
  record.header = h;
}

// How many entries lie wholly inside the profile: the count as declared, cut to what its
// bytes hold (so that it may size the record's vectors).
std::uint32_t entries_inside(const Extent &profile, ProfileRecord &record) {
  record.tag_count = be32_at(profile, tag_count_offset);
  const std::uint32_t count = record.tag_count.value_or(0);
  record.table_end = tag_entry_offset(count);
  const std::uint64_t first = tag_entry_offset(0);
  const std::uint64_t room = profile.end > first ? (profile.end - first) / tag_entry_width : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
}

// A span's key: offset, then size.
std::uint64_t span_key(const SpanRecord &span) {
  return std::uint64_t{span.offset} << 32 | span.size;
}

// Sorting the entries' spans by span_key, stably (so that the entries of one span stay in
// table order), for tables of millions of entries: a comparison sort of four million took
// 0.4 s. A radix sort, most significant digit first, each range split by the highest bits
// in which its keys differ (bits that all keys share, as in a real profile's small offsets
// and sizes, cost nothing): first from the table into `spans`, in parts of about a thousand,
// so that no second array of them is needed; then each part on its own, held in the cache.
constexpr unsigned digit_bits = 8;
constexpr std::size_t radix = std::size_t{1} << digit_bits;
constexpr std::ptrdiff_t short_part = 16;

// The bits in which some key of [begin, end) differs from the first's.
std::uint64_t varying_bits(const SpanRecord *begin, const SpanRecord *end) {
  std::uint64_t bits = 0;
  for (const SpanRecord *s = begin; s != end; ++s) {
    bits |= span_key(*s) ^ span_key(*begin);
  }
  return bits;
}

// The shift that takes the top `bits` of those in `varying` (not 0) to the bottom.
unsigned top_shift(std::uint64_t varying, unsigned bits) {
  const int top = 63 - std::countl_zero(varying);
  return static_cast<unsigned>(std::max(0, top + 1 - static_cast<int>(bits)));
}

// Sorts [begin, end) stably by key, with `temp`'s room for as many: split into `temp` by the
// top digit_bits that vary, each part sorted there the same way (with this range's room as
// its own), then copied back. Each level takes 8 bits: at most 8 deep.
void sort_part(SpanRecord *begin, SpanRecord *end, SpanRecord *temp) {
  if (end - begin <= short_part) {
    for (SpanRecord *s = begin; s != end; ++s) {
      const SpanRecord moving = *s;
      SpanRecord *to = s;
      for (; to != begin && span_key(moving) < span_key(to[-1]); --to) {
        *to = to[-1];
      }
      *to = moving;
    }
    return;
  }
  const std::uint64_t varying = varying_bits(begin, end);
  if (varying == 0) {
    return; // one key: in table order already
  }
  const unsigned shift = top_shift(varying, digit_bits);
  const auto digit = [shift](const SpanRecord &span) {
    return static_cast<std::size_t>(span_key(span) >> shift) & (radix - 1);
  };
  std::array<std::uint32_t, radix + 1> bounds{};
  for (const SpanRecord *s = begin; s != end; ++s) {
    ++bounds[digit(*s) + 1];
  }
  for (std::size_t d = 1; d <= radix; ++d) {
    bounds[d] += bounds[d - 1];
  }
  std::array<std::uint32_t, radix> next;
  std::copy_n(bounds.begin(), radix, next.begin());
  for (const SpanRecord *s = begin; s != end; ++s) {
    temp[next[digit(*s)]++] = *s;
  }
  for (std::size_t d = 0; d < radix; ++d) {
    if (bounds[d + 1] - bounds[d] > 1) {
      sort_part(temp + bounds[d], temp + bounds[d + 1], begin + bounds[d]);
    }
  }
  std::copy(temp, temp + (end - begin), begin);
}

// One span for each entry that lies wholly inside (`n` of them), in order of offset and size,
// the entries of one (offset, size) in table order.
std::vector<SpanRecord> entry_spans(const Extent &profile, std::uint32_t n) {
  std::vector<SpanRecord> spans;
  if (n == 0) {
    return spans;
  }
  // Every entry lies inside: n is what the profile's bytes hold.
  const auto entry = [&](std::uint32_t i) {
    const Be32Triple words = be32_triple_at(profile, tag_entry_offset(i)).value_or(Be32Triple{});
    return SpanRecord{words.second, words.third, 1, i};
  };
  // Parts of about a thousand spans each, by the top bits that vary: counted first by the
  // offset's top bits, which vary where the data lies anywhere (in a damaged table of
  // millions), and counted again where it turns out that they do not.
  const auto top_bits =
      static_cast<unsigned>(std::clamp(static_cast<int>(std::bit_width(n)) - 10, 1, 16));
  const std::size_t parts = std::size_t{1} << top_bits;
  unsigned shift = 64 - top_bits;
  const auto part = [&](const SpanRecord &span) {
    return static_cast<std::size_t>(span_key(span) >> shift) & (parts - 1);
  };
  std::vector<std::uint32_t> bounds(parts + 1);
  std::uint64_t varying = 0;
  const std::uint64_t first_key = span_key(entry(0));
  for (std::uint32_t i = 0; i < n; ++i) {
    const SpanRecord span = entry(i);
    varying |= span_key(span) ^ first_key;
    ++bounds[part(span) + 1];
  }
  if (const unsigned wanted = varying != 0 ? top_shift(varying, top_bits) : 0; wanted != shift) {
    shift = wanted;
    std::fill(bounds.begin(), bounds.end(), 0);
    for (std::uint32_t i = 0; i < n; ++i) {
      ++bounds[part(entry(i)) + 1];
    }
  }
  std::uint32_t longest = 0;
  for (std::size_t p = 1; p <= parts; ++p) {
    longest = std::max(longest, bounds[p]);
    bounds[p] += bounds[p - 1];
  }
  spans.resize(n); // checked: as many as the profile's bytes hold
  std::vector<std::uint32_t> next(bounds.begin(), bounds.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const SpanRecord span = entry(i);
    spans[next[part(span)]++] = span;
  }
  next = {};
  std::vector<SpanRecord> temp;
  for (std::size_t p = 0; p < parts; ++p) {
    SpanRecord *begin = spans.data() + bounds[p];
    SpanRecord *end = spans.data() + bounds[p + 1];
    if (end - begin > 1 && varying_bits(begin, end) != 0) {
      temp.resize(longest); // at most as many as `spans`, and only where keys differ
      sort_part(begin, end, temp.data());
    }
  }
  return spans;
}

// A table holds millions of entries: each byte more of one is 4 MB more for a 50 MB file.
static_assert(sizeof(TagRecord) <= 36 && sizeof(SpanRecord) <= 16);

// Entries are laid out in blocks of this many (about 300 KB of them, which the cache holds).
constexpr unsigned block_bits = 13;

// Merges `record.spans`, one for each entry in order of offset and size (entry_spans), into
// the distinct spans, in place, and makes the entries' records with their span, list and an
// entry whose data theirs partly overlaps (read_table fills in the rest); and the rows'
// shares. One pass in order of offset: a span of some size overlaps an earlier one when the
// furthest end before it lies beyond its start, and else the next span of some size when
// that starts before its end; if neither, it overlaps none.
//
// In order of offset the entries come in no order at all: writing each at its place in a
// table of millions would miss the cache every time (0.15 s for four million). So each is
// written at the next free place of its block instead (a few hundred places written in
// turn), holding its index in `offset` for the while; then each block, which the cache
// holds, is put in order.
void group_spans(ProfileRecord &record) {
  std::vector<SpanRecord> &spans = record.spans;
  std::vector<TagRecord> &tags = record.tags;
  const auto n = static_cast<std::uint32_t>(spans.size());
  tags.resize(n); // as many as entry_spans made
  const std::uint32_t rows = std::min(n, record_most_rows);
  record.rows.resize(rows);
  std::vector<std::uint32_t> free_place((std::size_t{n} >> block_bits) + 1);
  for (std::size_t b = 0; b < free_place.size(); ++b) {
    free_place[b] = static_cast<std::uint32_t>(b << block_bits);
  }
  std::uint32_t distinct = 0;
  // The span of some size with the furthest end so far, by its first entry.
  std::uint32_t furthest = record_no_entry;
  std::uint64_t furthest_end = 0;
  for (std::uint32_t start = 0, end = 0, next = 0; start < n; start = end) {
    // A run is read whole before its span is written, at distinct <= start.
    const SpanRecord span = spans[start];
    const std::uint64_t key = span_key(span);
    end = start + 1;
    while (end < n && span_key(spans[end]) == key) {
      ++end;
    }
    OptionalWord overlaps;
    if (span.size > 0) {
      const std::uint64_t span_end = std::uint64_t{span.offset} + span.size;
      next = std::max(next, end); // the next span of some size starts at `next`, or none
      while (next < n && spans[next].size == 0) {
        ++next;
      }
      if (furthest != record_no_entry && furthest_end > span.offset) {
        overlaps = furthest;
      } else if (next < n && spans[next].offset < span_end) {
        overlaps = spans[next].first;
      }
      if (furthest == record_no_entry || span_end > furthest_end) {
        furthest = span.first;
        furthest_end = span_end;
      }
    }
    for (std::uint32_t m = start; m < end; ++m) {
      const std::uint32_t i = spans[m].first;
      TagRecord &tag = tags[free_place[i >> block_bits]++];
      tag.offset = i; // its index, until it is in its place
      tag.span = distinct;
      tag.next_in_span = m + 1 < end ? spans[m + 1].first : record_no_entry;
      tag.overlaps = overlaps;
      if (i < rows) {
        // The first few other entries, in table order.
        std::vector<std::uint32_t> &shares = record.rows[i].shares;
        for (std::uint32_t k = start; k < end && shares.size() < record_most_shares; ++k) {
          if (spans[k].first != i) {
            shares.push_back(spans[k].first);
          }
        }
      }
    }
    spans[distinct++] = {span.offset, span.size, end - start, span.first};
  }
  spans.resize(distinct);
  if (distinct <= n / 2) {
    spans.shrink_to_fit(); // a copy of at most half of what it lets go
  }
}

// Each entry's words and type, and what a pass over them finds: a block at a time, each first
// put in order (group_spans left its entries in it in any order), while the cache holds it.
void read_table(const Extent &profile, ProfileRecord &record, Scan &scan) {
  std::vector<TagRecord> &tags = record.tags;
  const auto n = static_cast<std::uint32_t>(tags.size());
  scan.first.fill(not_known);
  std::vector<TagRecord> block(std::min<std::size_t>(n, std::size_t{1} << block_bits));
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i % block.size() == 0) {
      // Copied out whole, each entry goes back to its place.
      const std::size_t count = std::min<std::size_t>(block.size(), n - i);
      std::copy_n(tags.begin() + i, count, block.begin());
      for (std::size_t k = 0; k < count; ++k) {
        tags[block[k].offset] = block[k];
      }
    }
    // Every entry lies inside: n is what the profile's bytes hold.
    const Be32Triple words = be32_triple_at(profile, tag_entry_offset(i)).value_or(Be32Triple{});
    TagRecord &tag = tags[i];
    tag.signature = words.first;
    tag.offset = words.second;
    tag.size = words.third;
    tag.type = be32_at(profile, tag.offset);
    if (tag.type) {
      tag.reserved = be32_at(profile, std::uint64_t{tag.offset} + 4); // else outside too
    }
    tag.past_end = std::uint64_t{tag.offset} + tag.size > profile.end;
    const std::uint32_t place = known_place(tag.signature);
    if (place != not_known) {
      if (scan.first[place] == not_known) {
        scan.first[place] = i;
      }
      if (tag.type && !type_allowed(place, *tag.type)) {
        tag.unexpected_type = true;
      }
    }
  }
  record.tag_entries = n;
}

// What a row's note tells, by the type stored at its data.
TagNote read_note(const Extent &data, const TagRecord &tag,
                  const std::vector<LanguageWish> &wishes) {
  TagNote note;
  if (!tag.type) {
    return note;
  }
  switch (*tag.type) {
  case type_mluc: {
    ChosenText text = read_mluc(data, tag.offset, wishes);
    note.kind = NoteKind::Mluc;
    note.text = std::move(text.text).value_or(std::string());
    note.language = std::move(text.language);
    note.records = text.records;
    note.error = std::move(text.error);
    break;
  }
  case type_para: {
    Parametric para = read_parametric(data, tag.offset);
    note.kind = NoteKind::Para;
    note.function_type = para.function_type.value_or(0);
    note.params = std::move(para.params);
    note.error = std::move(para.error);
    break;
  }
  case sig4("mAB "):
  case sig4("mBA "):
  case sig4("mft1"):
  case sig4("mft2"): note = read_lut_note(data, tag.offset, *tag.type); break;
  default: break;
  }
  return note;
}

std::optional<Xyz> read_xyz(const Extent &data, std::uint64_t offset) {
  if (be32_at(data, offset) != type_xyz) {
    return std::nullopt;
  }
  const Field<Fixed16> x = fixed16_at(data, offset + 8);
  const Field<Fixed16> y = fixed16_at(data, offset + 12);
  const Field<Fixed16> z = fixed16_at(data, offset + 16);
  if (!x || !y || !z) {
    return std::nullopt;
  }
  return xyz_value(*x, *y, *z);
}

// chad's matrix, where its data holds one (the rules say why not).
std::optional<Matrix3> read_chad(const Extent &data, std::uint64_t offset) {
  if (be32_at(data, offset) != type_sf32) {
    return std::nullopt;
  }
  Matrix3 matrix{};
  for (std::size_t k = 0; k < matrix.size(); ++k) {
    const Field<Fixed16> value = fixed16_at(data, offset + 8 + 4 * k);
    if (!value) {
      return std::nullopt;
    }
    matrix[k] = value->raw / 65536.0;
  }
  return matrix;
}

std::uint32_t saturated_sum(std::uint32_t a, std::uint32_t b) {
  return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

} // namespace

ProfileRecord read_record(const ProfileImage &image, std::uint32_t declared_size,
                          std::uint64_t file_size, const Languages &languages,
                          const RecordNeeds &needs) {
  ProfileRecord record;
  record.file_size = file_size;
  record.declared_size = declared_size;
  // Reads stop at the smallest of the image, the declared size and the file; a file too
  // short for its size word has no declared size at all.
  const bool sized = file_size >= 4;
  const std::uint64_t limit =
      sized ? std::min<std::uint64_t>({image.size, declared_size, file_size}) : 0;
  const Extent profile{&image, declared_size, limit};

  // The header is read wherever the file holds it, even past a declared size that says
  // fewer bytes; all else stops at the declared size.
  const std::uint64_t header_end =
      std::min<std::uint64_t>({image.size, file_size, std::max<std::uint64_t>(limit, header_size)});
  read_header(Extent{&image, declared_size, sized ? header_end : 0}, declared_size, record);
  const bool id_set =
      record.header && std::any_of(record.header->id.begin(), record.header->id.end(),
                                   [](std::uint8_t b) { return b != 0; });
  if (record.header && (id_set || needs.computed_id_always) && declared_size == image.size &&
      file_size >= declared_size) {
    record.computed_id = profile_id_md5(image);
  }
  Scan scan;
  const std::uint32_t entries = entries_inside(profile, record);
  // The spans are sorted before the tags are made, so that the sort's room for a part and
  // the tags are never held at once.
  record.spans = entry_spans(profile, entries);
  group_spans(record);
  read_table(profile, record, scan);
  read_tag_data(record, profile);

  const std::vector<LanguageWish> wishes = language_wishes(languages);
  const auto data_of = [&](const TagRecord &tag) { return part_of(profile, tag.offset, tag.size); };
  // The first entry of a known tag, if any.
  const auto first = [&](std::uint32_t signature) -> const TagRecord * {
    const std::uint32_t place = place_of(signature);
    const std::uint32_t index = place == not_known ? not_known : scan.first[place];
    return index == not_known ? nullptr : &record.tags[index];
  };

  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    record.rows[i].note = read_note(data_of(record.tags[i]), record.tags[i], wishes);
  }

  if (const TagRecord *desc = first(sig4("desc"))) {
    ChosenText text = read_text(data_of(*desc), desc->offset, wishes);
    record.description = std::move(text.text);
    record.description_language = std::move(text.language);
    record.text_count = list_texts(data_of(*desc), desc->offset, desc->signature, record.texts);
  }
  if (const TagRecord *cprt = first(sig4("cprt"))) {
    record.copyright = read_text(data_of(*cprt), cprt->offset, wishes).text;
    record.text_count = saturated_sum(
        record.text_count, list_texts(data_of(*cprt), cprt->offset, cprt->signature, record.texts));
  }

  const TagRecord *wtpt = first(sig4("wtpt"));
  if (wtpt) {
    record.white.stored = read_xyz(data_of(*wtpt), wtpt->offset);
  }

  for (const std::uint32_t signature : {sig4("rTRC"), sig4("gTRC"), sig4("bTRC"), sig4("kTRC")}) {
    if (const TagRecord *tag = first(signature)) {
      const auto index = static_cast<std::uint32_t>(tag - record.tags.data());
      CurveRecord curve = read_curve(data_of(*tag), tag->offset, signature, index);
      record.curves.push_back(std::move(curve));
    }
  }
  relate_curves(record, profile);
  read_lut_curves(record, profile);
  note_report_lines(record, profile);

  const auto xyz_of = [&](std::uint32_t signature) -> std::optional<Xyz> {
    const TagRecord *tag = first(signature);
    return tag ? read_xyz(data_of(*tag), tag->offset) : std::nullopt;
  };
  record.primaries.stored = {xyz_of(sig4("rXYZ")), xyz_of(sig4("gXYZ")), xyz_of(sig4("bXYZ"))};
  record.luminance = xyz_of(sig4("lumi"));
  record.black = xyz_of(sig4("bkpt"));
  if (const TagRecord *chad = first(sig4("chad"))) {
    record.chad = read_chad(data_of(*chad), chad->offset);
    if (record.chad) {
      record.chad_inverse = invert(*record.chad);
    }
  }

  if (needs.colour) {
    fill_colour(record);
  }
  return record;
}

std::array<std::uint32_t, record_span_names> span_signatures(const ProfileRecord &record,
                                                             std::uint32_t span) {
  std::array<std::uint32_t, record_span_names> names{};
  if (span >= record.spans.size()) {
    return names;
  }
  std::uint32_t i = record.spans[span].first;
  for (std::size_t k = 0; k < names.size() && i < record.tags.size(); ++k) {
    names[k] = record.tags[i].signature;
    i = record.tags[i].next_in_span;
  }
  return names;
}

std::uint16_t days_in_month(std::uint16_t year, std::uint16_t month) {
  constexpr std::uint16_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) {
    return 0;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

bool valid_date(const DateTime &date) {
  return date.day >= 1 && date.day <= days_in_month(date.year, date.month) && date.hour <= 23 &&
         date.minute <= 59 && date.second <= 59;
}
