// The conformance rules on profiles built byte by byte and read as velunor-check reads them:
// each rule's fault is found in a near-copy of a valid profile, and the valid profile itself
// has no finding; the rule table against the man page.
#include "conformance/rules.h"

#include "conformance/check_text.h"
#include "decode/md5.h"
#include "decode/signature.h"
#include "loaded_image.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Bytes, and the record velunor-check makes of them ----

ProfileRecord read(const Bytes &file) {
  const std::uint32_t declared = file.size() < 4 ? 0 : be32_value(file.data());
  return read_record(image_of(file), declared, file.size(), {});
}

std::uint32_t u32_at(const Bytes &b, std::size_t at) {
  return be32_value(b.data() + at);
}

void put32(Bytes &b, std::size_t at, std::uint32_t value) {
  const Bytes v = be32(value);
  std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Bytes 0-3 say the file's length.
void declare_length(Bytes &b) {
  put32(b, 0, static_cast<std::uint32_t>(b.size()));
}

std::uint32_t entries(const Bytes &b) {
  return u32_at(b, 128);
}

// The table entry of the first tag of `signature`.
std::size_t entry_of(const Bytes &b, const char (&signature)[5]) {
  for (std::size_t i = 0; i < entries(b); ++i) {
    if (u32_at(b, 132 + 12 * i) == sig4(signature)) {
      return i;
    }
  }
  ADD_FAILURE() << "no tag " << signature;
  return 0;
}

std::uint32_t offset_of(const Bytes &b, std::size_t entry) {
  return u32_at(b, 132 + 12 * entry + 4);
}
std::uint32_t size_of(const Bytes &b, std::size_t entry) {
  return u32_at(b, 132 + 12 * entry + 8);
}
void set_offset(Bytes &b, std::size_t entry, std::uint32_t offset) {
  put32(b, 132 + 12 * entry + 4, offset);
}
void set_size(Bytes &b, std::size_t entry, std::uint32_t size) {
  put32(b, 132 + 12 * entry + 8, size);
}

// `n` zero bytes at file offset `at`: the data from there on moves, and so do its entries.
void insert_at(Bytes &b, std::uint32_t at, std::uint32_t n) {
  b.insert(b.begin() + at, n, 0);
  for (std::size_t i = 0; i < entries(b); ++i) {
    if (offset_of(b, i) >= at) {
      set_offset(b, i, offset_of(b, i) + n);
    }
  }
  declare_length(b);
}

// The MD5 of the declared bytes in bytes 84-99, as a version 4 writer records it.
void write_id(Bytes &b) {
  Bytes copy(b.begin(), b.begin() + std::min<std::size_t>(b.size(), u32_at(b, 0)));
  for (std::size_t at : {44, 45, 46, 47, 64, 65, 66, 67}) {
    copy[at] = 0;
  }
  std::fill(copy.begin() + 84, copy.begin() + 100, 0);
  const Md5Digest id = md5_of(copy);
  std::copy(id.begin(), id.end(), b.begin() + 84);
}

// ---- The valid profiles ----

constexpr double d65[] = {0.9505, 1.0, 1.0891};
constexpr double d50[] = {0.9642, 1.0, 0.8249};
// sRGB's primaries adapted to D50: they sum to it within 0.0002.
constexpr double srgb_red[] = {0.4361, 0.2225, 0.0139}, srgb_green[] = {0.3851, 0.7169, 0.0971},
                 srgb_blue[] = {0.1431, 0.0606, 0.7141};
// Bradford from D65 to D50, and the identity.
const std::vector<double> chad_d65 = {1.0479,  0.0229,  -0.0502, 0.0296, 0.9904,
                                      -0.0171, -0.0092, 0.0151,  0.7519};
const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Bytes xyz(const double (&v)[3]) {
  return xyz_type(v[0], v[1], v[2]);
}

Tag tag(const char (&signature)[5], Bytes data) {
  return Tag{sig4(signature), std::move(data)};
}
Tag same(const char (&signature)[5], std::size_t index) {
  return Tag{sig4(signature), {}, index};
}

// A valid display profile of each version: matrix/TRC, sRGB primaries; v4 with a profile ID,
// D50 white, a luminance and the adaptation from D65 (entries: desc 0, wtpt 1, lumi 2, chad
// 3, rXYZ 4, gXYZ 5, bXYZ 6, rTRC 7, gTRC 8, bTRC 9, cprt 10, its data 58 bytes and 2 pad);
// v2 with its native white D65 in wtpt, one gamma curve for the three channels (desc 0,
// cprt 1, wtpt 2, rXYZ 3, gXYZ 4, bXYZ 5, rTRC 6, gTRC 7, bTRC 8, 2 pad bytes after it).
ProfileLayout valid_layout(std::uint8_t major) {
  ProfileLayout layout;
  if (major == 4) {
    layout.header.version_major = 0x04;
    layout.header.version_minor = 0x30;
    layout.tags = {tag("desc", mluc_type({{"en", "US", u"Velunor test RGB"}})),
                   tag("wtpt", xyz(d50)),
                   tag("lumi", xyz_type(0, 160, 0)),
                   tag("chad", sf32_type(chad_d65)),
                   tag("rXYZ", xyz(srgb_red)),
                   tag("gXYZ", xyz(srgb_green)),
                   tag("bXYZ", xyz(srgb_blue)),
                   tag("rTRC", para_type(0, {2.2})),
                   tag("gTRC", para_type(0, {2.2})),
                   tag("bTRC", para_type(0, {2.2})),
                   tag("cprt", mluc_type({{"en", "US", u"No copyright 00"}}))};
  } else {
    layout.tags = {tag("desc", text_description_type("Velunor test display")),
                   tag("cprt", text_type("No copyright, use freely")),
                   tag("wtpt", xyz(d65)),
                   tag("rXYZ", xyz(srgb_red)),
                   tag("gXYZ", xyz(srgb_green)),
                   tag("bXYZ", xyz(srgb_blue)),
                   tag("rTRC", curve_type(1, {0x0233})), // gamma 2.2
                   same("gTRC", 6),
                   same("bTRC", 6)};
  }
  return layout;
}

Bytes built(const ProfileLayout &layout) {
  Bytes b = build_profile(layout);
  if (layout.header.version_major == 0x04) {
    write_id(b);
  }
  return b;
}

// A LUT of 3 channels in and `outputs` out, 2 grid points a side, its tables the identity.
Bytes lut16_of(std::uint8_t outputs) {
  const std::vector<std::uint16_t> ramp = {0, 65535};
  return lut16_tables_type(2, Tables(3, ramp), Tables(outputs, ramp));
}
Bytes lut8_of(std::uint8_t outputs) {
  std::vector<std::uint16_t> ramp(256);
  for (std::uint16_t k = 0; k < 256; ++k) {
    ramp[k] = k;
  }
  return lut8_tables_type(2, Tables(3, ramp), Tables(outputs, ramp));
}

// Data of a type and a size that only say what they are, and whose contents are sound: the
// type's signature, zero reserved bytes, then D50 for an XYZ value and the identity for a
// matrix, else zeros; a whole lut8, lut16 or textDescription of 3 channels or a short text
// (of their own size) where the size is that of their fixed part.
Bytes typed(std::uint32_t type, std::uint32_t size) {
  if (type == sig4("mft1") && size == 48) {
    return lut8_of(3);
  }
  if (type == sig4("mft2") && size == 52) {
    return lut16_of(3);
  }
  if (type == sig4("desc") && size >= 12) {
    return text_description_type("x");
  }
  Bytes data = be32(type) + be32(0);
  if (type == sig4("XYZ ") && size >= 20) {
    data = xyz(d50);
  } else if (type == sig4("sf32") && size >= 44) {
    data = sf32_type(identity);
  }
  data.resize(size, 0);
  return data;
}

std::vector<std::string> graded(const std::vector<Finding> &findings) {
  std::vector<std::string> lines;
  for (const Finding &f : findings) {
    lines.push_back(std::string(grade_name(f.grade)) + " " + std::string(f.code));
  }
  return lines;
}

std::vector<std::string> lines(const std::vector<Finding> &findings) {
  std::vector<std::string> text;
  for (const Finding &f : findings) {
    text.push_back(finding_line(f));
  }
  return text;
}

// Drops the tag (which no other shares data with), keeping the others' shares.
void drop(ProfileLayout &layout, const char (&signature)[5]) {
  auto &tags = layout.tags;
  for (std::size_t k = tags.size(); k-- > 0;) {
    if (tags[k].signature != sig4(signature)) {
      continue;
    }
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(k));
    for (Tag &t : tags) {
      if (t.same_data_as && *t.same_data_as > k) {
        --*t.same_data_as;
      }
    }
  }
}

Tag &tag_in(ProfileLayout &layout, const char (&signature)[5]) {
  for (Tag &t : layout.tags) {
    if (t.signature == sig4(signature)) {
      return t;
    }
  }
  ADD_FAILURE() << "no tag " << signature;
  return layout.tags.front();
}

// ---- The damaged and the odd, each from a valid profile ----

struct Case {
  const char *name;
  std::uint8_t major; // of the valid profile it starts from
  std::function<void(ProfileLayout &)> layout;
  // On the bytes built, before a version 4 profile's ID is written (unless own_id).
  std::function<void(Bytes &)> bytes;
  std::vector<std::string> expected; // every finding, "grade code"
  bool own_id = false;               // the bytes' edit writes bytes 84-99 itself
};

Bytes make(const Case &c) {
  ProfileLayout layout = valid_layout(c.major);
  if (c.layout) {
    c.layout(layout);
  }
  Bytes b = build_profile(layout);
  if (c.bytes) {
    c.bytes(b);
  }
  if (c.major == 4 && !c.own_id && b.size() >= 128) {
    write_id(b);
  }
  return b;
}

auto header = [](auto edit) { return [edit](ProfileLayout &l) { edit(l.header); }; };

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      // The header.
      {"not a profile", 4, header([](Header &h) { h.file_signature = sig4("acsq"); }), {},
       {"critical bad-magic"}},
      {"shorter than a header", 4, {}, [](Bytes &b) {
         b.resize(100);
         declare_length(b);
       },
       {"critical bad-magic"}},
      {"declared shorter than a header", 4, {}, [](Bytes &b) {
         b.resize(164);
         put32(b, 0, 100);
       },
       {"critical size-mismatch"}},
      {"file longer than declared", 4, {}, [](Bytes &b) { b.resize(b.size() + 16, 0); },
       {"noncompliant size-mismatch"}},
      {"file shorter than declared", 4, {}, [](Bytes &b) { b.resize(b.size() - 10); },
       // The cut runs through cprt's data.
       {"critical size-mismatch", "critical tag-past-end"}},
      {"v4 size not a multiple of 4", 4, {}, [](Bytes &b) {
         b.resize(b.size() - 2); // the last tag's pad bytes left out
         declare_length(b);
       },
       {"noncompliant size-not-multiple-of-4"}},
      {"v2 size not a multiple of 4 (a v4 rule)", 2, {}, [](Bytes &b) {
         b.resize(b.size() - 2);
         declare_length(b);
       },
       {}},
      {"version 3", 4, header([](Header &h) { h.version_major = 0x03; }), {},
       {"critical unknown-version"}},
      {"version 5 (iccMAX)", 4, header([](Header &h) { h.version_major = 0x05; }), {},
       {"warning iccmax"}},
      {"version 5: its header fields are not graded, its structure is", 4,
       [](ProfileLayout &l) {
         l.header.version_major = 0x05;
         l.header.flags = 4;
         l.header.intent = 9;
         l.header.colour_space = sig4("abcd");
         l.tags.push_back(l.tags.back()); // cprt twice
       },
       [](Bytes &b) { set_offset(b, 1, offset_of(b, 1) + 1); }, // wtpt one byte on
       // ... whose data now runs 1 byte into lumi's.
       {"warning iccmax", "noncompliant unaligned-tag", "noncompliant duplicate-tag",
        "noncompliant partial-overlap"}},
      {"version bytes 10-11 set", 4, {}, [](Bytes &b) { b[11] = 1; },
       {"noncompliant version-reserved"}},
      {"version minor nibble 10", 4, header([](Header &h) { h.version_minor = 0xA0; }), {},
       {"warning version-not-bcd"}},
      {"version bug-fix nibble 15", 2, header([](Header &h) { h.version_minor = 0x1F; }), {},
       {"warning version-not-bcd"}},
      {"class 'mnt '", 4, header([](Header &h) { h.device_class = sig4("mnt "); }), {},
       {"critical unknown-class"}},
      {"colour space 'RGBA'", 4, header([](Header &h) { h.colour_space = sig4("RGBA"); }), {},
       {"critical unknown-colour-space"}},
      {"colour space 'FCLR', the table's last", 4,
       header([](Header &h) { h.colour_space = sig4("FCLR"); }), {},
       {"noncompliant missing-tag", "noncompliant missing-tag"}}, // a LUT display's A2B0, B2A0
      {"PCS 'RGB '", 4, header([](Header &h) { h.connection_space = sig4("RGB "); }), {},
       {"critical unknown-pcs"}},
      {"month 13", 4, header([](Header &h) { h.month = 13; }), {}, {"noncompliant invalid-date"}},
      {"second 60", 2, header([](Header &h) { h.seconds = 60; }), {},
       {"noncompliant invalid-date"}},
      {"day 0", 4, header([](Header &h) { h.day = 0; }), {}, {"noncompliant invalid-date"}},
      {"2023-02-30", 4, header([](Header &h) { h.year = 2023, h.month = 2, h.day = 30; }), {},
       {"noncompliant invalid-date"}},
      {"2023-02-29: not a leap year", 2,
       header([](Header &h) { h.year = 2023, h.month = 2, h.day = 29; }), {},
       {"noncompliant invalid-date"}},
      {"2024-02-29: a leap year", 4,
       header([](Header &h) { h.year = 2024, h.month = 2, h.day = 29; }), {}, {}},
      {"1900-02-29: a century is not leap", 2,
       header([](Header &h) { h.year = 1900, h.month = 2, h.day = 29; }), {},
       {"noncompliant invalid-date"}},
      {"2000-02-29: every 400 years is", 2,
       header([](Header &h) { h.year = 2000, h.month = 2, h.day = 29; }), {}, {}},
      {"2026-04-31", 4, header([](Header &h) { h.month = 4, h.day = 31; }), {},
       {"noncompliant invalid-date"}},
      {"2026-12-31 23:59:59", 4,
       header([](Header &h) { h.day = 31, h.hours = 23, h.minutes = 59, h.seconds = 59; }), {},
       {}},
      {"date all zero", 4,
       header([](Header &h) { h.year = h.month = h.day = h.hours = h.minutes = h.seconds = 0; }),
       {}, {"warning zero-date"}},
      {"flags: embedded and not independent (defined)", 4,
       header([](Header &h) { h.flags = 3; }), {}, {}},
      {"flags: bit 2", 4, header([](Header &h) { h.flags = 4; }), {},
       {"noncompliant reserved-flags"}},
      {"flags: bit 16", 2, header([](Header &h) { h.flags = 0x00010000; }), {},
       {"warning vendor-flags"}},
      {"attributes: bits 0-3 (defined)", 4, header([](Header &h) { h.attributes = 15; }), {},
       {}},
      {"attributes: bit 4", 4, header([](Header &h) { h.attributes = 16; }), {},
       {"noncompliant reserved-attributes"}},
      {"attributes: bit 32", 4, header([](Header &h) { h.attributes = std::uint64_t{1} << 32; }),
       {}, {"warning vendor-attributes"}},
      {"intent 3 (ICC-absolute)", 4, header([](Header &h) { h.intent = 3; }), {}, {}},
      {"intent 7", 4, header([](Header &h) { h.intent = 7; }), {}, {"noncompliant bad-intent"}},
      {"intent in the upper 16 bits", 2, header([](Header &h) { h.intent = 0x10000; }), {},
       {"noncompliant bad-intent"}},
      {"illuminant D65", 4, header([](Header &h) {
         h.illuminant_x = 0x0000F354; // 0.9505
         h.illuminant_z = 0x000116C2; // 1.0889
       }),
       {}, {"noncompliant illuminant-not-d50"}},
      {"illuminant F6D5 00010000 D32C (rounds to D50)", 4, header([](Header &h) {
         h.illuminant_x = 0x0000F6D5;
         h.illuminant_z = 0x0000D32C;
       }),
       {}, {}},
      {"illuminant X 0000F6C0", 2, header([](Header &h) { h.illuminant_x = 0x0000F6C0; }), {},
       {"noncompliant illuminant-not-d50"}},
      {"v4 profile ID off by one bit", 4, {}, [](Bytes &b) {
         write_id(b);
         b[99] ^= 1;
       },
       {"noncompliant profile-id-mismatch"}, true},
      {"v4 profile ID not computed", 4, {}, [](Bytes &) {}, {}, true},
      {"v2 profile with its MD5 in bytes 84-99 (as the ICC recommends)", 2, {}, write_id, {}},
      {"v2 profile with other bytes in 84-99", 2, {}, [](Bytes &b) { b[90] = 0x5A; },
       {"warning profile-id-in-v2"}},
      {"byte 127 set", 4, {}, [](Bytes &b) { b[127] = 1; }, {"noncompliant reserved-header"}},
      // The tag table.
      {"tag count beyond the profile", 4, [](ProfileLayout &l) {
         l.tags.clear();
         l.tag_count = 1000;
       },
       {},
       {"critical tag-table-past-end", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag"}},
      {"no tag count", 4, [](ProfileLayout &l) { l.tags.clear(); }, [](Bytes &b) {
         b.resize(128);
         declare_length(b);
       },
       {"critical tag-table-past-end", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag", "noncompliant missing-tag", "noncompliant missing-tag",
        "noncompliant missing-tag"}},
      {"last tag 100 bytes longer", 4, {}, [](Bytes &b) {
         const std::size_t cprt = entry_of(b, "cprt");
         set_size(b, cprt, size_of(b, cprt) + 100);
       },
       {"critical tag-past-end"}},
      {"wtpt's data inside the table", 4, {}, [](Bytes &b) {
         std::fill_n(b.begin() + offset_of(b, 1), 20, 0); // what was its data
         set_offset(b, 1, 140);
       },
       // Its data is entry 0's size and entry 1: no XYZ type, not zero where reserved; what
       // was its data belongs to no tag.
       {"critical tag-inside-table", "noncompliant gap", "warning type-reserved",
        "noncompliant wrong-type"}},
      {"wtpt's data inside the header", 2, {}, [](Bytes &b) {
         std::fill_n(b.begin() + offset_of(b, 2), 20, 0);
         set_offset(b, 2, 68);
       },
       // The PCS illuminant's bytes: 0000F6D6 00010000 ...
       {"critical tag-inside-table", "warning gap", "warning type-reserved",
        "noncompliant wrong-type"}},
      {"cprt one byte on", 4, [](ProfileLayout &l) {
         Tag &cprt = tag_in(l, "cprt");
         cprt.data.insert(cprt.data.begin(), 0); // into its pad bytes
       },
       [](Bytes &b) {
         const std::size_t cprt = entry_of(b, "cprt");
         set_offset(b, cprt, offset_of(b, cprt) + 1);
         set_size(b, cprt, size_of(b, cprt) - 1);
       },
       {"noncompliant unaligned-tag"}},
      {"desc twice", 4, [](ProfileLayout &l) { l.tags.push_back(l.tags.front()); }, {},
       {"noncompliant duplicate-tag"}},
      {"rTRC running 4 bytes into gTRC", 4, {}, [](Bytes &b) {
         set_size(b, 7, size_of(b, 7) + 4);
       },
       {"noncompliant partial-overlap"}},
      {"rTRC 4 bytes longer than the gTRC and bTRC at its offset: once", 2, {}, [](Bytes &b) {
         set_size(b, 6, size_of(b, 6) + 4); // into its pad bytes and beyond
         b.resize(b.size() + 4, 0);
         declare_length(b);
       },
       {"noncompliant partial-overlap"}},
      {"rXYZ and gXYZ the same data (shared, not overlapping)", 4, {}, [](Bytes &b) {
         std::fill_n(b.begin() + offset_of(b, 5), 20, 0);
         set_offset(b, 5, offset_of(b, 4));
       },
       {"noncompliant gap", "warning bad-value"}}, // gXYZ's old place; the primaries' sum
      {"16 bytes before cprt", 4, {}, [](Bytes &b) { insert_at(b, offset_of(b, 10), 16); },
       {"noncompliant gap"}},
      {"16 bytes after the last tag", 2, {}, [](Bytes &b) {
         b.resize(b.size() + 16, 0);
         declare_length(b);
       },
       {"warning gap"}},
      {"16 bytes after the last tag, v4", 4, {}, [](Bytes &b) {
         b.resize(b.size() + 16, 0);
         declare_length(b);
       },
       {"noncompliant gap"}},
      {"4 bytes between the table and the first tag", 4, {}, [](Bytes &b) {
         insert_at(b, offset_of(b, 0), 4);
       },
       {"noncompliant gap"}},
      {"wtpt's reserved bytes set", 4, {}, [](Bytes &b) { b[offset_of(b, 1) + 4] = 1; },
       {"noncompliant type-reserved"}},
      {"a shared curve's reserved bytes set: once", 2, {}, [](Bytes &b) {
         b[offset_of(b, 6) + 7] = 7;
       },
       {"noncompliant type-reserved"}},
      {"a private type's reserved bytes set", 4, [](ProfileLayout &l) {
         l.tags.push_back(tag("vlnr", be32(sig4("zzzz")) + be32(7) + be32(0)));
       },
       {}, {"warning type-reserved"}},
      // The tags each class requires.
      {"v4 display without cprt", 4, [](ProfileLayout &l) { drop(l, "cprt"); }, {},
       {"noncompliant missing-tag"}},
      {"v2 display without desc", 2, [](ProfileLayout &l) { drop(l, "desc"); }, {},
       {"noncompliant missing-tag"}},
      {"v2 display without bTRC", 2, [](ProfileLayout &l) { drop(l, "bTRC"); }, {},
       {"noncompliant missing-tag"}},
      {"v4 display with a D65 wtpt and no chad", 4, [](ProfileLayout &l) {
         drop(l, "chad");
         tag_in(l, "wtpt").data = xyz(d65);
       },
       {}, {"noncompliant missing-tag", "noncompliant bad-value"}},
      {"v4 display with D50 and no chad (measured in D50)", 4,
       [](ProfileLayout &l) { drop(l, "chad"); }, {}, {}},
      // The types each tag allows.
      {"v4 desc as 'desc'", 4,
       [](ProfileLayout &l) { tag_in(l, "desc").data = text_description_type("v2's type"); }, {},
       {"noncompliant wrong-type"}},
      {"v2 desc as 'mluc'", 2,
       [](ProfileLayout &l) { tag_in(l, "desc").data = mluc_type({{"en", "US", u"v4's"}}); }, {},
       {"noncompliant wrong-type"}},
      {"v2 cprt as 'mluc'", 2,
       [](ProfileLayout &l) { tag_in(l, "cprt").data = mluc_type({{"en", "US", u"v4's"}}); }, {},
       {"noncompliant wrong-type"}},
      {"v2 TRCs as 'para'", 2,
       [](ProfileLayout &l) { tag_in(l, "rTRC").data = para_type(0, {2.2}); }, {},
       {"noncompliant wrong-type", "noncompliant wrong-type", "noncompliant wrong-type"}},
      {"v4 wtpt of two XYZ values", 4,
       [](ProfileLayout &l) { tag_in(l, "wtpt").data = xyz(d50) + s15f16(1) + s15f16(1) +
                                                       s15f16(1); },
       {}, {"noncompliant wrong-type"}},
      {"v4 chad of 8 numbers", 4, [](ProfileLayout &l) {
         tag_in(l, "chad").data = sf32_type({1, 0, 0, 0, 1, 0, 0, 0});
       },
       {}, {"noncompliant wrong-type"}},
      {"v4 rTRC of 6 bytes", 4,
       [](ProfileLayout &l) { tag_in(l, "rTRC").data = ascii("para") + Bytes{0, 0}; }, {},
       {"noncompliant bad-tag-size"}},
      {"v4 desc as an mluc of no record", 4,
       [](ProfileLayout &l) {
         tag_in(l, "desc").data = ascii("mluc") + Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12};
       },
       {}, {"noncompliant bad-value"}},
      {"v4 desc as an mluc of 4-byte records", 4,
       [](ProfileLayout &l) {
         tag_in(l, "desc").data =
             ascii("mluc") + Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0};
       },
       {}, {"noncompliant bad-tag-size"}},
      {"v4 targ of 4 bytes", 4,
       [](ProfileLayout &l) { l.tags.push_back({sig4("targ"), ascii("text")}); }, {},
       {"noncompliant bad-tag-size"}},
      {"a private tag of any type", 4,
       [](ProfileLayout &l) { l.tags.push_back(tag("vlnr", ascii("zzzz") + Bytes(5, 0))); }, {},
       {}},
      {"v2 with a colorant table, a version 4 tag", 2,
       [](ProfileLayout &l) { l.tags.push_back(tag("clrt", typed(sig4("clrt"), 12))); }, {},
       {"noncompliant version-specific-tag"}},
      // Values.
      {"v4 lumi with X set", 4, [](ProfileLayout &l) { tag_in(l, "lumi").data = xyz_type(1, 160, 0); },
       {}, {"noncompliant bad-value"}},
      {"v2 lumi with X set (a v4 rule)", 2,
       [](ProfileLayout &l) { l.tags.push_back(tag("lumi", xyz_type(1, 80, 1))); }, {}, {}},
      {"v4 display wtpt D65 (chad given)", 4,
       [](ProfileLayout &l) { tag_in(l, "wtpt").data = xyz(d65); }, {},
       {"noncompliant bad-value"}},
      {"v4 display wtpt 0000F6D5 (rounds to D50)", 4,
       [](ProfileLayout &l) { tag_in(l, "wtpt").data = xyz_type(63189.0 / 65536, 1, 0.8249); },
       {}, {}},
      {"singular chad", 4,
       [](ProfileLayout &l) { tag_in(l, "chad").data = sf32_type({1, 0, 0, 1, 0, 0, 0, 0, 1}); },
       {}, {"noncompliant bad-chad"}},
      {"chad that takes D50 to no white (Y 2)", 4, [](ProfileLayout &l) {
         tag_in(l, "chad").data = sf32_type({0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5});
       },
       {}, {"noncompliant bad-chad"}},
      {"chad that takes D50 to negative Z", 4, [](ProfileLayout &l) {
         tag_in(l, "chad").data = sf32_type({1, 0, 0, 0, 1, 0, 0, 0, -1});
       },
       {}, {"noncompliant bad-chad"}},
      {"v2 wtpt D50 and chad from D65", 2, [](ProfileLayout &l) {
         tag_in(l, "wtpt").data = xyz(d50);
         l.tags.push_back(tag("chad", sf32_type(chad_d65)));
       },
       {}, {"warning wtpt-chad-conflict"}},
      {"v2 wtpt D50 and chad the identity", 2, [](ProfileLayout &l) {
         tag_in(l, "wtpt").data = xyz(d50);
         l.tags.push_back(tag("chad", sf32_type(identity)));
       },
       {}, {}},
      {"v2 wtpt D65 and chad from D65", 2,
       [](ProfileLayout &l) { l.tags.push_back(tag("chad", sf32_type(chad_d65))); }, {}, {}},
      {"primaries summing 0.011 off in Z", 2, [](ProfileLayout &l) {
         tag_in(l, "bXYZ").data = xyz_type(srgb_blue[0], srgb_blue[1], srgb_blue[2] + 0.0108);
       },
       {}, {"warning bad-value"}},
      {"primaries summing 0.009 off in X", 4, [](ProfileLayout &l) {
         tag_in(l, "rXYZ").data = xyz_type(srgb_red[0] + 0.0089, srgb_red[1], srgb_red[2]);
       },
       {}, {}},
      // Faults inside tag data, as the record's readers meet them.
      {"v2 rTRC declaring 100 entries in 14 bytes", 2,
       [](ProfileLayout &l) { tag_in(l, "rTRC").data = curve_type(100, {0x0233}); }, {},
       {"noncompliant count-past-tag"}},
      {"v2 cprt without its NUL", 2,
       [](ProfileLayout &l) { tag_in(l, "cprt").data = be32(sig4("text")) + be32(0) + ascii("No"); },
       {}, {"noncompliant text-not-terminated"}},
      {"v4 desc in language 'E!'", 4,
       [](ProfileLayout &l) { tag_in(l, "desc").data = mluc_type({{"E!", "US", u"Velunor"}}); }, {},
       {"warning bad-language"}},
      {"v4 rTRC of function type 7", 4,
       [](ProfileLayout &l) { tag_in(l, "rTRC").data = para_type(7, {2.2}); }, {},
       {"noncompliant bad-para-function"}},
      {"v4 A2B0 of no channels", 4,
       [](ProfileLayout &l) {
         l.tags.push_back(tag("A2B0", be32(sig4("mft2")) + Bytes(48, 0)));
         l.tags.push_back(tag("B2A0", lut16_of(3)));
       },
       {}, {"noncompliant bad-lut", "noncompliant bad-lut"}}, // input and output tables
      {"v4 cprt's last pad byte set", 4,
       [](ProfileLayout &l) { l.tags.push_back(tag("vlnr", ascii("zzzz") + Bytes(4, 0))); },
       [](Bytes &b) { b[offset_of(b, 11) - 1] = 0x20; }, {"noncompliant pad-not-zero"}},
      {"v2 TRC's last pad byte set (a v4 rule)", 2,
       [](ProfileLayout &l) { l.tags.push_back(tag("vlnr", ascii("zzzz") + Bytes(4, 0))); },
       [](Bytes &b) { b[offset_of(b, 9) - 1] = 0x20; }, {}},
      {"v2 TRC falling", 2,
       [](ProfileLayout &l) { tag_in(l, "rTRC").data = curve_type(3, {0, 40000, 20000}); }, {},
       {"warning non-monotonic-curve"}},
      // The channels of LUTs.
      {"v4 display's A2B0 of 4 inputs and B2A0 of 4 outputs", 4, [](ProfileLayout &l) {
         l.tags.push_back(tag("A2B0", lut_ab_type(sig4("mAB "), 4, 3)));
         l.tags.push_back(tag("B2A0", lut_ab_type(sig4("mBA "), 3, 4)));
       },
       {}, {"noncompliant lut-channels", "noncompliant lut-channels"}},
      {"v4 display's A2B0 and B2A0 of 3 channels each", 4, [](ProfileLayout &l) {
         l.tags.push_back(tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3)));
         l.tags.push_back(tag("B2A0", lut_ab_type(sig4("mBA "), 3, 3)));
       },
       {}, {}},
      {"v2 CMYK output's A2B0 of 3 inputs", 2, [](ProfileLayout &l) {
         l.header.device_class = sig4("prtr");
         l.header.colour_space = sig4("CMYK");
         l.header.connection_space = sig4("Lab ");
         l.tags.resize(3); // desc, cprt, wtpt
         l.tags.push_back(tag("A2B0", lut16_of(3)));
         for (const char *name : {"A2B1", "A2B2"}) {
           l.tags.push_back(Tag{sig4("A2B0") + static_cast<std::uint32_t>(name[3] - '0'), {}, 3});
         }
         l.tags.push_back(tag("B2A0", lut16_of(4)));
         l.tags.push_back(same("B2A1", 6));
         l.tags.push_back(same("B2A2", 6));
         l.tags.push_back(tag("gamt", lut16_of(1)));
       },
       {}, {"noncompliant lut-channels", "noncompliant lut-channels", "noncompliant lut-channels"}},
      {"v4 named colour profile's B2A0 to the colour's index (as lcms writes it)", 4,
       [](ProfileLayout &l) {
         l.header.device_class = sig4("nmcl");
         l.header.colour_space = sig4("Lab ");
         l.header.connection_space = sig4("Lab ");
         l.tags = {tag("desc", mluc_type({{"en", "US", u"named"}})),
                   tag("cprt", mluc_type({{"en", "US", u"none"}})),
                   tag("wtpt", xyz(d50)),
                   tag("ncl2", be32(sig4("ncl2")) + be32(0) + be32(0) + be32(0) + be32(3) +
                                   Bytes(64, 0)),
                   tag("B2A0", lut_ab_type(sig4("mBA "), 3, 1))};
       },
       {},
       {}},
      {"v4 RGB to CMYK device link's A2B0 of 3 outputs", 4, [](ProfileLayout &l) {
         l.header.device_class = sig4("link");
         l.header.connection_space = sig4("CMYK");
         l.tags = {tag("desc", mluc_type({{"en", "US", u"link"}})),
                   tag("cprt", mluc_type({{"en", "US", u"none"}})),
                   tag("pseq", be32(sig4("pseq")) + be32(0) + be32(0)),
                   tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3))};
       },
       {}, {"noncompliant lut-channels"}},
  };
  return all;
}

TEST(ConformanceRules, ValidDisplayProfilesHaveNoFinding) {
  EXPECT_EQ(lines(check_record(read(built(valid_layout(2))))), std::vector<std::string>{});
  EXPECT_EQ(lines(check_record(read(built(valid_layout(4))))), std::vector<std::string>{});
}

TEST(ConformanceRules, EachFaultIsFoundAndNothingElse) {
  for (const Case &c : cases()) {
    const std::vector<Finding> findings = check_record(read(make(c)));
    std::string shown;
    for (const std::string &line : lines(findings)) {
      shown += "\n" + line;
    }
    EXPECT_EQ(graded(findings), c.expected) << c.name << shown;
  }
}

// What the record itself shows to be damaged (as its summary's sentences once said): each
// fault is a finding too, under one of these codes; in a profile whose tags are not graded
// (iccmax, unknown-version), that finding says so.
struct DamageCodes {
  std::string_view fault;
  std::vector<std::string_view> codes;
};
const DamageCodes damage_codes[] = {
    {"declared size is not the file's", {"size-mismatch"}},
    {"shorter than its 128-byte header", {"bad-magic", "size-mismatch"}},
    {"file signature", {"bad-magic"}},
    {"table declares more entries", {"tag-table-past-end"}},
    {"past the end", {"tag-past-end"}},
    {"unexpected type", {"wrong-type", "iccmax", "unknown-version"}},
    {"inside the header or the tag table", {"tag-inside-table"}},
    {"not a multiple of 4", {"unaligned-tag"}},
    {"appears more than once", {"duplicate-tag"}},
    {"no description tag", {"missing-tag", "iccmax", "unknown-version"}},
    {"no media white point tag", {"missing-tag", "iccmax", "unknown-version"}},
    {"desc: ",
     {"wrong-type", "tag-past-end", "bad-tag-size", "count-past-tag", "text-not-terminated",
      "bad-value", "iccmax", "unknown-version"}},
    {"wtpt: ", {"wrong-type", "tag-past-end", "bad-tag-size", "iccmax", "unknown-version"}},
    {"TRC: ",
     {"wrong-type", "tag-past-end", "bad-tag-size", "count-past-tag", "bad-para-function", "iccmax",
      "unknown-version"}},
    {"chad: the matrix is singular", {"bad-chad", "iccmax", "unknown-version"}},
    {"chad: ", {"wrong-type", "tag-past-end", "bad-tag-size", "iccmax", "unknown-version"}},
};

// The faults the record's own values show, named as damage_codes names them.
std::vector<std::string> damage_of(const ProfileRecord &r) {
  std::vector<std::string> faults;
  const auto first = [&](std::uint32_t signature) -> const TagRecord * {
    for (const TagRecord &t : r.tags) {
      if (t.signature == signature) {
        return &t;
      }
    }
    return nullptr;
  };
  if (r.file_size >= 4 && r.declared_size != r.file_size) {
    faults.emplace_back("declared size is not the file's");
  }
  if (!r.header) {
    faults.emplace_back("shorter than its 128-byte header");
  } else if (r.header->magic != sig4("acsp")) {
    faults.emplace_back("file signature");
  }
  if (r.tag_count && *r.tag_count > r.tag_entries) {
    faults.emplace_back("table declares more entries");
  }
  std::vector<std::uint32_t> signatures;
  for (const TagRecord &t : r.tags) {
    if (t.past_end) {
      faults.emplace_back("past the end");
    }
    if (t.unexpected_type) {
      faults.emplace_back("unexpected type");
    }
    if (t.offset < 132 + 12 * std::uint64_t{r.tag_entries}) {
      faults.emplace_back("inside the header or the tag table");
    }
    if (t.offset % 4 != 0) {
      faults.emplace_back("not a multiple of 4");
    }
    signatures.push_back(t.signature);
  }
  std::sort(signatures.begin(), signatures.end());
  if (std::adjacent_find(signatures.begin(), signatures.end()) != signatures.end()) {
    faults.emplace_back("appears more than once");
  }
  if (r.header && !first(sig4("desc"))) {
    faults.emplace_back("no description tag");
  }
  if (r.header && r.header->device_class != sig4("link") && !first(sig4("wtpt"))) {
    faults.emplace_back("no media white point tag");
  }
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (r.tags[i].signature == sig4("desc") && !r.rows[i].note.error.empty()) {
      faults.emplace_back("desc: ");
    }
  }
  if (first(sig4("wtpt")) && !r.white.stored) {
    faults.emplace_back("wtpt: ");
  }
  for (const CurveRecord &curve : r.curves) {
    if (!curve.error.empty()) {
      faults.emplace_back("TRC: ");
    }
  }
  if (first(sig4("chad"))) {
    if (!r.chad) {
      faults.emplace_back("chad: ");
    } else if (!r.chad_inverse) {
      faults.emplace_back("chad: the matrix is singular");
    }
  }
  return faults;
}

TEST(ConformanceRules, EveryFaultOfTheRecordIsAFinding) {
  for (const Case &c : cases()) {
    const ProfileRecord record = read(make(c));
    const std::vector<Finding> findings = check_record(record);
    for (const std::string &fault : damage_of(record)) {
      const auto *known = std::find_if(std::begin(damage_codes), std::end(damage_codes),
                                       [&](const DamageCodes &d) { return fault == d.fault; });
      ASSERT_NE(known, std::end(damage_codes)) << c.name << ": " << fault;
      const bool found = std::any_of(findings.begin(), findings.end(), [&](const Finding &f) {
        return std::find(known->codes.begin(), known->codes.end(), f.code) != known->codes.end();
      });
      EXPECT_TRUE(found) << c.name << ": " << fault;
    }
  }
}

// ---- Faults the record's readers met inside tag data ----

// The valid profile's record with faults as the readers put them.
ProfileRecord with_faults(std::uint8_t major, std::vector<TagFault> faults,
                          std::vector<FaultCount> unlisted = {}) {
  ProfileRecord r = read(built(valid_layout(major)));
  r.faults = std::move(faults);
  r.faults_unlisted = std::move(unlisted);
  return r;
}

// Every code of the readers, graded by its row in each version.
TEST(ConformanceRules, TagFaultsAreGradedByTheirRows) {
  struct FaultCase {
    std::uint8_t major;
    const char *code;
    const char *expected; // the whole line, or empty for none
  };
  const FaultCase fault_cases[] = {
      {4, "bad-tag-size", "  noncompliant bad-tag-size 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {2, "bad-tag-size", "  noncompliant bad-tag-size 'gTRC' (entry 7): m [ICC.1:2001-04 6.5]"},
      {4, "count-past-tag", "  noncompliant count-past-tag 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {4, "bad-para-function",
       "  noncompliant bad-para-function 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {4, "text-not-terminated",
       "  noncompliant text-not-terminated 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {4, "bad-language", "  warning bad-language 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {2, "bad-language", "  warning bad-language 'gTRC' (entry 7): m [ICC.1:2001-04 6.5]"},
      {4, "bad-lut", "  noncompliant bad-lut 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {4, "pad-not-zero", "  noncompliant pad-not-zero 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      {2, "pad-not-zero", ""}, // version 2 says nothing of pad bytes' values
      {4, "non-monotonic-curve",
       "  warning non-monotonic-curve 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
      // A code the table lacks is still graded.
      {4, "made-up", "  noncompliant made-up 'rTRC' (entry 7): m [ICC.1:2022 10.1]"},
  };
  for (const FaultCase &c : fault_cases) {
    const std::vector<std::string> expected =
        *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
    EXPECT_EQ(lines(check_record(with_faults(c.major, {{c.code, 7, "m"}}))), expected) << c.code;
  }
}

// The record lists 16 of a code and counts the rest: 10 are findings, the rest one more.
TEST(ConformanceRules, TagFaultsBeyondTheListAreCounted) {
  std::vector<TagFault> faults;
  for (std::uint32_t i = 0; i < record_most_faults_per_code; ++i) {
    faults.push_back({"count-past-tag", i % 11, "the " + std::to_string(i) + "th"});
  }
  faults.push_back({"bad-language", 0, "'xx' is no language"});
  const std::vector<Finding> findings =
      check_record(with_faults(4, faults, {{"count-past-tag", 5}, {"bad-language", 0}}));
  std::vector<std::string> expected(findings_listed_per_code, "noncompliant count-past-tag");
  expected.push_back("warning bad-language");
  expected.push_back("noncompliant count-past-tag");
  ASSERT_EQ(graded(findings), expected);
  EXPECT_EQ(findings[3].message, "the 3th");
  EXPECT_EQ(findings[3].entry, 3u);
  EXPECT_EQ(findings[3].tag, sig4("chad"));
  EXPECT_EQ(finding_line(findings.back()),
            "  noncompliant count-past-tag: and 11 more like these [ICC.1:2022 10.1]");
  EXPECT_EQ(findings.back().count, 11u);
}

// ---- Whole findings ----

// Grade, code, where, what and the clause.
TEST(ConformanceRules, FindingsSayWhereAndWhatAndWhy) {
  ProfileLayout v4 = valid_layout(4);
  v4.header.intent = 7;
  tag_in(v4, "rTRC").data = typed(sig4("text"), 16);
  const std::vector<Finding> findings = check_record(read(built(v4)));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].grade, Grade::Noncompliant);
  EXPECT_EQ(findings[0].code, "bad-intent");
  EXPECT_FALSE(findings[0].tag);
  ASSERT_TRUE(findings[0].bytes);
  EXPECT_EQ(findings[0].bytes->first, 64u);
  EXPECT_EQ(findings[0].bytes->last, 67u);
  EXPECT_EQ(findings[0].message,
            "rendering intent 7 is none of 0 (perceptual) to 3 (ICC-absolute)");
  EXPECT_EQ(findings[0].clause, "ICC.1:2022 7.2.15");
  EXPECT_EQ(findings[0].count, 1u);
  EXPECT_EQ(findings[1].code, "wrong-type");
  EXPECT_EQ(findings[1].tag, sig4("rTRC"));
  EXPECT_EQ(findings[1].entry, 7u);
  EXPECT_FALSE(findings[1].bytes);
  EXPECT_EQ(findings[1].message, "its type is 'text'; the tag allows 'curv' or 'para'");
  EXPECT_EQ(findings[1].clause, "ICC.1:2022 9.2.47");

  ProfileLayout v2 = valid_layout(2);
  v2.header.intent = 7;
  tag_in(v2, "rTRC").data = typed(sig4("text"), 14);
  const std::vector<Finding> v2_findings = check_record(read(built(v2)));
  ASSERT_EQ(v2_findings.size(), 4u); // the TRCs share rTRC's data
  EXPECT_EQ(v2_findings[0].clause, "ICC.1:2001-04 6.1.11");
  EXPECT_EQ(v2_findings[1].entry, 6u);
  EXPECT_EQ(v2_findings[1].message, "its type is 'text'; the tag allows 'curv'");
  EXPECT_EQ(v2_findings[1].clause, "ICC.1:2001-04 6.4.41");
}

// Each rule's message on a fault of its own: what is wrong, with the values, once.
TEST(ConformanceRules, MessagesSayWhatIsWrong) {
  struct Message {
    const char *name;
    std::uint8_t major;
    std::function<void(ProfileLayout &)> layout;
    std::function<void(Bytes &)> bytes;
    std::vector<std::string> expected;
  };
  const Message messages[] = {
      {"a 2023-02-29",
       4,
       header([](Header &h) { h.year = 2023, h.month = 2, h.day = 29; }),
       {},
       {"  noncompliant invalid-date bytes 24-35: the creation date 2023-02-29 09:05:07 is not "
        "a date and time: that month has 28 days [ICC.1:2022 7.2.8]"}},
      {"month 13",
       2,
       header([](Header &h) { h.month = 13; }),
       {},
       {"  noncompliant invalid-date bytes 24-35: the creation date 2026-13-22 09:05:07 is not "
        "a date and time: there is no month 13 [ICC.1:2001-04 6.1]"}},
      {"25 o'clock",
       2,
       header([](Header &h) { h.hours = 25; }),
       {},
       {"  noncompliant invalid-date bytes 24-35: the creation date 2026-12-22 25:05:07 is not "
        "a date and time: that is no time of day [ICC.1:2001-04 6.1]"}},
      {"a file 1 byte longer",
       2,
       {},
       [](Bytes &b) { b.push_back(0); },
       {"  noncompliant size-mismatch bytes 0-3: the header declares 484 bytes; the file holds "
        "485: the 1 byte after the profile belongs to no part of it [ICC.1:2001-04 6.1.1]"}},
      {"a tag table of 2 entries cut after the first",
       4,
       [](ProfileLayout &l) {
         l.tags.resize(1);
         l.tag_count = 2;
       },
       [](Bytes &b) {
         b.resize(132 + 12 + 2); // the desc entry and 2 bytes of the next
         put32(b, 0, 448);
       },
       {"  critical size-mismatch bytes 0-3: the header declares 448 bytes; the file holds only "
        "146: the profile is cut short [ICC.1:2022 7.2.2]",
        "  critical tag-table-past-end bytes 128-131: the table of 2 entries ends at byte 156, "
        "past the file's end at 146; the 1 entry inside it is graded [ICC.1:2022 7.3.1]",
        "  critical tag-past-end 'desc' (entry 0): its data at 144, 60 bytes, ends at byte 204, "
        "past the file's end at 146 [ICC.1:2022 7.3.1]",
        "  noncompliant missing-tag 'cprt': a display profile needs 'cprt' (copyrightTag) "
        "[ICC.1:2022 8.2]",
        "  noncompliant missing-tag 'wtpt': a display profile needs 'wtpt' (mediaWhitePointTag) "
        "[ICC.1:2022 8.2]",
        "  noncompliant missing-tag 'rXYZ': a display profile needs 'rXYZ' (redMatrixColumnTag), "
        "one of the matrix/TRC tags 'rXYZ', 'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC'; or else the "
        "LUT tags 'A2B0', 'B2A0' [ICC.1:2022 8.4.3]",
        "  noncompliant missing-tag 'gXYZ': a display profile needs 'gXYZ' (greenMatrixColumnTag), "
        "another of the matrix/TRC tags [ICC.1:2022 8.4.3]",
        "  noncompliant missing-tag 'bXYZ': a display profile needs 'bXYZ' (blueMatrixColumnTag), "
        "another of the matrix/TRC tags [ICC.1:2022 8.4.3]",
        "  noncompliant missing-tag 'rTRC': a display profile needs 'rTRC' (redTRCTag), "
        "another of the matrix/TRC tags [ICC.1:2022 8.4.3]",
        "  noncompliant missing-tag 'gTRC': a display profile needs 'gTRC' (greenTRCTag), "
        "another of the matrix/TRC tags [ICC.1:2022 8.4.3]",
        "  noncompliant missing-tag 'bTRC': a display profile needs 'bTRC' (blueTRCTag), "
        "another of the matrix/TRC tags [ICC.1:2022 8.4.3]"}},
      {"a profile cut through its last tag's data",
       2,
       {},
       [](Bytes &b) { b.resize(480); },
       {"  critical size-mismatch bytes 0-3: the header declares 484 bytes; the file holds only "
        "480: the profile is cut short [ICC.1:2001-04 6.1.1]",
        "  critical tag-past-end 'rTRC' (entry 6): its data at 468, 14 bytes, ends at byte 482, "
        "past the file's end at 480 [ICC.1:2001-04 6.2]",
        "  critical tag-past-end 'gTRC' (entry 7): its data at 468, 14 bytes, ends at byte 482, "
        "past the file's end at 480 [ICC.1:2001-04 6.2]",
        "  critical tag-past-end 'bTRC' (entry 8): its data at 468, 14 bytes, ends at byte 482, "
        "past the file's end at 480 [ICC.1:2001-04 6.2]"}},
      {"a 1-byte private tag inside the table",
       2,
       [](ProfileLayout &l) { l.tags.push_back(tag("vlnr", Bytes{1})); },
       [](Bytes &b) { set_offset(b, 9, 136); },
       {"  critical tag-inside-table 'vlnr' (entry 9): its data at 136, 1 byte, starts inside "
        "the tag table, which ends at 252 [ICC.1:2001-04 6.2]",
        // Its own data and pad bytes, and the 2 pad bytes after the TRC's.
        "  warning gap: bytes 494-499 (6 bytes), after the last tag's data, belong to no tag "
        "[ICC.1:2001-04 6.2]"}},
      {"gaps",
       4,
       {},
       [](Bytes &b) {
         insert_at(b, offset_of(b, 10), 8);
         insert_at(b, offset_of(b, 0), 24);
         b.resize(b.size() + 4, 0);
         declare_length(b);
       },
       {"  noncompliant gap 'desc' (entry 0): bytes 264-287 (24 bytes), between the tag table "
        "and its data, belong to no tag [ICC.1:2022 7.1.2]",
        "  noncompliant gap 'cprt' (entry 10): bytes 540-547 (8 bytes), before its data, belong "
        "to no tag [ICC.1:2022 7.1.2]",
        "  noncompliant gap: bytes 606-611 (6 bytes), after the last tag's data, belong to no "
        "tag [ICC.1:2022 7.1.2]"}},
      {"lumi with X and Z",
       4,
       [](ProfileLayout &l) { tag_in(l, "lumi").data = xyz_type(1, 160, 0.5); },
       {},
       {"  noncompliant bad-value 'lumi' (entry 2): X 1.0000 and Z 0.5000 are not zero beside Y "
        "160.0000: a luminance is Y alone [ICC.1:2022 9.2.33]"}},
      {"a v4 display's D65 wtpt",
       4,
       [](ProfileLayout &l) { tag_in(l, "wtpt").data = xyz(d65); },
       {},
       {"  noncompliant bad-value 'wtpt' (entry 1): the white X 0.9505, Y 1.0000, Z 1.0891 is "
        "not D50: a version 4 display's white point is the PCS illuminant [ICC.1:2022 9.2.36]"}},
      {"a singular chad",
       4,
       [](ProfileLayout &l) {
         tag_in(l, "chad").data = sf32_type({1, 0, 0, 1, 0, 0, 0, 0, 1});
       },
       {},
       {"  noncompliant bad-chad 'chad' (entry 3): the matrix has no inverse, so nothing can be "
        "adapted back from D50 [ICC.1:2022 9.2.15]"}},
      {"a chad to no white",
       4,
       [](ProfileLayout &l) {
         tag_in(l, "chad").data = sf32_type({0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5});
       },
       {},
       {"  noncompliant bad-chad 'chad' (entry 3): its inverse takes D50 to X 1.9284, Y 2.0000, "
        "Z 1.6498, which is no white: its X and Z are above 0 and its Y within 0.9-1.1 "
        "[ICC.1:2022 9.2.15]"}},
      {"a v2 D50 wtpt beside a chad from D65",
       2,
       [](ProfileLayout &l) {
         tag_in(l, "wtpt").data = xyz(d50);
         l.tags.push_back(tag("chad", sf32_type(chad_d65)));
       },
       {},
       {"  warning wtpt-chad-conflict 'wtpt' (entry 2): the media white is D50, but chad adapts "
        "from X 0.9504, Y 1.0001, Z 1.0886: a version 2 engine takes this D50 as the medium's "
        "white for ICC-absolute colorimetry [ICC.1:2001-04 6.4.25]"}},
      {"a CMYK output's A2B0 of 3 inputs",
       4,
       [](ProfileLayout &l) {
         l.header.device_class = sig4("scnr");
         l.header.colour_space = sig4("CMYK");
         l.header.connection_space = sig4("Lab ");
         drop(l, "rXYZ");
         l.tags.push_back(tag("A2B0", lut_ab_type(sig4("mAB "), 3, 4)));
       },
       {},
       {"  noncompliant lut-channels 'A2B0' (entry 10): its table has 3 input channels where "
        "'CMYK' has 4, and 4 output channels where 'Lab ' has 3 [ICC.1:2022 9.2]"}},
      {"version 5",
       4,
       header([](Header &h) { h.version_major = 0x05; }),
       {},
       {"  warning iccmax byte 8: major version 5 is iccMAX (ICC.2): its size, magic, tag table "
        "and the tags' spans, alignment, duplicates and overlaps are graded; its header fields "
        "and tags are not, as ICC.1's rules do not cover them [ICC.1:2022 7.2.4]"}},
      {"v2 bytes 84-99 not the MD5",
       2,
       {},
       [](Bytes &b) { b[99] = 1; },
       {"  warning profile-id-in-v2 bytes 84-99: bytes 84-99, reserved in version 2, hold "
        "00000000000000000000000000000001, which is neither zero nor the profile's MD5 " +
        std::string("PLACEHOLDER") + " [ICC.1:2001-04 6.1]"}},
      {"the ICC's type with reserved bytes set",
       4,
       {},
       [](Bytes &b) { b[offset_of(b, 1) + 7] = 2; },
       {"  noncompliant type-reserved 'wtpt' (entry 1): bytes 4-7 of its 'XYZ ' data hold "
        "0x00000002; they are reserved [ICC.1:2022 10.1]"}},
      {"a private type with reserved bytes set",
       2,
       [](ProfileLayout &l) { l.tags.push_back(tag("vlnr", be32(sig4("zzzz")) + be32(7))); },
       {},
       {"  warning type-reserved 'vlnr' (entry 9): bytes 4-7 of its 'zzzz' data hold "
        "0x00000007; they are reserved, though a private type may use them [ICC.1:2001-04 6.5]"}},
      {"reserved header bytes",
       4,
       {},
       [](Bytes &b) { b[110] = 1; },
       {"  noncompliant reserved-header bytes 100-127: reserved bytes 100-127 are not zero: 1 "
        "byte set, the first at byte 110 [ICC.1:2022 7.2.19]"}},
  };
  for (const Message &m : messages) {
    ProfileLayout layout = valid_layout(m.major);
    if (m.layout) {
      m.layout(layout);
    }
    Bytes b = build_profile(layout);
    if (m.bytes) {
      m.bytes(b);
    }
    if (m.major == 4 && b.size() >= 128) {
      write_id(b);
    }
    std::vector<std::string> expected = m.expected;
    const ProfileRecord record = read(b);
    // The MD5 of the profile in hand, where a message names it.
    for (std::string &line : expected) {
      const std::size_t at = line.find("PLACEHOLDER");
      if (at != std::string::npos && record.computed_id) {
        std::string digest;
        for (std::uint8_t byte : *record.computed_id) {
          static const char digits[] = "0123456789abcdef";
          digest += digits[byte >> 4];
          digest += digits[byte & 15];
        }
        line.replace(at, 11, digest);
      }
    }
    EXPECT_EQ(lines(check_record(record)), expected) << m.name;
  }
}

TEST(ConformanceRules, MissingTagNamesTheAlternatives) {
  ProfileLayout layout = valid_layout(4);
  drop(layout, "bTRC");
  const std::vector<Finding> findings = check_record(read(built(layout)));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].tag, sig4("bTRC"));
  EXPECT_FALSE(findings[0].entry);
  EXPECT_EQ(findings[0].message,
            "a display profile needs 'bTRC' (blueTRCTag), one of the matrix/TRC tags 'rXYZ', "
            "'gXYZ', 'bXYZ', 'rTRC', 'gTRC', 'bTRC'; or else the LUT tags 'A2B0', 'B2A0'");
  EXPECT_EQ(findings[0].clause, "ICC.1:2022 8.4.3");
}

TEST(ConformanceRules, SignaturesThatAreNotTextAreWrittenInHex) {
  ProfileLayout layout = valid_layout(4);
  layout.header.device_class = 0x6D6E0A72; // "mn\nr"
  const std::vector<Finding> findings = check_record(read(built(layout)));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, "profile class 0x6D6E0A72 is none of the seven");
}

std::uint32_t sig(const char *name) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}

// The tags each class requires, per version, with the alternatives.
TEST(ConformanceRules, RequiredTagsPerClassAndVersion) {
  // A type the tag allows in both versions where there is one, so that only presence counts.
  auto type_of = [](std::uint32_t tag, std::uint8_t major) -> std::uint32_t {
    if (tag == sig4("desc")) {
      return major == 4 ? sig4("mluc") : sig4("desc");
    }
    if (tag == sig4("cprt")) {
      return major == 4 ? sig4("mluc") : sig4("text");
    }
    if (tag == sig4("rTRC") || tag == sig4("gTRC") || tag == sig4("bTRC") || tag == sig4("kTRC")) {
      return sig4("curv");
    }
    if (tag == sig4("chad")) {
      return sig4("sf32");
    }
    if ((tag >> 8) == (sig4("A2B0") >> 8) || (tag >> 8) == (sig4("B2A0") >> 8) ||
        tag == sig4("gamt")) {
      return sig4("mft2");
    }
    if (tag == sig4("ncl2") || tag == sig4("ncol") || tag == sig4("pseq")) {
      return tag;
    }
    if (tag == sig4("clrt") || tag == sig4("clot")) {
      return sig4("clrt");
    }
    return sig4("XYZ ");
  };
  struct Required {
    std::uint8_t major;
    const char *device_class;
    const char *space;
    const char *pcs;
    std::vector<const char *> tags;
    std::vector<const char *> missing;
  };
  const std::vector<const char *> common = {"desc", "cprt", "wtpt"};
  auto with = [&](std::vector<const char *> tags) {
    tags.insert(tags.begin(), common.begin(), common.end());
    return tags;
  };
  const std::vector<const char *> matrix = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
  const std::vector<const char *> output_lut = {"A2B0", "A2B1", "A2B2", "B2A0",
                                                "B2A1", "B2A2", "gamt"};
  auto plus = [](std::vector<const char *> a, std::vector<const char *> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Required required[] = {
      {4, "mntr", "RGB ", "XYZ ", with(matrix), {}},
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0"}), {"B2A0"}},
      // One of each: the LUT model lacks one tag, the matrix five.
      {4, "mntr", "RGB ", "XYZ ", with({"A2B0", "rTRC"}), {"B2A0"}},
      {4, "mntr", "RGB ", "Lab ", with(matrix), {"A2B0", "B2A0"}}, // a matrix gives XYZ only
      {4, "mntr", "GRAY", "XYZ ", with({"kTRC"}), {}},
      {4, "mntr", "GRAY", "XYZ ", with({}), {"kTRC"}},
      {2, "mntr", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {2,
       "mntr",
       "RGB ",
       "XYZ ",
       {},
       {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}},
      {4, "scnr", "RGB ", "XYZ ", with({"A2B0"}), {}},
      {2, "scnr", "RGB ", "XYZ ", with({"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC"}), {"bTRC"}},
      {4, "scnr", "RGB ", "Lab ", with({"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}), {"A2B0"}},
      {4, "scnr", "CMYK", "Lab ", with({}), {"A2B0"}},
      {2, "scnr", "GRAY", "XYZ ", with({"A2B0"}), {}},
      {4, "prtr", "CMYK", "Lab ", with(output_lut), {}},
      {4, "prtr", "CMYK", "Lab ", with({"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}), {"gamt"}},
      {4, "prtr", "6CLR", "Lab ", with(output_lut), {"clrt"}},
      {4, "prtr", "6CLR", "Lab ", with(plus(output_lut, {"clrt"})), {}},
      {2, "prtr", "6CLR", "Lab ", with(output_lut), {}}, // colorant tables came with v4
      {2, "prtr", "GRAY", "Lab ", with({"kTRC"}), {}},
      {2, "prtr", "CMYK", "Lab ", with({"A2B0"}), {"A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"}},
      {4, "link", "RGB ", "CMYK", {"desc", "cprt", "pseq", "A2B0"}, {}}, // no wtpt
      {4, "link", "RGB ", "CMYK", {"desc", "cprt", "A2B0"}, {"pseq"}},
      {4, "link", "6CLR", "CMYK", {"desc", "cprt", "pseq", "A2B0"}, {"clrt"}},
      {4, "link", "RGB ", "7CLR", {"desc", "cprt", "pseq", "A2B0"}, {"clot"}},
      {2, "link", "RGB ", "CMYK", {"desc", "pseq", "A2B0"}, {"cprt"}},
      {4, "spac", "RGB ", "XYZ ", with({"A2B0", "B2A0"}), {}},
      {2, "spac", "RGB ", "XYZ ", with({"A2B0"}), {"B2A0"}},
      {4, "abst", "Lab ", "Lab ", with({"A2B0"}), {}},
      {2, "abst", "Lab ", "Lab ", with({}), {"A2B0"}},
      {4, "nmcl", "RGB ", "Lab ", with({"ncl2"}), {}},
      {2, "nmcl", "RGB ", "Lab ", with({"ncol"}), {}},
      {4, "nmcl", "RGB ", "Lab ", with({"ncol"}), {"ncl2"}}, // the old tag is gone in v4
  };
  for (const Required &c : required) {
    ProfileLayout layout;
    layout.header.version_major = c.major == 4 ? 0x04 : 0x02;
    layout.header.device_class = sig(c.device_class);
    layout.header.colour_space = sig(c.space);
    layout.header.connection_space = sig(c.pcs);
    for (const char *name : c.tags) {
      layout.tags.push_back({sig(name), typed(type_of(sig(name), c.major), 20)});
    }
    std::vector<std::uint32_t> missing;
    for (const Finding &f : check_record(read(built(layout)))) {
      if (f.code == "missing-tag") {
        missing.push_back(f.tag.value_or(0));
      }
    }
    std::vector<std::uint32_t> expected;
    for (const char *name : c.missing) {
      expected.push_back(sig(name));
    }
    EXPECT_EQ(missing, expected) << int{c.major} << " " << c.device_class << " " << c.space << " "
                                 << c.pcs << " with " << c.tags.size() << " tags";
  }
}

// The types each tag allows, per version.
TEST(ConformanceRules, AllowedTypesPerTagAndVersion) {
  struct Typed {
    std::uint8_t major;
    const char *tag;
    const char *type;
    std::uint32_t size;
    const char *code; // the finding, if any
  };
  const Typed typed_cases[] = {
      {4, "A2B0", "mAB ", 32, nullptr},
      {2, "A2B0", "mAB ", 32, "wrong-type"},
      {4, "A2B1", "mBA ", 32, "wrong-type"},
      {4, "A2B2", "mft1", 48, nullptr},
      {2, "A2B2", "mft2", 52, nullptr},
      {4, "B2A0", "mBA ", 32, nullptr},
      {2, "B2A1", "mBA ", 32, "wrong-type"},
      {4, "B2A2", "mAB ", 32, "wrong-type"},
      {4, "gamt", "mBA ", 32, nullptr},
      {2, "gamt", "mBA ", 32, "wrong-type"},
      {4, "kTRC", "para", 16, nullptr},
      {2, "kTRC", "para", 16, "wrong-type"},
      {4, "bkpt", "XYZ ", 32, "version-specific-tag"}, // no longer in v4
      {2, "bkpt", "XYZ ", 32, "wrong-type"},
      {4, "lumi", "XYZ ", 20, nullptr},
      {4, "chad", "sf32", 44, nullptr},
      {2, "chad", "sf32", 44, nullptr},
      {2, "chad", "XYZ ", 44, "wrong-type"},
      {4, "chad", "sf32", 8, "wrong-type"},
      {4, "pre0", "mAB ", 32, nullptr},
      {4, "pre1", "mAB ", 32, "wrong-type"},
      {4, "ncl2", "ncl2", 100, nullptr},
      {4, "dmnd", "desc", 40, "wrong-type"},
      {2, "dmnd", "desc", 40, nullptr},
      {4, "tech", "sig ", 12, nullptr},
      {4, "meta", "dict", 16, nullptr},
      {4, "cicp", "cicp", 12, nullptr},
      {2, "cicp", "text", 12, "version-specific-tag"},
      {4, "view", "view", 36, nullptr},
      {2, "ncol", "ncl2", 100, "wrong-type"},
      // A type of four zero bytes is no type: it does not match the table's padding.
      {2, "wtpt", "\0\0\0\0", 20, "wrong-type"},
      {2, "kTRC", "\0\0\0\0", 14, "wrong-type"},
      {2, "desc", "\0\0\0\0", 90, "wrong-type"},
      {4, "desc", "\0\0\0\0", 28, "wrong-type"},
      {4, "A2B0", "\0\0\0\0", 32, "wrong-type"},
      // Tags and types of the other version only.
      {2, "clrt", "clrt", 12, "version-specific-tag"},
      {2, "clro", "clro", 12, "version-specific-tag"},
      {2, "ciis", "sig ", 12, "version-specific-tag"},
      {2, "meta", "dict", 16, "version-specific-tag"},
      {4, "scrd", "mluc", 16, "version-specific-tag"},
      {4, "ncol", "ncol", 16, "version-specific-tag"},
      {2, "vlnr", "mluc", 16, "version-specific-tag"},
      {4, "vlnr", "desc", 90, "version-specific-tag"},
      {2, "vlnr", "text", 12, nullptr},
      {4, "vlnr", "vcgt", 18, nullptr},
      {2, "cprt", "mluc", 16, "wrong-type"},
      {4, "cprt", "text", 12, "wrong-type"},
  };
  for (const Typed &c : typed_cases) {
    ProfileLayout layout = valid_layout(c.major);
    // In place of the valid profile's own entry of that signature, if it has one (keeping its
    // data where that is of the same type and size).
    auto same_tag = std::find_if(layout.tags.begin(), layout.tags.end(),
                                 [&](const Tag &t) { return t.signature == sig(c.tag); });
    if (same_tag == layout.tags.end()) {
      layout.tags.push_back({sig(c.tag), typed(sig(c.type), c.size)});
    } else if (!(same_tag->data.size() == c.size && u32_at(same_tag->data, 0) == sig(c.type))) {
      same_tag->data = typed(sig(c.type), c.size);
    }
    const std::vector<std::string> expected =
        c.code ? std::vector<std::string>{"noncompliant " + std::string(c.code)}
               : std::vector<std::string>{};
    EXPECT_EQ(graded(check_record(read(built(layout)))), expected)
        << int{c.major} << " " << c.tag << " " << c.type << " " << c.size;
  }
}

// Half a million bad entries: ten listed, the rest counted in one.
TEST(ConformanceRules, FindingsAreBoundedPerCode) {
  ProfileLayout layout = valid_layout(4);
  const std::uint32_t extra = 500000;
  const std::size_t first = layout.tags.size();
  layout.tags.push_back({0x70000000, Bytes{0} + ascii("zz")}); // the byte before them zero
  for (std::uint32_t i = 1; i < extra; ++i) {
    layout.tags.push_back({0x70000000 + i, {}, first});
  }
  Bytes b = build_profile(layout);
  // Every added entry one byte on from its 4-byte boundary.
  for (std::size_t i = first; i < first + extra; ++i) {
    set_offset(b, i, offset_of(b, i) + 1);
  }
  write_id(b);
  const std::vector<Finding> findings = check_record(read(b));
  std::vector<std::string> expected(findings_listed_per_code + 1, "noncompliant unaligned-tag");
  ASSERT_EQ(graded(findings), expected);
  EXPECT_EQ(findings.back().count, extra - findings_listed_per_code);
  EXPECT_EQ(findings.back().message, "and 499990 more like these");
  EXPECT_FALSE(findings.back().tag);
  EXPECT_EQ(findings.back().clause, "ICC.1:2022 7.3.4");
}

// Half a million entries of one signature sharing one data element: the repeats are counted
// in one pass, not against each other.
TEST(ConformanceRules, RepeatedSignaturesAreBoundedToo) {
  ProfileLayout layout = valid_layout(4);
  const std::uint32_t extra = 500000;
  for (std::uint32_t i = 0; i < extra; ++i) {
    layout.tags.push_back(same("desc", 10)); // cprt's data
  }
  const std::vector<Finding> findings = check_record(read(built(layout)));
  // Each is a 'desc' again, and holds cprt's 'mluc', which desc allows.
  std::vector<std::string> expected(findings_listed_per_code + 1, "noncompliant duplicate-tag");
  ASSERT_EQ(graded(findings), expected);
  EXPECT_EQ(findings.front().entry, 11u);
  EXPECT_EQ(findings.front().message, "entry 0 has the same signature");
  EXPECT_EQ(findings.back().count, extra - findings_listed_per_code);
}

TEST(ConformanceRules, VerdictIsTheWorstGrade) {
  auto finding = [](Grade grade) {
    Finding f;
    f.grade = grade;
    return f;
  };
  EXPECT_EQ(verdict({}), Verdict::Valid);
  EXPECT_EQ(verdict({finding(Grade::Warning)}), Verdict::Warning);
  EXPECT_EQ(verdict({finding(Grade::Warning), finding(Grade::Noncompliant)}),
            Verdict::Noncompliant);
  EXPECT_EQ(verdict({finding(Grade::Critical), finding(Grade::Warning)}), Verdict::Critical);
  EXPECT_EQ(verdict_name(Verdict::Valid), "valid");
  EXPECT_EQ(verdict_name(Verdict::Warning), "warning");
  EXPECT_EQ(verdict_name(Verdict::Noncompliant), "noncompliant");
  EXPECT_EQ(verdict_name(Verdict::Critical), "critical");
  EXPECT_EQ(grade_name(Grade::Warning), "warning");
  EXPECT_EQ(grade_name(Grade::Noncompliant), "noncompliant");
  EXPECT_EQ(grade_name(Grade::Critical), "critical");
}

// ---- The image a profile is embedded in ----

struct ImageCase {
  std::uint8_t major;
  std::uint32_t space;
  ImageSpace image;
  const char *expected; // the finding as `graded` writes it, or empty for none
};

const ImageCase image_cases[] = {
    {4, sig4("RGB "), ImageSpace::Rgb, ""},
    {2, sig4("RGB "), ImageSpace::Rgb, ""},
    {4, sig4("RGB "), ImageSpace::Unknown, ""},
    {4, sig4("GRAY"), ImageSpace::Grey, ""},
    {4, sig4("CMYK"), ImageSpace::Cmyk, ""},
    {4, sig4("Lab "), ImageSpace::Lab, ""},
    {4, sig4("CMYK"), ImageSpace::Rgb,
     "noncompliant image-colour-space: the profile's data colour space is 'CMYK', but the "
     "image it is embedded in is RGB ('RGB ') [ICC.1:2022 7.2.6]"},
    {2, sig4("RGB "), ImageSpace::Grey,
     "noncompliant image-colour-space: the profile's data colour space is 'RGB ', but the "
     "image it is embedded in is grey ('GRAY') [ICC.1:2001-04 6.1.5]"},
    {4, sig4("RGB "), ImageSpace::Cmyk,
     "noncompliant image-colour-space: the profile's data colour space is 'RGB ', but the "
     "image it is embedded in is CMYK ('CMYK') [ICC.1:2022 7.2.6]"},
    {4, sig4("GRAY"), ImageSpace::Lab,
     "noncompliant image-colour-space: the profile's data colour space is 'GRAY', but the "
     "image it is embedded in is CIELAB ('Lab ') [ICC.1:2022 7.2.6]"},
};

// ---- The rule table ----

// Every code of the table has a fixture that finds it: the cases above (the readers' faults
// among them) and the image's colour space.
TEST(ConformanceRules, EveryCodeHasAFixture) {
  std::set<std::string> fixtures;
  for (const Case &c : cases()) {
    for (const std::string &line : c.expected) {
      fixtures.insert(line.substr(line.find(' ') + 1));
    }
  }
  for (const ImageCase &c : image_cases) {
    if (*c.expected) {
      fixtures.insert("image-colour-space");
    }
  }
  for (std::string_view code : finding_codes) {
    EXPECT_TRUE(fixtures.count(std::string(code))) << code;
  }
  EXPECT_EQ(fixtures.size(), std::size(finding_codes));
}

// Each row is whole: a grade in at least one version, with a clause where there is a grade,
// and codes once.
TEST(ConformanceRules, RuleTableRowsAreWhole) {
  std::set<std::string_view> codes;
  for (const Rule &rule : rule_table) {
    EXPECT_TRUE(codes.insert(rule.code).second) << rule.code;
    EXPECT_TRUE(rule.v2 || rule.v4) << rule.code;
    EXPECT_EQ(rule.v2.has_value(), !rule.v2_clause.empty()) << rule.code;
    EXPECT_EQ(rule.v4.has_value(), !rule.v4_clause.empty()) << rule.code;
    EXPECT_TRUE(rule.v2_clause.empty() || rule.v2_clause.starts_with("ICC.1:2001-04 "))
        << rule.code;
    EXPECT_TRUE(rule.v4_clause.empty() || rule.v4_clause.starts_with("ICC.1:2022 ")) << rule.code;
    EXPECT_FALSE(rule.explanation.empty()) << rule.code;
    EXPECT_EQ(rule_of(rule.code), &rule);
  }
  EXPECT_EQ(rule_of("no-such-code"), nullptr);
}

// The man page lists every code of the table in its FINDINGS, in the table's order, and no
// other; each with the grades its row gives.
TEST(ConformanceRules, TheManPageListsTheTable) {
  std::ifstream file(VELUNOR_CHECK_MAN_PAGE);
  ASSERT_TRUE(file) << VELUNOR_CHECK_MAN_PAGE;
  std::string line;
  bool in_findings = false;
  std::vector<std::string> listed;
  std::vector<std::string> headings;
  bool heading_next = false;
  while (std::getline(file, line)) {
    if (line.starts_with(".SH")) {
      in_findings = line == ".SH FINDINGS";
      continue;
    }
    if (!in_findings) {
      continue;
    }
    if (line == ".TP") {
      heading_next = true;
      continue;
    }
    if (!heading_next) {
      continue;
    }
    heading_next = false;
    // ".BR gap \" (warning, version 2; noncompliant, version 4)\"": the codes are the words
    // outside quotes, with roff's "\-" as a hyphen.
    std::string text;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line.compare(k, 2, "\\-") == 0) {
        text += '-';
        ++k;
      } else {
        text += line[k];
      }
    }
    headings.push_back(text);
    std::istringstream words(text.substr(text.find(' ') + 1));
    std::string word;
    bool quoted = false;
    std::string accumulated;
    while (words >> word) {
      const auto quotes = std::count(word.begin(), word.end(), '"');
      if (!quoted && word.front() != '"') {
        listed.push_back(word);
      }
      if (quotes % 2 == 1) {
        quoted = !quoted;
      }
    }
  }
  std::vector<std::string> table;
  for (const Rule &rule : rule_table) {
    table.emplace_back(rule.code);
  }
  EXPECT_EQ(listed, table);
  // Each heading names the grades of its codes' rows.
  for (const std::string &heading : headings) {
    std::istringstream words(heading.substr(heading.find(' ') + 1));
    std::string word;
    while (words >> word) {
      const Rule *rule = rule_of(word);
      if (!rule) {
        continue;
      }
      for (const std::optional<Grade> &grade : {rule->v2, rule->v4}) {
        if (grade) {
          EXPECT_NE(heading.find(std::string(grade_name(*grade))), std::string::npos)
              << heading << ": " << rule->code;
        }
      }
    }
  }
}

} // namespace

// A profile in an image: its data colour space must be the image's model; an unknown model,
// or a file that is not a profile, gives no finding.
TEST(ConformanceRules, ImageColourSpace) {
  for (const ImageCase &c : image_cases) {
    ProfileLayout layout = valid_layout(c.major);
    layout.header.colour_space = c.space;
    const std::optional<Finding> f = check_image_space(read(built(layout)), c.image);
    const std::string got = f ? std::string(grade_name(f->grade)) + " " + std::string(f->code) +
                                    ": " + f->message + " [" + std::string(f->clause) + "]"
                              : "";
    EXPECT_EQ(got, c.expected) << quoted_signature(c.space) << " in model "
                               << static_cast<int>(c.image);
    if (f) {
      EXPECT_EQ(f->bytes->first, 16u);
      EXPECT_EQ(f->bytes->last, 19u);
    }
  }
  ProfileLayout not_profile = valid_layout(4);
  not_profile.header.file_signature = sig4("abcd");
  EXPECT_FALSE(check_image_space(read(built(not_profile)), ImageSpace::Cmyk));
  Bytes headless = built(valid_layout(4));
  headless.resize(100);
  declare_length(headless);
  EXPECT_FALSE(check_image_space(read(headless), ImageSpace::Cmyk));
}
