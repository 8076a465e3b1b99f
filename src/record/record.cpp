// The profile record: the header, the tag table with its spans and rows, the texts, curves
// and colour tags of a loaded profile, read once.
#include "record/record.h"

#include "decode/md5.h"
#include "decode/signature.h"
#include "format/layout.h"
#include "format/tags.h"
#include "format/types.h"
#include "record/record_parts.h"
#include "transform/calibration.h"
#include "transform/gamut_solid.h"
#include "transform/round_trip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

// The header and the tag table lie where format/layout.h says (all big-endian); the version's
// major byte is binary-coded decimal, its minor byte two nibbles. The colour tags, by offset
// from the tag's start:
//
//   XYZType ('XYZ '): wtpt, bkpt, lumi, rXYZ, gXYZ, bXYZ
//     0     4   type signature
//     8    12   X, Y, Z (s15Fixed16Numbers)
//
//   s15Fixed16ArrayType ('sf32'): chad
//     0     4   type signature
//     8    36   the matrix's nine numbers, row by row

namespace {

// The record knows a tag whose types the format fixes (format/tags.h), in either version: it
// marks another type unexpected, and counts the tag's entries.
constexpr std::size_t known_count = std::size(tag_rows);
constexpr std::uint32_t not_known = UINT32_MAX;

constexpr bool fixes_types(const TagRow &row) {
  return row.v2.count > 0 || row.v4.count > 0;
}

// The known tag's place in tag_rows, or not_known; one look (format/tags.h's index).
std::uint32_t known_place(std::uint32_t signature) {
  const TagRow *row = tag_row(signature);
  return row && fixes_types(*row) ? static_cast<std::uint32_t>(row - std::begin(tag_rows))
                                  : not_known;
}

bool type_allowed(std::uint32_t place, std::uint32_t type) {
  const TagRow &row = tag_rows[place];
  return allows_type(row.v2, type) || allows_type(row.v4, type);
}

// What one pass over the entries finds.
struct Scan {
  std::array<std::uint32_t, known_count> first; // the first entry of each tag the record reads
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
  h.cmm = u32(header_cmm_offset);
  const std::uint8_t major = u8(header_version_offset);
  const std::uint8_t minor = u8(header_version_offset + 1);
  h.version_major = static_cast<std::uint8_t>(major / 16 * 10 + major % 16);
  h.version_minor = static_cast<std::uint8_t>(minor >> 4);
  h.version_bugfix = static_cast<std::uint8_t>(minor & 0xF);
  h.version_reserved = u16(header_version_offset + 2);
  h.device_class = u32(header_class_offset);
  h.colour_space = u32(header_space_offset);
  h.pcs = u32(header_pcs_offset);
  const auto date = [&](std::uint64_t k) { return u16(header_date_offset + 2 * k); };
  h.date = {date(0), date(1), date(2), date(3), date(4), date(5)};
  h.date_valid = valid_date(h.date);
  h.magic = u32(header_magic_offset);
  h.platform = u32(header_platform_offset);
  h.flags = u32(header_flags_offset);
  h.manufacturer = u32(header_manufacturer_offset);
  h.model = u32(header_model_offset);
  h.attributes =
      std::uint64_t{u32(header_attributes_offset)} << 32 | u32(header_attributes_offset + 4);
  h.intent = u32(header_intent_offset);
  h.illuminant = xyz_value(s15(header_illuminant_offset), s15(header_illuminant_offset + 4),
                           s15(header_illuminant_offset + 8));
  h.creator = u32(header_creator_offset);
  for (std::size_t k = 0; k < h.id.size(); ++k) {
    h.id[k] = u8(header_id_offset + k);
  }
  for (std::size_t k = 0; k < h.reserved.size(); ++k) {
    h.reserved[k] = u8(header_reserved_offset + k);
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
      if (tag_rows[place].record_reads && scan.first[place] == not_known) {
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
  case type_mab:
  case type_mba:
  case type_mft1:
  case type_mft2: note = read_lut_note(data, tag.offset, *tag.type); break;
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
  // The first entry of a tag the record reads, if any.
  const auto first = [&](std::uint32_t signature) -> const TagRecord * {
    const std::uint32_t place = known_place(signature);
    const std::uint32_t index = place == not_known ? not_known : scan.first[place];
    return index == not_known ? nullptr : &record.tags[index];
  };

  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    record.rows[i].note = read_note(data_of(record.tags[i]), record.tags[i], wishes);
  }

  const TagRecord *desc = needs.views ? first(sig4("desc")) : nullptr;
  const TagRecord *cprt = needs.views ? first(sig4("cprt")) : nullptr;
  if (desc) {
    ChosenText text = read_text(data_of(*desc), desc->offset, wishes);
    record.description = std::move(text.text);
    record.description_language = std::move(text.language);
    record.text_count = list_texts(data_of(*desc), desc->offset, desc->signature, record.texts);
  }
  if (cprt) {
    record.copyright = read_text(data_of(*cprt), cprt->offset, wishes).text;
    record.text_count = saturated_sum(
        record.text_count, list_texts(data_of(*cprt), cprt->offset, cprt->signature, record.texts));
  }

  const TagRecord *wtpt = first(sig4("wtpt"));
  if (wtpt) {
    record.white.stored = read_xyz(data_of(*wtpt), wtpt->offset);
  }

  // The tone curves the colour figures take too.
  if (needs.views || needs.colour) {
    for (const std::uint32_t signature : {sig4("rTRC"), sig4("gTRC"), sig4("bTRC"), sig4("kTRC")}) {
      if (const TagRecord *tag = first(signature)) {
        const auto index = static_cast<std::uint32_t>(tag - record.tags.data());
        // TRCs whose data is the same (one gamma for all three, shared or stored three
        // times) read the same: copied.
        const auto same_data = std::find_if(
            record.curves.begin(), record.curves.end(), [&](const CurveRecord &earlier) {
              const TagRecord &other = record.tags[earlier.index];
              if (other.size != tag->size) {
                return false;
              }
              if (other.offset == tag->offset) {
                return true;
              }
              const auto mine = bytes_at(profile, tag->offset, tag->size);
              const auto theirs = bytes_at(profile, other.offset, other.size);
              return mine && theirs && std::equal(mine->begin(), mine->end(), theirs->begin());
            });
        CurveRecord curve = same_data != record.curves.end()
                                ? *same_data
                                : read_curve(data_of(*tag), tag->offset, signature, index);
        if (same_data != record.curves.end() && curve.kind == CurveKind::Table) {
          // As read_curve gives it here: its table where this tag's data holds it.
          curve.table_at = curve.table_at - record.tags[same_data->index].offset + tag->offset;
        }
        curve.tag = signature;
        curve.index = index;
        record.curves.push_back(std::move(curve));
      }
    }
  }
  if (needs.views) {
    relate_curves(record, profile);
    read_lut_curves(record, profile);
    note_report_lines(record, profile);
  }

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
    const DeviceTransforms transforms = device_transforms(record, profile);
    fill_gamut(record, transforms.forward, needs.views && needs.boundary);
    record.gamut.boundary_left_out = !(needs.views && needs.boundary);
    record.round_trip = round_trip(record, transforms);
    record.calibration = calibration(record, profile);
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
