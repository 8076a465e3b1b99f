// The record's texts: desc, mluc and text tags, decoded to UTF-8, and the mluc record the
// caller's languages choose.
#include "record/record_parts.h"

#include "decode/signature.h"
#include "decode/utf8.h"
#include "format/types.h"

#include <algorithm>
#include <limits>

// The three text types, by offset from the tag's start:
//
//   textType ('text')
//     0     4   type signature
//     8   to NUL  7-bit ASCII
//
//   textDescriptionType ('desc', ICC v2)
//     0     4   type signature
//     8     4   ASCII count n, the NUL included
//    12     n   ASCII text
//    12+n   4   Unicode language code
//    16+n   4   Unicode count m, in UTF-16 code units
//    20+n  2m   UTF-16BE text (then a ScriptCode part, not read)
//
//   multiLocalizedUnicodeType ('mluc', ICC v4)
//     0     4   type signature
//     8     4   record count
//    12     4   record size (12)
//    16 + r * size, record r:
//           2   language (ISO 639-1, two letters)
//           2   country (ISO 3166, two letters)
//           4   text length in bytes
//           4   text offset from the tag's start; the text is UTF-16BE
//
// 8-bit text is 7-bit ASCII by the format; bytes beyond it are read as UTF-8 where they are
// valid UTF-8 (as profile makers that break the rule mostly write) and are U+FFFD otherwise,
// so that the record's text is always valid UTF-8 and nothing that was readable is lost.

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD

// Lower-case ASCII letters and most else: the mluc codes compared with the wishes fold so.
constexpr std::uint16_t fold = 0x2020;
constexpr std::uint16_t english = 0x656E;       // "en"
constexpr std::uint16_t united_states = 0x7573; // "us"

void append_utf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A two-character code as written: letters and digits only, else empty.
std::string code_text(std::uint16_t code) {
  const auto shown = [](unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  const unsigned a = code >> 8;
  const unsigned b = code & 0xFFu;
  if (!shown(a) || !shown(b)) {
    return {};
  }
  return {static_cast<char>(a), static_cast<char>(b)};
}

// At most `units` (and record_most_text_units) UTF-16BE code units from `offset`, up to the
// data's end, as UTF-8.
std::string utf16_text(const Extent &data, std::uint64_t offset, std::uint64_t units) {
  std::vector<std::uint16_t> read;
  const std::uint64_t most = std::min<std::uint64_t>(units, record_most_text_units);
  read.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(most, 64)));
  for (std::uint64_t k = 0; k < most; ++k) {
    const Field<std::uint16_t> unit = be16_at(data, offset + 2 * k);
    if (!unit) {
      break;
    }
    read.push_back(*unit);
  }
  return utf8_from_utf16(read);
}

// At most `most` (and record_most_text_units) bytes from `offset`, up to a NUL or the data's
// end, as UTF-8; empty where `offset` lies outside.
std::string byte_text(const Extent &data, std::uint64_t offset, std::uint64_t most) {
  const Field<std::string_view> bytes =
      text_at(data, offset,
              static_cast<std::size_t>(std::min<std::uint64_t>(most, record_most_text_units)));
  return bytes ? utf8_from_bytes(*bytes) : std::string();
}

// textDescriptionType: the ASCII part, as many bytes as its count says up to a NUL; when that
// is empty, the Unicode part behind it.
ChosenText read_description(const Extent &data, std::uint64_t offset) {
  ChosenText chosen;
  const Field<std::uint32_t> count = be32_at(data, offset + 8);
  if (!count) {
    chosen.error = "the description is cut short";
    return chosen;
  }
  std::string text = byte_text(data, offset + 12, *count);
  if (text.empty()) {
    const std::uint64_t unicode = offset + 12 + *count;
    const Field<std::uint32_t> units = be32_at(data, unicode + 4);
    if (units) {
      text = utf16_text(data, unicode + 8, *units);
    }
  }
  chosen.text = std::move(text);
  return chosen;
}

// An mluc's count and record size, or why they cannot be used.
struct MlucTable {
  std::uint32_t count = 0;
  std::uint32_t record_size = 0;
  std::uint64_t searched = 0; // records whose 12 bytes can be looked at
  std::string error;
};

MlucTable mluc_table(const Extent &data, std::uint64_t offset) {
  MlucTable table;
  const Field<std::uint32_t> count = be32_at(data, offset + 8);
  const Field<std::uint32_t> record_size = be32_at(data, offset + 12);
  if (!count || !record_size) {
    table.error = "the text records are cut short";
    return table;
  }
  table.count = *count;
  table.record_size = *record_size;
  if (*record_size < 12) {
    table.error = "the text record size is " + std::to_string(*record_size) + ", less than 12";
    return table;
  }
  // Only records that start inside the data are looked at, whatever the count says.
  const std::uint64_t first = offset + 16;
  const std::uint64_t fit = data.end > first ? (data.end - first) / *record_size : 0;
  table.searched = std::min<std::uint64_t>({*count, fit, record_most_records_searched});
  return table;
}

// Record r's text, when its bytes lie inside the data.
struct MlucRecord {
  std::uint16_t language = 0, country = 0;
  std::uint32_t length = 0, start = 0;
};

std::optional<MlucRecord> mluc_record(const Extent &data, std::uint64_t offset,
                                      const MlucTable &table, std::uint64_t r) {
  const std::uint64_t at = offset + 16 + r * table.record_size;
  const Field<std::uint16_t> language = be16_at(data, at);
  const Field<std::uint16_t> country = be16_at(data, at + 2);
  const Field<std::uint32_t> length = be32_at(data, at + 4);
  const Field<std::uint32_t> start = be32_at(data, at + 8);
  if (!language || !country || !length || !start || !inside(data, offset + *start, *length)) {
    return std::nullopt;
  }
  return MlucRecord{*language, *country, *length, *start};
}

std::string mluc_language(const MlucRecord &record) {
  std::string language = code_text(record.language);
  const std::string country = code_text(record.country);
  if (!language.empty() && !country.empty()) {
    language += '-';
    language += country;
  }
  return language;
}

} // namespace

std::string signature_text(std::uint32_t signature) {
  std::string text(4, ' ');
  for (std::size_t k = 0; k < 4; ++k) {
    const unsigned c = signature >> (24 - 8 * k) & 0xFFu;
    if (c >= 0x20 && c <= 0x7E) {
      text[k] = static_cast<char>(c);
    }
  }
  return text;
}

std::vector<LanguageWish> language_wishes(const Languages &languages) {
  std::vector<LanguageWish> wishes;
  for (const std::string_view wanted : languages) {
    if (wishes.size() == record_most_languages) {
      break;
    }
    // Its parts between '-' and '_', folded to lower case; only ASCII counts as a letter.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= wanted.size(); ++k) {
      if (k == wanted.size() || wanted[k] == '-' || wanted[k] == '_') {
        parts.push_back(wanted.substr(from, k - from));
        from = k + 1;
      }
    }
    const auto code = [](std::string_view part) -> std::optional<std::uint16_t> {
      if (part.size() != 2 || static_cast<unsigned char>(part[0]) >= 0x80 ||
          static_cast<unsigned char>(part[1]) >= 0x80) {
        return std::nullopt;
      }
      const auto lower = [](char c) {
        return static_cast<std::uint16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      };
      return static_cast<std::uint16_t>(lower(part[0]) << 8 | lower(part[1]));
    };
    const std::optional<std::uint16_t> language = code(parts.front());
    if (!language) {
      continue;
    }
    LanguageWish wish{*language, 0};
    for (std::size_t k = 1; k < parts.size(); ++k) {
      if (const std::optional<std::uint16_t> country = code(parts[k])) {
        wish.country = *country;
        break;
      }
    }
    wishes.push_back(wish);
  }
  return wishes;
}

std::string utf8_from_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Utf8Char c = utf8_char(bytes.substr(i));
    if (c.length > 0) {
      out.append(bytes.substr(i, c.length));
    } else {
      out += replacement; // the bytes up to the first that does not fit, as one
    }
    i += c.length > 0 ? c.length : c.ill_formed;
  }
  return out;
}

std::string utf8_from_utf16(std::span<const std::uint16_t> units) {
  std::size_t n = units.size();
  while (n > 0 && units[n - 1] == 0) {
    --n;
  }
  std::string out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t unit = units[k];
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < n && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[k + 1] - 0xDC00));
      ++k;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += replacement;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

ChosenText read_mluc(const Extent &data, std::uint64_t offset,
                     const std::vector<LanguageWish> &wishes) {
  ChosenText chosen;
  const MlucTable table = mluc_table(data, offset);
  chosen.records = table.count;
  if (!table.error.empty()) {
    chosen.error = table.error;
    return chosen;
  }
  // Rank: 2w for wish w's language and country, 2w + 1 for its language in another country,
  // then en-US, then any other record; the first record of the best rank wins.
  const std::size_t w_count = wishes.size();
  const std::size_t english_rank = 2 * w_count;
  const std::size_t other_rank = 2 * w_count + 2;
  std::optional<MlucRecord> best;
  std::size_t best_rank = std::numeric_limits<std::size_t>::max();
  for (std::uint64_t r = 0; r < table.searched && best_rank > 0; ++r) {
    const std::optional<MlucRecord> record = mluc_record(data, offset, table, r);
    if (!record) {
      continue;
    }
    const auto language = static_cast<std::uint16_t>(record->language | fold);
    const auto country = static_cast<std::uint16_t>(record->country | fold);
    std::size_t rank = other_rank;
    for (std::size_t w = 0; w < w_count && rank > 2 * w; ++w) {
      if (wishes[w].language == language) {
        if (wishes[w].country != 0 && wishes[w].country == country) {
          rank = 2 * w;
        } else {
          rank = std::min(rank, 2 * w + 1);
        }
      }
    }
    if (rank == other_rank && language == english && country == united_states) {
      rank = english_rank;
    }
    if (rank < best_rank) {
      best = record;
      best_rank = rank;
    }
  }
  if (!best) {
    chosen.error = table.count == 0 ? "there are no text records"
                                    : "none of its " + std::to_string(table.count) +
                                          " text records lies inside the data";
    return chosen;
  }
  chosen.text = utf16_text(data, offset + best->start, best->length / 2);
  chosen.language = mluc_language(*best);
  return chosen;
}

ChosenText read_text(const Extent &data, std::uint64_t offset,
                     const std::vector<LanguageWish> &wishes) {
  const Field<std::uint32_t> type = be32_at(data, offset);
  if (type == type_desc) {
    return read_description(data, offset);
  }
  if (type == type_mluc) {
    return read_mluc(data, offset, wishes);
  }
  if (type == type_text) {
    ChosenText chosen;
    chosen.text = byte_text(data, offset + 8, record_most_text_units);
    return chosen;
  }
  ChosenText none;
  none.error = !type ? "its data lies past the end"
                     : "its type '" + signature_text(*type) + "' holds no text";
  return none;
}

std::uint32_t list_texts(const Extent &data, std::uint64_t offset, std::uint32_t tag,
                         std::vector<TextRecord> &texts) {
  if (be32_at(data, offset) != type_mluc) {
    ChosenText chosen = read_text(data, offset, {});
    if (!chosen.text) {
      return 0;
    }
    if (texts.size() < record_most_texts) {
      texts.push_back({tag, {}, {}, std::move(*chosen.text)});
    }
    return 1;
  }
  const MlucTable table = mluc_table(data, offset);
  for (std::uint64_t r = 0; r < table.searched && texts.size() < record_most_texts; ++r) {
    if (const std::optional<MlucRecord> record = mluc_record(data, offset, table, r)) {
      texts.push_back({tag, code_text(record->language), code_text(record->country),
                       utf16_text(data, offset + record->start, record->length / 2)});
    }
  }
  return table.count;
}
