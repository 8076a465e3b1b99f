// Each span's data read once into its typed record, with what is wrong in it as faults: the
// plain types here, the LUTs in lut_data.cpp.
#include "record/tag_data_parts.h"

#include "format/types.h"
#include "record/power.h"
#include "record/record_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

// The types, by offset from the tag's start (each begins with its signature and 4 reserved
// bytes; those read in luts.cpp, curves.cpp and texts.cpp are drawn there):
//
//   XYZ, sf32, uf32, ui08-ui64   8   the numbers, 12, 4, 4, 1, 2, 4 or 8 bytes each
//   desc   after the Unicode part: ScriptCode code (2), count (1) and 67 bytes
//   sig    8   a signature
//   dtim   8   year, month, day, hour, minute, second (uInt16 each)
//   meas   8   observer (4), backing XYZ (12), geometry (4), flare u16Fixed16 (4),
//              illuminant (4)
//   view   8   illuminant XYZ (12), surround XYZ (12), illuminant type (4)
//   chrm   8   channels (2), colorant type (2), then x, y u16Fixed16 pairs
//   clrt   8   count (4), then 32-byte names each with three uInt16 PCS values
//   clro   8   count (4), then a byte each
//   pseq   8   count (4), then each profile's manufacturer, model (4 each), attributes (8),
//              technology (4), and a desc or mluc for its manufacturer, then its model
//   ncl2   8   vendor flags (4), count (4), device coordinates m (4), prefix and suffix
//              (32 each), then colours of a 32-byte name, 3 PCS and m device uInt16s
//   vcgt   8   form (4): 0 a table of channels (2), entries (2), entry size (2) and the
//              entries channel by channel; 1 a gamma, minimum and maximum for each of red,
//              green and blue (s15Fixed16)
//   dict   8   count (4), record size (4: 16, 24 or 32), then records of offset and size
//              pairs (name, value, display name, display value) from the tag's start

namespace {

// The number of s15Fixed16 parameters for each para function type, the type being the index: type
// 0 has 1 (the gamma alone) and type 3 has 5. The size of this array is also the test for a known
// type, so both readers of it change together with para_function.
constexpr std::array<std::uint64_t, 5> para_counts = {1, 3, 4, 5, 7};
constexpr std::uint64_t desc_script_bytes = 70;
// The fixed part before the first colour: 8 for the type head, 4 each for vendor flags, count and
// coordinates, then 32 each for prefix and suffix, which makes 84.
constexpr std::uint32_t ncl2_head = 84;

// The bytes from `at` to the declared end of the span's data.
std::uint64_t room_from(const SpanData &span, std::uint64_t at) {
  // This goes by the size the tag table declares, while span.data stops earlier where the profile
  // does. Readers use this room to judge a declared count and span.data to fetch bytes, so a
  // profile cut short is told apart from a count that is wrong. The result is 0 at or past the
  // end, so the subtraction cannot wrap.
  const std::uint64_t end = span.offset + span.size;
  return at < end ? end - at : 0;
}

// A word outside the extent reads as 0, the same as a stored 0. Callers that need to tell the two
// apart call be32_at and test the result.
std::uint32_t word(const Extent &data, std::uint64_t at) {
  return be32_at(data, at).value_or(0);
}

// The raw value is a signed count of 65536ths: raw 98304 (0x00018000) gives 1.5.
double s15(const Extent &data, std::uint64_t at) {
  return fixed16_at(data, at).value_or(Fixed16{}).raw / 65536.0;
}

Xyz xyz_at(const Extent &data, std::uint64_t at) {
  return {s15(data, at), s15(data, at + 4), s15(data, at + 8)};
}

// "its ncl2 declares 5 colours of 44 bytes; its 200 bytes hold 2".
void check_count(const SpanData &span, std::uint64_t first, std::uint64_t count,
                 std::uint64_t element, std::string_view one, std::string_view many,
                 std::vector<TagFault> &faults, std::string_view of = {}) {
  // Dividing the room keeps a large count times a large element from overflowing. For an ncl2 of
  // 200 bytes with colours of 44, the room after its 84-byte head is 116, which holds 2, so a
  // count of 5 is a fault. An element of 0 returns first, before either division by it.
  const std::uint64_t room = room_from(span, first);
  if (element == 0 || count <= room / element) {
    return;
  }
  // The message gives the whole size of the tag, head included, but the number held is worked out
  // from the room after `first`.
  faults.push_back(fault("count-past-tag", "its " + type_name(span.type) + " declares " +
                                               counted_text(count, one, many) + std::string(of) +
                                               "; its " + number_text(span.size) + " bytes hold " +
                                               number_text(room / element)));
}

// The row is used unchecked, so a type sent here from read_value must have one in type_row, with
// an element that is not 0. For XYZ the element is a whole triple while the view counts single
// 4-byte numbers, hence the factor of 3: a room of 32 bytes holds 2 triples, so 6 numbers, and the
// last 8 bytes are left out.
TypedValue read_array(const SpanData &span) {
  const TypeRow *row = type_row(span.type);
  const std::uint64_t at = span.offset + 8;
  const auto width = static_cast<std::uint8_t>(span.type == type_xyz ? 4 : row->element);
  const std::uint64_t count = room_from(span, at) / row->element * (span.type == type_xyz ? 3 : 1);
  const ArrayView values = view_of(span.data, at, count, width);
  if (span.type == type_xyz) {
    return XyzData{values};
  }
  return NumberArrayData{values};
}

TypedValue read_text_type(const SpanData &span, std::vector<TagFault> &faults) {
  TextData text;
  const std::uint64_t at = span.offset + 8;
  const std::uint64_t room = room_from(span, at);
  const Field<std::string_view> bytes = text_at(span.data, at, room);
  const std::uint64_t length = bytes ? bytes->size() : 0;
  // The text is terminated only where it stops short of its room and the byte after it can be
  // read. The second test matters where the profile ends inside the text: the length is then short
  // too, but no NUL was seen.
  text.terminated = length < room && inside(span.data, at + length, 1);
  text.text = ArrayView{at, length, 1};
  const bool held = inside(span.data, at, room); // the whole text lies in the profile
  // A text that the profile's end cuts off gets no fault here, since its NUL may have been in the
  // lost bytes.
  if (!text.terminated && held && room > 0) {
    faults.push_back(fault("text-not-terminated",
                           "its text has no NUL in its " + counted_text(room, "byte", "bytes")));
  } else if (!text.terminated && held) {
    faults.push_back(fault("text-not-terminated", "its text holds no bytes, not even a NUL"));
  }
  return text;
}

// The parts follow one another, so each start depends on the count before it, and a count that
// does not fit ends the reading with the earlier parts kept. With 5 ASCII bytes the Unicode head
// is at 17 and its characters at 25; with none of those the ScriptCode part also starts at 25, and
// the desc needs 95 bytes.
TypedValue read_desc(const SpanData &span, std::vector<TagFault> &faults) {
  DescData desc;
  const Extent &data = span.data;
  const std::uint64_t base = span.offset;
  const Field<std::uint32_t> count = be32_at(data, base + 8);
  if (!count) {
    return desc;
  }
  desc.ascii_count = *count;
  desc.ascii = view_of(data, base + 12, *count, 1);
  // The view above is already clipped to the bytes that exist, so `ascii` can be shorter than
  // `ascii_count`. Returning here keeps the later offsets, which add this count, inside the
  // declared data.
  if (*count > room_from(span, base + 12)) {
    check_count(span, base + 12, *count, 1, "ASCII byte", "ASCII bytes", faults);
    return desc;
  }
  // With a count of 0 this address is the last byte of the count field itself, so the test of the
  // count has to stay: it discards that byte instead of taking it for the end of the text.
  if (const Field<std::uint8_t> last = byte_at(data, base + 12 + *count - 1);
      *count > 0 && last && *last != 0) {
    faults.push_back(fault("text-not-terminated", "its desc's ASCII part of " +
                                                      counted_text(*count, "byte", "bytes") +
                                                      " does not end in NUL"));
  }
  const std::uint64_t unicode = base + 12 + *count;
  const Field<std::uint32_t> language = be32_at(data, unicode);
  const Field<std::uint32_t> units = be32_at(data, unicode + 4);
  if (!language || !units) {
    // The head can be missing because the tag ends or because the profile does. Only the first is
    // a fault of the desc, so the declared room must be under 8 bytes and what there is of it must
    // lie in the profile.
    if (room_from(span, unicode) < 8 && inside(span.data, unicode, room_from(span, unicode))) {
      faults.push_back(fault("count-past-tag", "its desc's Unicode part starts at byte " +
                                                   number_text(unicode - base) + "; its " +
                                                   number_text(span.size) +
                                                   " bytes leave no room for its 8-byte head"));
    }
    return desc;
  }
  desc.unicode_language = *language;
  desc.unicode_count = *units;
  desc.unicode = view_of(data, unicode + 8, *units, 2);
  if (*units > room_from(span, unicode + 8) / 2) {
    check_count(span, unicode + 8, *units, 2, "Unicode character", "Unicode characters", faults);
    return desc;
  }
  // The count is widened before it is doubled, because twice a 32-bit count can pass 32 bits.
  const std::uint64_t script = unicode + 8 + 2 * std::uint64_t{*units};
  // Measured from the tag's start, so that it compares directly with the declared size.
  const std::uint64_t needed = script + desc_script_bytes - base;
  if (needed > span.size) {
    faults.push_back(
        fault("count-past-tag", "its desc needs " + number_text(needed) +
                                    " bytes to the end of its " + number_text(desc_script_bytes) +
                                    "-byte ScriptCode part; it has " + number_text(span.size)));
    return desc;
  }
  // The declared size has been checked by now, but the profile may still end sooner; fields past
  // its end then read as 0 and the view is clipped.
  desc.script_code = be16_at(data, script).value_or(0);
  desc.script_count = byte_at(data, script + 2).value_or(0);
  desc.script = view_of(data, script + 3, desc_script_bytes - 3, 1);
  // The count is one byte and can say up to 255, while the field behind it has a fixed 67 bytes
  // whatever the count is.
  if (desc.script_count > desc_script_bytes - 3) {
    faults.push_back(fault("count-past-tag", "its desc's ScriptCode part declares " +
                                                 number_text(desc.script_count) +
                                                 " bytes; it holds 67"));
  }
  return desc;
}

// The code holds two characters, the first in the high byte: 'en' is 0x656E. Comparing with plain
// ranges keeps the answer independent of the locale.
bool lower_pair(std::uint16_t code) {
  const auto lower = [](unsigned c) { return c >= 'a' && c <= 'z'; };
  return lower(code >> 8) && lower(code & 0xFFu);
}

bool upper_pair(std::uint16_t code) {
  const auto upper = [](unsigned c) { return c >= 'A' && c <= 'Z'; };
  return upper(code >> 8) && upper(code & 0xFFu);
}

// A two-byte code as it reads: 'EN' where both are printable, else its hex.
std::string code_shown(std::uint16_t code) {
  // A quote mark counts as unprintable because the text is put between quotes. Both bytes must
  // pass: 0x656E shows as 'en', but 0x6500 shows as 0x6500.
  const auto printable = [](unsigned c) { return c >= 0x20 && c < 0x7F && c != '\''; };
  if (printable(code >> 8) && printable(code & 0xFFu)) {
    return std::string("'") + static_cast<char>(code >> 8) + static_cast<char>(code & 0xFFu) + "'";
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

// Empty means no problem. At most one problem is told for a record, the language before the
// country, and a country of 0 is accepted as none given.
std::string language_problem(const MlucEntry &record) {
  if (!lower_pair(record.language)) {
    return "language " + code_shown(record.language) + " is not two lower-case letters";
  }
  if (record.country != 0 && !upper_pair(record.country)) {
    return "country " + code_shown(record.country) + " is neither two upper-case letters nor 0";
  }
  return {};
}

// Records are stepped through by the size the tag declares, which may be more than 12, though only
// the first 12 bytes of each are read. The checks go on past the number of records kept, so a bad
// record far down is still counted.
TypedValue read_mluc_type(const SpanData &span, std::vector<TagFault> &faults) {
  MlucData mluc;
  const Extent &data = span.data;
  const std::uint64_t base = span.offset;
  const Field<std::uint32_t> count = be32_at(data, base + 8);
  const Field<std::uint32_t> size = be32_at(data, base + 12);
  if (!count || !size) {
    return mluc;
  }
  mluc.count = *count;
  mluc.record_size = *size;
  if (*size < 12) {
    // Records that overlap: none can be read.
    if (*count == 0) {
      return mluc;
    }
    faults.push_back(fault("bad-tag-size", "its mluc's records are " +
                                               counted_text(*size, "byte", "bytes") +
                                               " each, fewer than the 12 a record holds"));
    return mluc;
  }
  check_count(span, base + 16, *count, *size, "record", "records", faults,
              " of " + number_text(*size) + " bytes");
  // Only whole records within the declared size are visited. The size is at least 12 here, so the
  // division is sound. The profile may end sooner still, which the loop finds when a read fails.
  const std::uint64_t held = std::min<std::uint64_t>(*count, room_from(span, base + 16) / *size);
  std::uint64_t bad_language = 0;
  std::uint64_t past = 0;
  std::string first_language;
  std::string first_past;
  // take_step draws on one allowance shared by the spans of a profile, so tags that declare huge
  // tables cannot make the reading run on without limit. When it runs out the remaining records go
  // unchecked, without a fault.
  for (std::uint64_t r = 0; r < held && take_step(span); ++r) {
    const std::uint64_t at = base + 16 + r * *size;
    const Field<Be32Triple> words = be32_triple_at(data, at);
    if (!words) {
      break; // the rest lies past the profile's end
    }
    // The first word packs two codes: 0x656E5553 splits into language 0x656E ('en') and country
    // 0x5553 ('US'). The cast to 16 bits drops the language from the second.
    const MlucEntry record{static_cast<std::uint16_t>(words->first >> 16),
                           static_cast<std::uint16_t>(words->first), words->second, words->third};
    if (mluc.records.size() < record_most_mluc_entries) {
      mluc.records.push_back(record);
    }
    // The counter goes up only for a record with a problem, because && stops at an empty one. The
    // text is built for the first such record alone; later ones only add to the count.
    if (std::string problem = language_problem(record); !problem.empty() && bad_language++ == 0) {
      first_language = "its mluc record " + number_text(r + 1) + " of " + number_text(*count) +
                       ": its " + problem;
    }
    // The offset counts from the tag's start, so it is compared with the tag's whole size. The sum
    // is made in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and seem to fit.
    if (std::uint64_t{record.offset} + record.length > span.size && past++ == 0) {
      first_past = "its mluc record " + number_text(r + 1) + "'s text of " +
                   counted_text(record.length, "byte", "bytes") + " at byte " +
                   number_text(record.offset) + " runs past its " + number_text(span.size) +
                   " bytes";
    }
  }
  // The first bad record is described in full and the rest are only counted: 3 bad records end the
  // message with "(and 2 other records)". So a long table yields one fault of each kind, not one a
  // record.
  const auto more = [](std::uint64_t n) {
    return n > 1 ? " (and " + counted_text(n - 1, "other record", "other records") + ")"
                 : std::string();
  };
  if (past > 0) {
    faults.push_back(fault("count-past-tag", first_past + more(past)));
  }
  if (bad_language > 0) {
    faults.push_back(fault("bad-language", first_language + more(bad_language)));
  }
  return mluc;
}

// The reader is shared with curves that lie inside other tags. Here the curve is the whole tag, so
// its room is the span's size and `inner` is false, which words the fault as "its 14 bytes".
TypedValue read_curv_type(const SpanData &span, std::vector<TagFault> &faults) {
  return read_curv_at(span.data, span.offset, span.size, "its curv", false, faults);
}

TypedValue read_para_type(const SpanData &span, std::vector<TagFault> &faults) {
  return read_para_at(span.data, span.offset, span.size, "its para", false, faults);
}

TypedValue read_chrm(const SpanData &span, std::vector<TagFault> &faults) {
  ChrmData chrm;
  chrm.channels = be16_at(span.data, span.offset + 8).value_or(0);
  chrm.colorant = be16_at(span.data, span.offset + 10).value_or(0);
  // The view counts single numbers and check_count counts channels: 3 channels are 6 numbers of 4
  // bytes, or 3 pairs of 8.
  chrm.xy = view_of(span.data, span.offset + 12, std::uint64_t{chrm.channels} * 2, 4);
  check_count(span, span.offset + 12, chrm.channels, 8, "channel", "channels", faults);
  return chrm;
}

TypedValue read_clrt(const SpanData &span, std::vector<TagFault> &faults) {
  ClrtData clrt;
  clrt.count = word(span.data, span.offset + 8);
  clrt.first = span.offset + 12;
  // The nearer of the profile's end and the declared end, since `held` must count only colorants
  // whose bytes can be read. Each takes 38 bytes, a 32-byte name and three uInt16s: a clrt of 100
  // bytes wholly in the profile holds (100 - 12) / 38 = 2. The fault below goes by the declared
  // size alone.
  const std::uint64_t held_end = std::min(span.data.end, span.offset + span.size);
  clrt.held = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      clrt.count, held_end > clrt.first ? (held_end - clrt.first) / 38 : 0));
  check_count(span, clrt.first, clrt.count, 38, "colorant", "colorants", faults);
  return clrt;
}

TypedValue read_clro(const SpanData &span, std::vector<TagFault> &faults) {
  ClroData clro;
  clro.count = word(span.data, span.offset + 8);
  clro.order = view_of(span.data, span.offset + 12, clro.count, 1);
  check_count(span, span.offset + 12, clro.count, 1, "colorant", "colorants", faults);
  return clro;
}

// The bytes of a desc or mluc embedded at `at`, or nothing where it cannot be stepped over.
std::optional<std::uint64_t> embedded_text_length(const SpanData &span, std::uint64_t at) {
  const Extent &data = span.data;
  const Field<std::uint32_t> type = be32_at(data, at);
  // An empty field equals no type, so a signature that cannot be read falls through to the last
  // return.
  if (type == type_desc) {
    const Field<std::uint32_t> ascii = be32_at(data, at + 8);
    const Field<std::uint32_t> units = ascii ? be32_at(data, at + 16 + *ascii) : std::nullopt;
    if (!units) {
      return std::nullopt;
    }
    // The fixed parts are 12 bytes up to the ASCII text, 8 of Unicode head and 70 of ScriptCode.
    // With 5 ASCII bytes and no Unicode this gives 12 + 5 + 8 + 0 + 70 = 95.
    return 12 + std::uint64_t{*ascii} + 8 + 2 * std::uint64_t{*units} + desc_script_bytes;
  }
  if (type == type_mluc) {
    const Field<std::uint32_t> count = be32_at(data, at + 8);
    const Field<std::uint32_t> size = be32_at(data, at + 12);
    if (!count || !size || *size < 12) {
      return std::nullopt;
    }
    // An mluc stores no length of its own, so it ends at the furthest of its record table and its
    // texts, which may come in any order or be shared. Two records of 12 bytes end the table at
    // 40; texts of 10 bytes at 40 and 8 bytes at 50 move the end to 58.
    std::uint64_t end = 16 + std::uint64_t{*count} * *size;
    // The count is taken from the data unchecked, so the loop relies on a failed read or a spent
    // allowance to stop it early. Either gives no length at all, since a part of the records
    // cannot show where the last text ends.
    for (std::uint64_t r = 0; r < *count; ++r) {
      const Field<Be32Triple> words = be32_triple_at(data, at + 16 + r * *size);
      if (!words || !take_step(span)) {
        return std::nullopt;
      }
      end = std::max(end, std::uint64_t{words->third} + words->second);
    }
    return end;
  }
  return std::nullopt;
}

// Profiles vary in length, so each can be found only by stepping over the two texts of the one
// before. `whole` counts those read to their end, and the walk goes on after the list of kept
// entries is full so that this count stays right.
TypedValue read_pseq(const SpanData &span, std::vector<TagFault> &faults) {
  PseqData pseq;
  const Extent &data = span.data;
  pseq.count = word(data, span.offset + 8);
  const std::uint64_t end = span.offset + span.size;
  std::uint64_t at = span.offset + 12;
  std::uint32_t whole = 0;
  bool past = false; // a profile reaches past the data's end
  for (; whole < pseq.count; ++whole) {
    // The 20 fixed bytes are manufacturer, model, attributes and technology: 4 + 4 + 8 + 4.
    if (at + 20 > end) {
      past = true;
      break;
    }
    // Running out of steps says nothing about the data, so `past` stays false and no fault
    // follows.
    if (!take_step(span)) {
      break;
    }
    PseqEntry entry;
    entry.manufacturer = word(data, at);
    entry.model = word(data, at + 4);
    entry.attributes = std::uint64_t{word(data, at + 8)} << 32 | word(data, at + 12);
    entry.technology = word(data, at + 16);
    entry.manufacturer_text = at + 20;
    const std::optional<std::uint64_t> first = embedded_text_length(span, at + 20);
    if (!first || at + 20 + *first > end) {
      // Two failures part here. A known length that overruns shows that the tag is too short for
      // its count; an unknown length shows only that the walk cannot go on, and is not reported as
      // a count past the tag.
      past = first.has_value();
      break;
    }
    entry.model_text = at + 20 + *first;
    const std::optional<std::uint64_t> second = embedded_text_length(span, entry.model_text);
    if (!second || entry.model_text + *second > end) {
      past = second.has_value();
      break;
    }
    // The next profile starts on the byte after the second text, with no rounding up to a multiple
    // of 4.
    at = entry.model_text + *second;
    if (pseq.profiles.size() < record_most_pseq_entries) {
      pseq.profiles.push_back(entry);
    }
  }
  // Where the profile itself ends inside the span, the shortfall may be the missing bytes rather
  // than the count, so nothing is reported here.
  if (past && inside(data, span.offset, span.size)) {
    faults.push_back(fault("count-past-tag", "its pseq declares " +
                                                 counted_text(pseq.count, "profile", "profiles") +
                                                 "; its " + number_text(span.size) +
                                                 " bytes hold " + number_text(whole)));
  }
  return pseq;
}

TypedValue read_ncl2(const SpanData &span, std::vector<TagFault> &faults) {
  Ncl2Data ncl2;
  const Extent &data = span.data;
  ncl2.vendor_flags = word(data, span.offset + 8);
  ncl2.count = word(data, span.offset + 12);
  ncl2.device_coords = word(data, span.offset + 16);
  ncl2.prefix = span.offset + 20;
  ncl2.suffix = span.offset + 52;
  ncl2.first = span.offset + ncl2_head;
  // Each colour is a 32-byte name, three uInt16 PCS values and one uInt16 a device coordinate: 4
  // coordinates make 46 bytes. The sum is made in 64 bits because a stored coordinate count can
  // push it past 32; only the copy kept in the record is capped, and `held` is worked out from the
  // uncapped size.
  const std::uint64_t element = 38 + 2 * std::uint64_t{ncl2.device_coords};
  ncl2.element = static_cast<std::uint32_t>(std::min<std::uint64_t>(element, UINT32_MAX));
  const std::uint64_t held_end = std::min(data.end, span.offset + span.size);
  ncl2.held = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      ncl2.count, held_end > ncl2.first ? (held_end - ncl2.first) / element : 0));
  check_count(span, ncl2.first, ncl2.count, element, "colour", "colours", faults,
              " of " + number_text(element) + " bytes");
  return ncl2;
}

TypedValue read_vcgt(const SpanData &span, std::vector<TagFault> &faults) {
  VcgtData vcgt;
  const Extent &data = span.data;
  vcgt.form = word(data, span.offset + 8);
  if (vcgt.form == 0) {
    vcgt.channels = be16_at(data, span.offset + 12).value_or(0);
    vcgt.entries = be16_at(data, span.offset + 14).value_or(0);
    vcgt.entry_size = be16_at(data, span.offset + 16).value_or(0);
    const std::uint64_t count = std::uint64_t{vcgt.channels} * vcgt.entries;
    // The width is tested before it is narrowed to 8 bits, or an entry size of 257 would become 1.
    // Other sizes leave an empty view, but the size check below still uses the size as declared.
    const bool width_read = vcgt.entry_size == 1 || vcgt.entry_size == 2 || vcgt.entry_size == 4;
    vcgt.table = view_of(data, span.offset + 18, width_read ? count : 0,
                         static_cast<std::uint8_t>(width_read ? vcgt.entry_size : 0));
    // Counted from the tag's start: 3 channels of 256 entries of 2 bytes need 18 + 1536 = 1554
    // bytes. Three 16-bit factors fit easily in 64 bits.
    const std::uint64_t needed = 18 + count * vcgt.entry_size;
    if (needed > span.size) {
      faults.push_back(
          fault("count-past-tag", "its vcgt table needs " + number_text(needed) + " bytes (" +
                                      counted_text(vcgt.channels, "channel", "channels") + " of " +
                                      counted_text(vcgt.entries, "entry", "entries") + " of " +
                                      counted_text(vcgt.entry_size, "byte", "bytes") +
                                      "); it has " + number_text(span.size)));
    }
  } else if (vcgt.form == 1) {
    // Nine s15Fixed16 numbers from byte 12 end at 12 + 36 = 48, the size tested below. Numbers
    // past the profile's end read as 0.
    for (std::size_t k = 0; k < vcgt.formula.size(); ++k) {
      vcgt.formula[k] = s15(data, span.offset + 12 + 4 * k);
    }
    if (span.size < 48) {
      faults.push_back(fault("count-past-tag",
                             "its vcgt formula needs 48 bytes; it has " + number_text(span.size)));
    }
  }
  return vcgt;
}

TypedValue read_dict(const SpanData &span, std::vector<TagFault> &faults) {
  DictData dict;
  const Extent &data = span.data;
  dict.count = word(data, span.offset + 8);
  dict.record_size = word(data, span.offset + 12);
  // A record too short for one offset and size pair cannot be checked. Returning here also keeps a
  // size of 0 out of the divisions below.
  if (dict.record_size < 8) {
    return dict;
  }
  const std::uint64_t first = span.offset + 16;
  const std::uint64_t held =
      std::min<std::uint64_t>(dict.count, room_from(span, first) / dict.record_size);
  dict.held = static_cast<std::uint32_t>(held);
  check_count(span, first, dict.count, dict.record_size, "record", "records", faults,
              " of " + number_text(dict.record_size) + " bytes");
  // A record size of 24 gives 3 pairs. Bytes beyond the fourth pair, or too few to make up a pair,
  // are stepped over unread.
  const std::uint64_t pairs = std::min<std::uint64_t>(dict.record_size / 8, 4);
  for (std::uint64_t r = 0; r < held && take_step(span); ++r) {
    for (std::uint64_t p = 0; p < pairs; ++p) {
      const std::uint64_t at = first + r * dict.record_size + 8 * p;
      const Field<std::uint32_t> offset = be32_at(data, at);
      const Field<std::uint32_t> size = be32_at(data, at + 4);
      if (!offset || !size) {
        return dict;
      }
      // The first string that overruns ends the check, so a dict gets at most one such fault. The
      // offset counts from the tag's start and the sum is 64-bit, so it cannot wrap.
      if (std::uint64_t{*offset} + *size > span.size) {
        faults.push_back(
            fault("count-past-tag", "its dict record " + number_text(r + 1) + "'s string of " +
                                        counted_text(*size, "byte", "bytes") + " at byte " +
                                        number_text(*offset) + " runs past its " +
                                        number_text(span.size) + " bytes"));
        return dict;
      }
    }
  }
  return dict;
}

// Types of a fixed layout are read in place, with absent fields as 0; check_size has the say on
// their being too short. A type not named here yields monostate, which is no fault in itself.
TypedValue read_value(const SpanData &span, std::vector<TagFault> &faults) {
  const Extent &data = span.data;
  const std::uint64_t at = span.offset;
  switch (span.type) {
  case type_xyz:
  case type_sf32:
  case type_uf32:
  case type_ui08:
  case type_ui16:
  case type_ui32:
  case type_ui64: return read_array(span);
  case type_curv: return read_curv_type(span, faults);
  case type_para: return read_para_type(span, faults);
  case type_text: return read_text_type(span, faults);
  case type_desc: return read_desc(span, faults);
  case type_mluc: return read_mluc_type(span, faults);
  case type_sig: return SigData{word(data, at + 8)};
  case type_dtim: {
    const auto u16 = [&](std::uint64_t k) { return be16_at(data, at + 8 + 2 * k).value_or(0); };
    return DtimData{u16(0), u16(1), u16(2), u16(3), u16(4), u16(5)};
  }
  case type_meas:
    return MeasData{word(data, at + 8), xyz_at(data, at + 12), word(data, at + 24),
                    word(data, at + 28) / 65536.0, word(data, at + 32)};
  case type_view: return ViewData{xyz_at(data, at + 8), xyz_at(data, at + 20), word(data, at + 32)};
  case type_chrm: return read_chrm(span, faults);
  case type_clrt: return read_clrt(span, faults);
  case type_clro: return read_clro(span, faults);
  case type_pseq: return read_pseq(span, faults);
  case type_ncl2: return read_ncl2(span, faults);
  case type_vcgt: return read_vcgt(span, faults);
  case type_dict: return read_dict(span, faults);
  case type_mft1:
  case type_mft2: return read_mft(span, faults);
  case type_mab:
  case type_mba: return read_lut_ab(span, faults);
  default: return std::monostate{};
  }
}

// Data shorter than its type's fixed part, or an array that is not its head and whole numbers.
void check_size(const SpanData &span, std::vector<TagFault> &faults) {
  const TypeRow *row = type_row(span.type);
  if (!row) {
    return;
  }
  const std::string name = type_name(span.type);
  // The return inside this branch also guards the subtractions below, which are unsigned and would
  // wrap for a size under the fixed part.
  if (span.size < row->fixed) {
    faults.push_back(fault("bad-tag-size", "its " + name + " of " +
                                               counted_text(span.size, "byte", "bytes") +
                                               " is shorter than the " + number_text(row->fixed) +
                                               " bytes every " + name + " holds"));
    return;
  }
  // An array type: an 8-byte head, then numbers of one size and nothing else.
  const bool array = row->fixed == 8 && row->element > 0;
  // An sf32 of 22 bytes has 14 after its head: 3 values and 2 bytes over, so a fault. For XYZ the
  // value is the whole 12-byte triple.
  if (array && (span.size - row->fixed) % row->element != 0) {
    const std::uint32_t whole = (span.size - row->fixed) / row->element;
    const std::uint32_t over = (span.size - row->fixed) % row->element;
    faults.push_back(
        fault("bad-tag-size", "its " + name + " of " + counted_text(span.size, "byte", "bytes") +
                                  " is not its 8-byte head and whole " + number_text(row->element) +
                                  "-byte values: " + counted_text(whole, "value", "values") +
                                  " and " + counted_text(over, "byte", "bytes") + " over"));
  }
}

// A tone curve's function falling: its first fall, in words; empty where it never falls.
// Tables read their entries while `budget` lasts.
std::string curv_fall(const Extent &profile, const CurvData &curv, std::uint64_t &budget) {
  // A table larger than what is left of the budget is passed over whole and costs nothing, so
  // smaller tables after it can still be read. An empty result therefore means either that no fall
  // was found or that the table was not looked at.
  if (curv.form != CurveForm::Table || curv.table.count > budget) {
    return {};
  }
  budget -= curv.table.count;
  std::uint64_t before = entry_at(profile, curv.table, 0).value_or(0);
  for (std::uint64_t k = 1; k < curv.table.count; ++k) {
    const std::uint64_t value = entry_at(profile, curv.table, k).value_or(0);
    // Equal neighbours are not a fall. In 0, 100, 90 the message names 100, 90 and entry 2.
    if (value < before) {
      return "its curv table of " + counted_text(curv.declared, "entry", "entries") +
             " falls from " + number_text(before) + " to " + number_text(value) + " at entry " +
             number_text(k) + " (counting from 0)";
    }
    before = value;
  }
  return {};
}

// The para's function as stored, unclamped: where a gamma is negative it falls. Its own power,
// so that whether a curve falls is the same finding on every platform.
double para_function(const ParaData &para, double x) {
  // The parameters are indexed without a check, so the caller must first know that the type is at
  // most 4 and that its parameters are complete, as para_fall does.
  const std::vector<double> &p = para.params;
  const double g = p[0];
  // The base is held at 0 or more, because at x = -b / a rounding may leave it just below 0, and
  // types 3 and 4 choose their piece by d alone, whatever the sign of the base.
  const auto power = [&](double a, double b) { return portable_pow(std::max(a * x + b, 0.0), g); };
  // Whether x has reached the power piece in types 1 and 2. With a at 2 and b at -1 that is from x
  // = 0.5. An a of 0 has no such point, and the division is avoided by asking for the sign of b.
  const auto beyond = [&](double a, double b) { return a == 0 ? b > 0 : x >= -b / a; };
  switch (para.function_type) {
  case 0: return portable_pow(x, g);
  case 1: return beyond(p[1], p[2]) ? power(p[1], p[2]) : 0;
  case 2: return beyond(p[1], p[2]) ? power(p[1], p[2]) + p[3] : p[3];
  case 3: return x >= p[4] ? power(p[1], p[2]) : p[3] * x;
  default: return x >= p[4] ? power(p[1], p[2]) + p[5] : p[3] * x + p[6];
  }
}

// The samples are at k / 1024 for k from 0 to 1024, 1025 in all; a power of two makes each x exact
// in a double.
constexpr int para_samples = 1024;

std::string short_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Whether the samples below cannot fall, shown without a power a sample: no piece falls (no
// negative gamma, slope or factor), and where types 3 and 4 change piece at d the two samples
// either side of it do not drop. Rounding moves a sample far less than the samples' tolerance.
bool para_rises(const ParaData &para) {
  const std::vector<double> &p = para.params;
  if (p[0] < 0) {
    return false;
  }
  // Types 0 to 2 cannot drop at their change of piece: below it they are 0 or p[3], and beyond it
  // a power that is not negative is added to that. So the gamma and the slope a settle the matter.
  if (para.function_type <= 2) {
    return para.function_type == 0 || p[1] >= 0;
  }
  if (p[1] < 0 || p[3] < 0) {
    return false;
  }
  const double d = p[4];
  if (!(d > 0 && d <= 1)) {
    return true; // every sample on one piece
  }
  // For d = 0.04045 the product is 41.42, so k is 42 and the samples compared are 41 and 42. As d
  // is above 0 and at most 1, k lies from 1 to 1024 and both samples are in range.
  const double k = std::ceil(d * para_samples); // the first sample at or beyond d
  const double below = para_function(para, (k - 1) / para_samples);
  const double above = para_function(para, k / para_samples);
  // The tolerance must stay the same as in para_fall, or this shortcut would pass a curve that the
  // samples report as falling.
  return !std::isfinite(above) || !(above < below - 1e-9 * std::max(1.0, std::fabs(below)));
}

std::string para_fall(const ParaData &para) {
  // The order matters: para_rises indexes the parameters, so completeness and the type's range are
  // tested before it. Only a curve it cannot clear costs the 1025 samples.
  if (!para.complete || para.function_type >= para_counts.size() || para_rises(para)) {
    return {};
  }
  std::optional<double> before;
  double before_x = 0;
  for (int k = 0; k <= para_samples; ++k) {
    const double x = static_cast<double>(k) / para_samples;
    const double y = para_function(para, x);
    // A sample that is not finite breaks the chain, so the next finite one starts afresh and is
    // not compared across the gap.
    if (!std::isfinite(y)) {
      before.reset();
      continue;
    }
    // A drop counts only beyond one part in 1e9 of the earlier value, or 1e-9 flat where that
    // value is under 1, so that rounding is not told as a fall.
    if (before && y < *before - 1e-9 * std::max(1.0, std::fabs(*before))) {
      return "its para of function type " + std::to_string(para.function_type) + " falls from " +
             short_number(*before) + " at x " + short_number(before_x) + " to " + short_number(y) +
             " at x " + short_number(x);
    }
    before = y;
    before_x = x;
  }
  return {};
}

bool is_trc(std::uint32_t signature) {
  return signature == sig4("rTRC") || signature == sig4("gTRC") || signature == sig4("bTRC") ||
         signature == sig4("kTRC");
}

// Some entry of the span is a tone curve.
bool span_has_trc(const ProfileRecord &record, const SpanRecord &span) {
  // Tags that share the same data are chained by next_in_span; an index at or past the end of the
  // table stops the walk. One match is enough, because the curve is judged once for its span and
  // not once a tag.
  for (std::uint32_t i = span.first; i < record.tags.size(); i = record.tags[i].next_in_span) {
    if (is_trc(record.tags[i].signature)) {
      return true;
    }
  }
  return false;
}

// The faults of one code, the first record_most_faults_per_code in table order kept.
struct FaultBucket {
  // A view and not a copy, so the characters of the code must outlive the buckets; the codes named
  // in this file are string literals.
  std::string_view code;
  std::vector<TagFault> kept;
  std::uint64_t unlisted = 0;
};

// The reference points into the vector, and a later call that adds a bucket may move it. Use it
// before looking up another code.
FaultBucket &bucket_of(std::vector<FaultBucket> &buckets, std::string_view code) {
  const auto found = std::find_if(buckets.begin(), buckets.end(),
                                  [&](const FaultBucket &bucket) { return bucket.code == code; });
  return found != buckets.end() ? *found : buckets.emplace_back(FaultBucket{code, {}, 0});
}

// Whether a fault of `entry` would be kept: false counts it unlisted now.
bool keeps(FaultBucket &bucket, std::uint32_t entry) {
  if (bucket.kept.size() < record_most_faults_per_code) {
    return true;
  }
  // A full bucket keeps the lowest entries. With a limit of 2 and entries 3 and 7 kept, a fault of
  // entry 5 pushes out 7 and is kept itself. One fault goes unlisted whichever way it falls, so
  // the count goes up before the choice. An equal entry does not displace one already there.
  const auto last =
      std::max_element(bucket.kept.begin(), bucket.kept.end(),
                       [](const TagFault &a, const TagFault &b) { return a.entry < b.entry; });
  ++bucket.unlisted;
  // The erased place is meant for the new fault, so a caller that gets true must push it.
  if (entry < last->entry) {
    bucket.kept.erase(last);
    return true;
  }
  return false;
}

void keep(std::vector<FaultBucket> &buckets, TagFault found) {
  FaultBucket &bucket = bucket_of(buckets, found.code);
  if (keeps(bucket, found.entry)) {
    bucket.kept.push_back(std::move(found));
  }
}

// The pad bytes after each span's data that are not zero: one fault a span, on the entry whose
// data they follow. Pad bytes are the at most 3 up to the next tag's data or the profile's end;
// 4 or more are data that nothing points at, which `gap` grades.
void check_padding(const ProfileRecord &record, const Extent &profile,
                   std::vector<FaultBucket> &buckets) {
  // The spans are walked in the order of the record, which has to be by offset for the gaps to
  // come out right. `furthest` is the furthest end so far and `before` the entry whose data
  // reaches it, so spans that overlap or nest leave no false gap between them.
  constexpr std::uint64_t most_pad = 3;
  std::uint64_t furthest = 0;
  std::uint32_t before = record_no_entry;
  const auto look = [&](std::uint64_t start, std::uint64_t pad_end, std::string_view next) {
    if (before == record_no_entry || pad_end <= start || pad_end - start > most_pad) {
      return;
    }
    for (std::uint64_t at = start; at < pad_end; ++at) {
      const std::uint8_t value = byte_at(profile, at).value_or(0);
      if (value == 0) {
        continue;
      }
      FaultBucket &bucket = bucket_of(buckets, "pad-not-zero");
      // Asked before the message is written, so a fault that would be dropped costs no text. The
      // entry is set here because read_tag_data sets it only for the faults of its own loop.
      if (keeps(bucket, before)) {
        bucket.kept.push_back(
            fault("pad-not-zero", "byte " + number_text(at) + ", of the " +
                                      counted_text(pad_end - start, "pad byte", "pad bytes") +
                                      " between its data and " + std::string(next) + ", is " +
                                      hex_byte(value) + ", not 0"));
        bucket.kept.back().entry = before;
      }
      // One byte that is not 0 is enough; the rest of this pad is not looked at.
      return;
    }
  };
  for (const SpanRecord &span : record.spans) {
    if (span.size == 0) {
      continue;
    }
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{span.offset} + span.size, profile.end);
    // Pad bytes start after the tag table, whatever a hostile entry points at.
    const std::uint64_t start = std::max(furthest, record.table_end);
    // With data ending at 130 and the next tag at 132, bytes 130 and 131 are the pad. A span that
    // starts inside earlier data has no gap before it.
    if (span.offset > start) {
      look(start, std::min<std::uint64_t>(span.offset, profile.end),
           "the next tag's at " + number_text(span.offset));
    }
    // A span nested in a longer one does not take over as `before`, so the pad stays with the
    // entry whose data it really follows.
    if (before == record_no_entry || end > furthest) {
      furthest = end;
      before = span.first;
    }
  }
  // The last gap has no span after it to set off the check, so it is looked at here, up to the
  // profile's end.
  look(std::max(furthest, record.table_end), profile.end, "the profile's end");
}

} // namespace

// The entry is 0 only until the caller knows better: read_tag_data and check_padding both
// overwrite it before the fault is listed.
TagFault fault(std::string_view code, std::string message) {
  return TagFault{code, 0, std::move(message)};
}

std::string hex_byte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

// The count is cut to what the extent holds, so a view never promises entries beyond it: at 100
// with an end of 131 and a width of 2, a count of 20 becomes 15. A width of 0 gives an empty view
// and no division. The view holds an offset, not a pointer, so reading it takes the profile again.
ArrayView view_of(const Extent &data, std::uint64_t at, std::uint64_t count, std::uint8_t width) {
  const std::uint64_t held = data.end > at && width > 0 ? (data.end - at) / width : 0;
  return ArrayView{at, std::min(count, held), width};
}

std::string number_text(std::uint64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 5) {
    return digits;
  }
  // Spaces go in from the right, so that an insertion does not shift the places still to come:
  // 1234567 becomes "1234 567" and then "1 234 567". Numbers of up to four digits are returned
  // whole above.
  for (std::size_t at = digits.size() - 3; at > 0; at = at > 3 ? at - 3 : 0) {
    digits.insert(at, " ");
  }
  return digits;
}

std::string counted_text(std::uint64_t value, std::string_view one, std::string_view many) {
  return number_text(value) + " " + std::string(value == 1 ? one : many);
}

std::string type_name(std::uint32_t type) {
  std::string name = signature_text(type);
  while (!name.empty() && name.back() == ' ') {
    name.pop_back();
  }
  return name;
}

// Type 3 takes 12 + 4 * 5 = 32 bytes. For an unknown type only the 12 bytes of head are certain.
std::uint64_t para_length(std::uint16_t function_type) {
  return function_type < para_counts.size() ? 12 + 4 * para_counts[function_type] : 12;
}

namespace {

// "its 14 bytes", or for a curve inside another tag "the 40 bytes from it to the tag's end".
std::string room_text(std::uint64_t room, bool inner) {
  return inner ? "the " + counted_text(room, "byte", "bytes") + " from it to the tag's end"
               : "its " + counted_text(room, "byte", "bytes");
}

} // namespace

// The count picks the form: 1 is a gamma, more is a table, and 0 leaves the form that CurvData
// starts with. `data` limits what is read, while `room` is only what the tag declares and decides
// the fault.
CurvData read_curv_at(const Extent &data, std::uint64_t at, std::uint64_t room,
                      const std::string &what, bool inner, std::vector<TagFault> &faults) {
  CurvData curv;
  const Field<std::uint32_t> count = be32_at(data, at + 8);
  if (!count) {
    return curv;
  }
  curv.declared = *count;
  if (*count == 1) {
    curv.form = CurveForm::Gamma;
    // The single entry is a u8Fixed8 number and not a table value: 0x0233 is 563 / 256, about 2.2.
    curv.gamma = be16_at(data, at + 12).value_or(0) / 256.0;
  } else if (*count > 1) {
    curv.form = CurveForm::Table;
    curv.table = view_of(data, at + 12, *count, 2);
  }
  // The test for 12 keeps the unsigned subtraction from wrapping. A room of 14 holds 1 entry, so a
  // count of 2 is a fault while a lone gamma just fits.
  const std::uint64_t entries_room = room > 12 ? (room - 12) / 2 : 0;
  if (*count > entries_room) {
    faults.push_back(fault("count-past-tag",
                           what + " declares " + counted_text(*count, "entry", "entries") + "; " +
                               room_text(room, inner) + " hold " + number_text(entries_room)));
  }
  return curv;
}

ParaData read_para_at(const Extent &data, std::uint64_t at, std::uint64_t room,
                      const std::string &what, bool inner, std::vector<TagFault> &faults) {
  ParaData para;
  const Field<std::uint16_t> type = be16_at(data, at + 8);
  if (!type) {
    return para;
  }
  para.function_type = *type;
  if (*type >= para_counts.size()) {
    faults.push_back(fault("bad-para-function", what + "'s function type is " +
                                                    std::to_string(*type) + ", not one of 0 to 4"));
    return para;
  }
  const std::uint64_t needed = para_counts[*type];
  // Two limits end the loop early: the declared room in its condition and the end of the readable
  // data in the failed read.
  for (std::uint64_t k = 0; k < needed && 12 + 4 * (k + 1) <= room; ++k) {
    const Field<Fixed16> value = fixed16_at(data, at + 12 + 4 * k);
    if (!value) {
      break;
    }
    para.params.push_back(value->raw / 65536.0);
  }
  // Code that indexes the parameters must test this first. A para cut off by the profile's end is
  // left incomplete without a fault from here, since the fault below looks at the declared room
  // alone: type 3 in a room of 28 holds (28 - 12) / 4 = 4 of its 5.
  para.complete = para.params.size() == needed;
  const std::uint64_t held = room > 12 ? (room - 12) / 4 : 0;
  if (held < needed) {
    faults.push_back(
        fault("count-past-tag", what + " of function type " + std::to_string(*type) + " needs " +
                                    counted_text(needed, "parameter", "parameters") + "; " +
                                    room_text(room, inner) + " hold " + number_text(held)));
  }
  return para;
}

// Values come back as stored, unsigned and unscaled. An index past the view, or a width other than
// 1, 2, 4 or 8, gives nothing.
Field<std::uint64_t> entry_at(const Extent &profile, const ArrayView &view, std::uint64_t k) {
  if (k >= view.count) {
    return std::nullopt;
  }
  const std::uint64_t at = view.at + k * view.width;
  switch (view.width) {
  case 1: return byte_at(profile, at);
  case 2: return be16_at(profile, at);
  case 4: return be32_at(profile, at);
  case 8: {
    const Field<std::uint32_t> high = be32_at(profile, at);
    const Field<std::uint32_t> low = be32_at(profile, at + 4);
    if (!high || !low) {
      return std::nullopt;
    }
    return std::uint64_t{*high} << 32 | *low;
  }
  default: return std::nullopt;
  }
}

bool entries_at(const Extent &profile, const ArrayView &view, std::uint64_t first,
                std::uint64_t count, std::vector<std::uint16_t> &out) {
  // Comparing with view.count - first, once first is known not to exceed it, avoids a sum that
  // could wrap. On either false return `out` is left untouched.
  if ((view.width != 1 && view.width != 2) || first > view.count || count > view.count - first) {
    return false;
  }
  const Field<std::span<const std::uint8_t>> bytes =
      bytes_at(profile, view.at + first * view.width, count * view.width);
  if (!bytes) {
    return false;
  }
  // Held, so `count` entries are fewer than the image's bytes. One loop for each width, which
  // the compiler unrolls: CLUTs of a hundred thousand entries go through here.
  const std::uint8_t *b = bytes->data();
  const std::size_t start = out.size();
  // The entries are appended after what `out` already holds. The pointer is taken after the
  // resize, which may move the storage.
  out.resize(start + static_cast<std::size_t>(count));
  std::uint16_t *to = out.data() + start;
  if (view.width == 1) {
    // Bytes are widened but not scaled, so 255 stays 255; the caller must go by view.width to know
    // the full range.
    std::copy(b, b + count, to);
  } else {
    for (std::uint64_t k = 0; k < count; ++k) {
      to[k] = static_cast<std::uint16_t>(b[2 * k] << 8 | b[2 * k + 1]);
    }
  }
  return true;
}

Field<double> fixed_at(const Extent &profile, const ArrayView &view, std::uint64_t k,
                       bool is_signed) {
  if (view.width != 4) {
    return std::nullopt;
  }
  const Field<std::uint64_t> raw = entry_at(profile, view, k);
  if (!raw) {
    return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(*raw);
  // The same bits read two ways: 0xFFFF0000 is -1.0 signed and 65535.0 unsigned. The cast to 32
  // bits comes first so that the sign bit lands in place.
  return is_signed ? static_cast<std::int32_t>(bits) / 65536.0 : bits / 65536.0;
}

// Null where the tag does not exist or its span lies beyond those that were typed. The pointer
// goes into record.tag_data, so it is good only until that vector changes.
const TagData *typed_of(const ProfileRecord &record, std::uint32_t index) {
  if (index >= record.tags.size() || record.tags[index].span >= record.tag_data.size()) {
    return nullptr;
  }
  return &record.tag_data[record.tags[index].span];
}

// Takes the k-th whole triple, so k = 1 reads numbers 3, 4 and 5. If one of them cannot be read
// there is no value at all.
Field<Xyz> xyz_value_at(const Extent &profile, const XyzData &data, std::uint64_t k) {
  const Field<double> x = fixed_at(profile, data.values, 3 * k);
  const Field<double> y = fixed_at(profile, data.values, 3 * k + 1);
  const Field<double> z = fixed_at(profile, data.values, 3 * k + 2);
  if (!x || !y || !z) {
    return std::nullopt;
  }
  return Xyz{*x, *y, *z};
}

void read_tag_data(ProfileRecord &record, const Extent &profile) {
  std::vector<FaultBucket> buckets;
  // Faults found before this step go through the same buckets, so the limit for each code covers
  // them and the new ones together.
  for (const TagFault &earlier : record.faults) {
    keep(buckets, earlier);
  }
  const std::size_t typed = std::min<std::size_t>(record.spans.size(), record_most_typed_spans);
  record.tag_data.reserve(typed);
  // Both allowances are for the whole profile, not for each span, so a profile with many large
  // tags cannot multiply the work.
  std::uint64_t budget = record_monotony_budget;
  std::uint64_t steps = record_most_steps;
  for (std::size_t s = 0; s < typed; ++s) {
    const SpanRecord &span = record.spans[s];
    // A record is added for each span taken, even one too short for a signature, because typed_of
    // looks it up by the span's own index. Skipping one would shift those after it.
    TagData &typed_record = record.tag_data.emplace_back();
    typed_record.span = static_cast<std::uint32_t>(s);
    if (span.size < 4) {
      continue;
    }
    const std::uint64_t end = std::uint64_t{span.offset} + span.size;
    // The readable part ends at the nearer of the span's end and the profile's. A span that starts
    // at or past the profile's end gets an end of 0, so there is nothing to read in it.
    const Extent held{profile.image, profile.size_word,
                      span.offset < profile.end ? std::min(end, profile.end) : 0};
    SpanData data{held, span.offset, span.size, 0, &steps};
    const Field<std::uint32_t> type = be32_at(data.data, span.offset);
    if (!type) {
      continue;
    }
    data.type = typed_record.type = *type;
    std::vector<TagFault> faults;
    check_size(data, faults);
    typed_record.value = read_value(data, faults);
    // Only a curve that some tag uses as a tone curve is expected not to fall, so the same data
    // under other tags is not searched and costs no budget.
    if (span_has_trc(record, span)) {
      std::string fall;
      if (const auto *curv = std::get_if<CurvData>(&typed_record.value)) {
        fall = curv_fall(profile, *curv, budget);
      } else if (const auto *para = std::get_if<ParaData>(&typed_record.value)) {
        fall = para_fall(*para);
      }
      if (!fall.empty()) {
        faults.push_back(fault("non-monotonic-curve", std::move(fall)));
      }
    }
    // Faults of shared data are put on the first entry of the span, once, and not repeated for the
    // others.
    for (TagFault &found : faults) {
      found.entry = span.first;
      keep(buckets, std::move(found));
    }
  }
  if (record.header && record.header->version_major == 4) {
    check_padding(record, profile, buckets);
  }
  // Safe to empty now because the earlier faults were copied into the buckets at the start.
  record.faults.clear();
  for (FaultBucket &bucket : buckets) {
    record.faults.insert(record.faults.end(), std::make_move_iterator(bucket.kept.begin()),
                         std::make_move_iterator(bucket.kept.end()));
    if (bucket.unlisted > 0) {
      const auto counted =
          std::find_if(record.faults_unlisted.begin(), record.faults_unlisted.end(),
                       [&](const FaultCount &c) { return c.code == bucket.code; });
      // An earlier step may already have left a count for this code, so the new number is added to
      // it and not listed twice.
      if (counted != record.faults_unlisted.end()) {
        counted->unlisted += bucket.unlisted;
      } else {
        record.faults_unlisted.push_back({bucket.code, bucket.unlisted});
      }
    }
  }
  // A stable sort, so faults of one entry stay in the order of their buckets, which is the order
  // in which each code first turned up.
  std::stable_sort(record.faults.begin(), record.faults.end(),
                   [](const TagFault &a, const TagFault &b) { return a.entry < b.entry; });
}
