// The profile record on profiles built here, whole and damaged: the header, the tag table's
// rows, spans and overlaps, the texts in the caller's language, the tone curves, chad, and
// every sentence of damage.
#include "record/record.h"
#include "record/record_parts.h"

#include "conformance/check_text.h"
#include "conformance/rules.h"

#include "decode/md5.h"
#include "loaded_image.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::uint32_t declared_of(const Bytes &file) {
  return file.size() < 4 ? 0 : be32_value(file.data());
}

ProfileRecord record_of(const Bytes &file, const Languages &languages = {"en-US"}) {
  return read_record(image_of(file), declared_of(file), file.size(), languages);
}

// sRGB's primaries adapted to D50, and the D50 white, as a display profile stores them.
constexpr double d50[] = {0.9642, 1, 0.8249};
constexpr double red_d50[] = {0.436066, 0.222488, 0.013916};
constexpr double green_d50[] = {0.385147, 0.716873, 0.097076};
constexpr double blue_d50[] = {0.143066, 0.060608, 0.714096};

Bytes xyz(const double (&v)[3]) {
  return xyz_type(v[0], v[1], v[2]);
}

Tag tag(const char (&signature)[5], Bytes data) {
  return Tag{sig4(signature), std::move(data)};
}
Tag same(const char (&signature)[5], std::size_t index) {
  return Tag{sig4(signature), {}, index};
}
Tag pointing(const char (&signature)[5], std::uint32_t offset, std::uint32_t size) {
  return Tag{sig4(signature), {}, std::nullopt, offset, size};
}

std::vector<Tag> v2_tags() {
  return {tag("desc", text_description_type("sRGB test")),
          tag("wtpt", xyz(d50)),
          tag("rXYZ", xyz(red_d50)),
          tag("gXYZ", xyz(green_d50)),
          tag("bXYZ", xyz(blue_d50)),
          tag("rTRC", curve_type(1, {563})), // gamma 2.2
          same("gTRC", 5),
          tag("bTRC", curve_type(3, {0, 16384, 65535})),
          tag("cprt", text_type("No copyright"))};
}

Bytes v2(std::vector<Tag> tags = v2_tags(), ProfileLayout layout = {}) {
  layout.tags = std::move(tags);
  return build_profile(layout);
}

std::vector<Tag> v2_with(std::size_t index, Tag replacement) {
  std::vector<Tag> tags = v2_tags();
  tags[index] = std::move(replacement);
  return tags;
}

// v2's tags without those named, the shared entries pointing where they did.
std::vector<Tag> v2_without(std::vector<std::uint32_t> names) {
  std::vector<Tag> tags;
  std::vector<std::size_t> moved;
  for (Tag &t : v2_tags()) {
    moved.push_back(tags.size());
    if (std::find(names.begin(), names.end(), t.signature) != names.end()) {
      continue;
    }
    if (t.same_data_as) {
      t.same_data_as = moved[*t.same_data_as];
    }
    tags.push_back(std::move(t));
  }
  return tags;
}

// The Bradford adaptation from D65 to D50, as sRGB's v4 profile stores it.
const std::vector<double> bradford = {1.047882,  0.022918,  -0.050217, 0.029586, 0.990478,
                                      -0.017075, -0.009247, 0.015075,  0.751678};
const std::vector<double> srgb_curve = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};

const std::vector<MlucText> three_languages = {
    {"en", "US", u"Display"}, {"de", "DE", u"Bildschirm"}, {"fr", "FR", u"Écran"}};

std::vector<Tag> v4_tags(const std::vector<MlucText> &desc = three_languages) {
  return {tag("desc", mluc_type(desc)),
          tag("cprt", mluc_type({{"en", "US", u"Public domain"}})),
          tag("wtpt", xyz(d50)),
          tag("chad", sf32_type(bradford)),
          tag("rXYZ", xyz(red_d50)),
          tag("gXYZ", xyz(green_d50)),
          tag("bXYZ", xyz(blue_d50)),
          tag("rTRC", para_type(3, srgb_curve)),
          same("gTRC", 7),
          same("bTRC", 7),
          tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3, {17, 17, 17})),
          tag("B2A0", lut_ab_type(sig4("mBA "), 3, 4, {9, 9, 9}))};
}

Bytes v4(std::vector<Tag> tags = v4_tags(), ProfileLayout layout = {}) {
  layout.header.version_major = 0x04;
  layout.header.version_minor = 0x30;
  layout.header.intent = 1;
  layout.tags = std::move(tags);
  return build_profile(layout);
}

std::vector<Tag> v4_with(std::size_t index, Tag replacement) {
  std::vector<Tag> tags = v4_tags();
  tags[index] = std::move(replacement);
  return tags;
}

Bytes raw(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes &part : parts) {
    append(bytes, part);
  }
  return bytes;
}

// A big-endian word written over `bytes` at `at`, as far as they reach.
void put32(Bytes &bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) {
    bytes[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
  }
}

// The s15Fixed16Number a value is stored as.
double stored(double value) {
  return std::lround(value * 65536) / 65536.0;
}

// Whether `text` is well-formed UTF-8, and how many code points it holds.
bool valid_utf8(const std::string &text, std::size_t &points) {
  points = 0;
  for (std::size_t i = 0; i < text.size(); ++points) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > text.size()) {
      return false;
    }
    char32_t value = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) {
        return false;
      }
      value = value << 6 | (d & 0x3F);
    }
    const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < lowest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

std::string hex(const Md5Digest &digest) {
  std::string text;
  for (const std::uint8_t b : digest) {
    text += "0123456789abcdef"[b >> 4];
    text += "0123456789abcdef"[b & 15];
  }
  return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// --- MD5 and the profile ID ---

TEST(Md5, TheSevenTestVectorsOfItsDefinition) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &[message, digest] : cases) {
    EXPECT_EQ(hex(md5_of(bytes_of(message))), digest) << message;
    // The same bytes given in pieces of every length from 1 to 70.
    for (std::size_t piece = 1; piece <= 70; ++piece) {
      Md5 md5;
      for (std::size_t at = 0; at < message.size(); at += piece) {
        md5_add(md5, bytes_of(message.substr(at, piece)));
      }
      EXPECT_EQ(hex(md5_finish(md5)), digest) << message << " in pieces of " << piece;
    }
  }
}

TEST(Md5, TheProfileIdOfABuiltProfile) {
  // The v4 profile with flags, intent and an ID set: its computed ID takes all three as zero.
  // The digest is Python's: hashlib.md5(bytes with 44-47, 64-67 and 84-99 zeroed).
  ProfileLayout layout;
  layout.header.flags = 3;
  Bytes file = v4(v4_tags(), layout);
  for (std::size_t k = 84; k < 100; ++k) {
    file[k] = static_cast<std::uint8_t>(k);
  }
  const ProfileRecord record = record_of(file);
  ASSERT_TRUE(record.computed_id);
  EXPECT_EQ(hex(*record.computed_id), "54bf3bb2e07913877df5c0b728e42302");
  EXPECT_EQ(record.header->flags, 3u);
  EXPECT_EQ(record.header->intent, 1u);
  EXPECT_EQ(record.header->id[0], 84);
  EXPECT_EQ(record.header->id[15], 99);

  // Whatever those fields hold, the ID is the same; any other byte changes it.
  Bytes other = file;
  other[45] = 0xFF;
  other[66] = 0x12;
  other[90] = 0;
  EXPECT_EQ(record_of(other).computed_id, record.computed_id);
  other[43] = 0x01;
  EXPECT_NE(record_of(other).computed_id, record.computed_id);
  other = file;
  other.back() ^= 1;
  EXPECT_NE(record_of(other).computed_id, record.computed_id);
}

TEST(Md5, NoIdWithoutTheWholeProfile) {
  const Bytes file = v2();
  Bytes longer = file;
  longer.push_back(0);
  Bytes shorter = file;
  shorter.pop_back();
  EXPECT_TRUE(record_of(file).computed_id);
  EXPECT_TRUE(record_of(longer).computed_id); // the bytes after the end are not the profile's
  EXPECT_EQ(record_of(longer).computed_id, record_of(file).computed_id);
  EXPECT_FALSE(record_of(shorter).computed_id);
  EXPECT_FALSE(record_of(Bytes(file.begin(), file.begin() + 100)).computed_id);
}

// --- Whole profiles ---

TEST(Record, TheHeaderEveryFieldDecoded) {
  ProfileLayout layout;
  Header &h = layout.header;
  h.cmm = sig4("lcms");
  h.version_major = 0x04;
  h.version_minor = 0x27;
  h.device_class = sig4("prtr");
  h.colour_space = sig4("CMYK");
  h.connection_space = sig4("Lab ");
  h.year = 2024;
  h.month = 2;
  h.day = 29;
  h.hours = 23;
  h.minutes = 59;
  h.seconds = 58;
  h.platform = sig4("MSFT");
  h.flags = 0x00010003;
  h.manufacturer = sig4("EPSO");
  h.model = sig4("R300");
  h.attributes = 0x8000000000000003ull;
  h.intent = 0x00010002;
  h.illuminant_x = 0xFFFF0000; // -1
  h.creator = sig4("VELU");
  Bytes file = v2({}, layout);
  file[10] = 0xAB; // reserved version bytes
  file[11] = 0xCD;
  for (std::size_t k = 100; k < 128; ++k) {
    file[k] = static_cast<std::uint8_t>(k);
  }
  const ProfileRecord record = record_of(file);
  ASSERT_TRUE(record.header);
  const HeaderRecord &r = *record.header;
  EXPECT_EQ(r.size, 132u);
  EXPECT_EQ(r.cmm, sig4("lcms"));
  EXPECT_EQ(r.version_major, 4);
  EXPECT_EQ(r.version_minor, 2);
  EXPECT_EQ(r.version_bugfix, 7);
  EXPECT_EQ(r.version_reserved, 0xABCD);
  EXPECT_EQ(r.device_class, sig4("prtr"));
  EXPECT_EQ(r.colour_space, sig4("CMYK"));
  EXPECT_EQ(r.pcs, sig4("Lab "));
  EXPECT_EQ(r.date.year, 2024);
  EXPECT_EQ(r.date.month, 2);
  EXPECT_EQ(r.date.day, 29);
  EXPECT_EQ(r.date.hour, 23);
  EXPECT_EQ(r.date.minute, 59);
  EXPECT_EQ(r.date.second, 58);
  EXPECT_EQ(r.magic, sig4("acsp"));
  EXPECT_EQ(r.platform, sig4("MSFT"));
  EXPECT_EQ(r.flags, 0x00010003u);
  EXPECT_EQ(r.manufacturer, sig4("EPSO"));
  EXPECT_EQ(r.model, sig4("R300"));
  EXPECT_EQ(r.attributes, 0x8000000000000003ull);
  EXPECT_EQ(r.intent, 0x00010002u);
  EXPECT_EQ(r.illuminant.X, -1.0);
  EXPECT_EQ(r.illuminant.Y, 1.0);
  EXPECT_EQ(r.illuminant.Z, 54061.0 / 65536);
  EXPECT_EQ(r.creator, sig4("VELU"));
  EXPECT_EQ(r.id, (std::array<std::uint8_t, 16>{}));
  for (std::size_t k = 0; k < 28; ++k) {
    EXPECT_EQ(r.reserved[k], 100 + k);
  }
  EXPECT_EQ(record.tag_count, 0u);
  EXPECT_EQ(record.table_end, 132u);
  // A version byte of 0x10 is version 10, as the report reads binary-coded decimal.
  file[8] = 0x10;
  EXPECT_EQ(record_of(file).header->version_major, 10);
}

// Each finding of the record's rules as its code and where, as velunor-check's line says them
// ("tag-past-end 'desc' (entry 0)"), in the order check_record gives them.
std::vector<std::string> finding_places(const ProfileRecord &record) {
  std::vector<std::string> places;
  for (const Finding &f : check_record(record)) {
    const std::string where = where_text(f);
    places.push_back(std::string(f.code) + (where.empty() ? "" : " " + where));
  }
  return places;
}

TEST(Record, AVersion2DisplayProfile) {
  const ProfileRecord record = record_of(v2(), {"de-DE", "de", "en-US"});
  EXPECT_EQ(record.declared_size, 480u);
  EXPECT_EQ(record.file_size, 480u);
  EXPECT_EQ(record.tag_count, 9u);
  EXPECT_EQ(record.tag_entries, 9u);
  EXPECT_EQ(record.table_end, 240u);
  EXPECT_EQ(record.description, "sRGB test");
  EXPECT_EQ(record.description_language, "");
  EXPECT_EQ(record.copyright, "No copyright");
  ASSERT_EQ(record.texts.size(), 2u);
  EXPECT_EQ(record.texts[0].tag, sig4("desc"));
  EXPECT_EQ(record.texts[0].text, "sRGB test");
  EXPECT_EQ(record.texts[0].language, "");
  EXPECT_EQ(record.texts[1].tag, sig4("cprt"));
  EXPECT_EQ(record.texts[1].text, "No copyright");
  EXPECT_EQ(record.text_count, 2u);
  EXPECT_TRUE(check_record(record).empty());

  struct Row {
    const char *signature, *type;
    std::uint32_t offset, size;
    std::vector<std::uint32_t> shares;
  };
  const Row rows[] = {
      {"desc", "desc", 240, 100, {}}, {"wtpt", "XYZ ", 340, 20, {}}, {"rXYZ", "XYZ ", 360, 20, {}},
      {"gXYZ", "XYZ ", 380, 20, {}},  {"bXYZ", "XYZ ", 400, 20, {}}, {"rTRC", "curv", 420, 14, {6}},
      {"gTRC", "curv", 420, 14, {5}}, {"bTRC", "curv", 436, 18, {}}, {"cprt", "text", 456, 21, {}}};
  ASSERT_EQ(record.tags.size(), 9u);
  ASSERT_EQ(record.rows.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const TagRecord &t = record.tags[i];
    EXPECT_EQ(signature_text(t.signature), rows[i].signature);
    ASSERT_TRUE(t.type);
    EXPECT_EQ(signature_text(*t.type), rows[i].type);
    EXPECT_EQ(t.reserved, 0u);
    EXPECT_EQ(t.offset, rows[i].offset);
    EXPECT_EQ(t.size, rows[i].size);
    EXPECT_FALSE(t.past_end);
    EXPECT_FALSE(t.unexpected_type);
    EXPECT_FALSE(t.overlaps);
    EXPECT_EQ(record.rows[i].shares, rows[i].shares);
    EXPECT_EQ(record.rows[i].note.kind, NoteKind::None);
  }
  // Eight spans: rTRC and gTRC share one.
  ASSERT_EQ(record.spans.size(), 8u);
  EXPECT_EQ(record.spans[5].offset, 420u);
  EXPECT_EQ(record.spans[5].entries, 2u);
  EXPECT_EQ(record.spans[5].first, 5u);
  EXPECT_EQ(span_signatures(record, 5),
            (std::array<std::uint32_t, 6>{sig4("rTRC"), sig4("gTRC"), 0, 0, 0, 0}));
  EXPECT_EQ(record.tags[5].next_in_span, 6u);
  EXPECT_EQ(record.tags[6].next_in_span, record_no_entry);
  EXPECT_EQ(record.tags[6].span, 5u);
  EXPECT_EQ(record.tags[7].span, 6u);

  ASSERT_EQ(record.curves.size(), 3u);
  const CurveRecord &r = record.curves[0];
  EXPECT_EQ(r.tag, sig4("rTRC"));
  EXPECT_EQ(r.index, 5u);
  EXPECT_EQ(r.kind, CurveKind::Gamma);
  EXPECT_EQ(r.gamma, 563.0 / 256);
  ASSERT_EQ(r.points.size(), 256u);
  EXPECT_EQ(r.points[0], (std::array<double, 2>{0, 0}));
  EXPECT_DOUBLE_EQ(r.points[51][0], 0.2);
  EXPECT_NEAR(r.points[51][1], 0.0290, 5e-5);
  EXPECT_EQ(r.points[255], (std::array<double, 2>{1, 1}));
  EXPECT_EQ(record.curves[1].tag, sig4("gTRC"));
  EXPECT_EQ(record.curves[1].index, 6u);
  EXPECT_EQ(record.curves[1].points, r.points);
  const CurveRecord &b = record.curves[2];
  EXPECT_EQ(b.kind, CurveKind::Table);
  EXPECT_EQ(b.entries, 3u);
  EXPECT_EQ(b.error, "");
  ASSERT_EQ(b.points.size(), 3u);
  EXPECT_EQ(b.points[1], (std::array<double, 2>{0.5, 16384.0 / 65535}));
  EXPECT_EQ(b.points[2], (std::array<double, 2>{1, 1}));

  ASSERT_TRUE(record.white.stored);
  EXPECT_EQ(record.white.stored->X, stored(0.9642));
  EXPECT_EQ(record.white.stored->Z, stored(0.8249));
  ASSERT_TRUE(record.primaries.stored.red && record.primaries.stored.green &&
              record.primaries.stored.blue);
  EXPECT_EQ(record.primaries.stored.red->X, stored(red_d50[0]));
  EXPECT_EQ(record.primaries.stored.green->Y, stored(green_d50[1]));
  EXPECT_EQ(record.primaries.stored.blue->Z, stored(blue_d50[2]));
  EXPECT_FALSE(record.chad);
  EXPECT_FALSE(record.luminance);
  EXPECT_FALSE(record.black);
}

TEST(Record, AVersion4Profile) {
  const ProfileRecord record = record_of(v4(), {"en-GB"});
  EXPECT_EQ(record.description, "Display");
  EXPECT_EQ(record.description_language, "en-US");
  EXPECT_EQ(record.copyright, "Public domain");
  EXPECT_EQ(record.header->version_major, 4);
  EXPECT_EQ(record.header->version_minor, 3);
  EXPECT_EQ(record.header->version_bugfix, 0);
  EXPECT_EQ(record.header->intent, 1u);
  // Its LUTs hold a header alone, short of what their grids need, and its B2A0 gives 4
  // channels for an RGB profile.
  EXPECT_EQ(finding_places(record), std::vector<std::string>({"lut-channels 'B2A0' (entry 11)",
                                                              "count-past-tag 'A2B0' (entry 10)",
                                                              "count-past-tag 'B2A0' (entry 11)"}));

  ASSERT_EQ(record.rows.size(), 12u);
  const TagNote &desc = record.rows[0].note;
  EXPECT_EQ(desc.kind, NoteKind::Mluc);
  EXPECT_EQ(desc.text, "Display");
  EXPECT_EQ(desc.language, "en-US");
  EXPECT_EQ(desc.records, 3u);
  EXPECT_EQ(desc.error, "");
  EXPECT_EQ(record.rows[1].note.text, "Public domain");
  EXPECT_EQ(record.rows[1].note.records, 1u);
  for (std::size_t i = 2; i < 7; ++i) {
    EXPECT_EQ(record.rows[i].note.kind, NoteKind::None) << i;
  }
  const std::vector<std::uint32_t> shares[] = {{8, 9}, {7, 9}, {7, 8}};
  for (std::size_t i = 7; i < 10; ++i) {
    SCOPED_TRACE(i);
    const TagNote &para = record.rows[i].note;
    EXPECT_EQ(record.rows[i].shares, shares[i - 7]);
    EXPECT_EQ(para.kind, NoteKind::Para);
    EXPECT_EQ(para.function_type, 3);
    ASSERT_EQ(para.params.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(para.params[k], stored(srgb_curve[k]));
    }
  }
  const TagNote &atob = record.rows[10].note;
  EXPECT_EQ(atob.kind, NoteKind::LutAtoB);
  EXPECT_EQ(atob.inputs, 3);
  EXPECT_EQ(atob.outputs, 3);
  EXPECT_EQ(atob.grid, (std::vector<std::uint8_t>{17, 17, 17}));
  const TagNote &btoa = record.rows[11].note;
  EXPECT_EQ(btoa.kind, NoteKind::LutBtoA);
  EXPECT_EQ(btoa.outputs, 4);
  EXPECT_EQ(btoa.grid, (std::vector<std::uint8_t>{9, 9, 9}));

  // Every text of desc and cprt, each with its language and country.
  ASSERT_EQ(record.texts.size(), 4u);
  EXPECT_EQ(record.text_count, 4u);
  const std::string texts[][3] = {{"en", "US", "Display"},
                                  {"de", "DE", "Bildschirm"},
                                  {"fr", "FR", "Écran"},
                                  {"en", "US", "Public domain"}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(record.texts[k].tag, sig4(k < 3 ? "desc" : "cprt"));
    EXPECT_EQ(record.texts[k].language, texts[k][0]);
    EXPECT_EQ(record.texts[k].country, texts[k][1]);
    EXPECT_EQ(record.texts[k].text, texts[k][2]);
  }

  ASSERT_EQ(record.curves.size(), 3u);
  const CurveRecord &curve = record.curves[0];
  EXPECT_EQ(curve.tag, sig4("rTRC"));
  EXPECT_EQ(curve.index, 7u);
  EXPECT_EQ(curve.kind, CurveKind::Parametric);
  EXPECT_EQ(curve.function_type, 3);
  EXPECT_EQ(curve.params.size(), 5u);
  ASSERT_EQ(curve.points.size(), 256u);
  EXPECT_EQ(curve.points[0], (std::array<double, 2>{0, 0}));
  EXPECT_NEAR(curve.points[51][1], 0.0331, 5e-5);
  EXPECT_EQ(curve.points[255], (std::array<double, 2>{1, 1}));

  ASSERT_TRUE(record.chad);
  ASSERT_TRUE(record.chad_inverse);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_EQ((*record.chad)[k], stored(bradford[k]));
  }
  // The inverse times the matrix is the identity.
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 3; ++column) {
      double sum = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        sum += (*record.chad_inverse)[3 * row + k] * (*record.chad)[3 * k + column];
      }
      EXPECT_NEAR(sum, row == column ? 1 : 0, 1e-12);
    }
  }
}

TEST(Record, TheMlucTextFollowsTheLanguagesAskedForThenEnUsThenTheFirst) {
  const std::vector<MlucText> no_english = {{"it", "IT", u"Schermo"}, {"fr", "FR", u"Écran"}};
  struct Case {
    std::vector<MlucText> records;
    Languages languages;
    const char *text, *language;
  } cases[] = {
      {three_languages, {"de-DE", "de", "en-US"}, "Bildschirm", "de-DE"},
      {three_languages, {"de-AT"}, "Bildschirm", "de-DE"},
      {three_languages, {"fr"}, "Écran", "fr-FR"},
      {three_languages, {"DE_de"}, "Bildschirm", "de-DE"},
      {three_languages, {"ja-JP", "ja"}, "Display", "en-US"},
      {three_languages, {}, "Display", "en-US"},
      {three_languages, {"", "x", "Écran", "fr-FR"}, "Écran", "fr-FR"},
      {three_languages, {"zh-Hant-TW", "fr-"}, "Écran", "fr-FR"},
      {no_english, {"ja"}, "Schermo", "it-IT"},
      {no_english, {"fr-CA", "it"}, "Écran", "fr-FR"},
      {{{"de", std::string_view("\0\0", 2), u"Ohne Land"}, {"en", "US", u"Display"}},
       {"de"},
       "Ohne Land",
       "de"},
      // Upper-case codes in the profile fold as the wishes do.
      {{{"EN", "gb", u"Display (GB)"}, {"en", "US", u"Display"}},
       {"en-GB"},
       "Display (GB)",
       "EN-gb"},
  };
  for (const Case &c : cases) {
    const ProfileRecord record = record_of(v4(v4_tags(c.records)), c.languages);
    EXPECT_EQ(record.description, c.text) << c.text;
    EXPECT_EQ(record.description_language, c.language) << c.text;
  }
  // The seventeenth language and later are not asked for.
  Languages many(16, "ja");
  many.push_back("fr");
  EXPECT_EQ(record_of(v4(), many).description, "Display");
}

TEST(Record, ParametricFunctionsClampedToZeroToOne) {
  const std::vector<double> srgb = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  std::vector<double> type4 = srgb;
  type4.insert(type4.end(), {0.05, 0.01});
  struct Case {
    std::uint16_t type;
    std::vector<double> params;
    std::vector<std::array<double, 2>> points;
  } cases[] = {
      {0, {2.2}, {{0, 0}, {0.5, 0.2176}, {1, 1}}},
      {0, {-1}, {{0, 1}, {0.5, 1}}},
      {1, {2.2, 1.5, -0.5}, {{0.2, 0}, {0.5, 0.0474}, {1, 1}}},
      {1, {1, 0, 0}, {{0.5, 0}}},
      {1, {1, 0, 0.5}, {{0.5, 0.5}}}, // a = 0: -b / a is -infinity, so every x takes b^g
      {1, {1, 0, -0.5}, {{0.5, 0}}},  // +infinity: none does
      {2, {2.2, 1.5, -0.5, 0.1}, {{0.2, 0.1}, {0.5, 0.1474}, {1, 1}}},
      {3, srgb, {{0.02, 0.0015}, {0.2, 0.0331}, {0.5, 0.2140}, {1, 1}}},
      {4, type4, {{0.02, 0.0115}, {0.5, 0.2640}, {1, 1}}},
      {4, {1, -1, 0, -1, 0.5, 0, 0}, {{0.2, 0}, {0.7, 0}}},
      {0, {std::nan("")}, {{0.5, 0}}},
  };
  for (const Case &c : cases) {
    for (const auto &[x, y] : c.points) {
      const std::optional<double> value = parametric_value(c.type, c.params, x);
      ASSERT_TRUE(value);
      EXPECT_NEAR(*value, y, 5e-5) << "type " << c.type << " at " << x;
    }
  }
  EXPECT_FALSE(parametric_value(5, std::vector<double>{1}, 0.5));
  EXPECT_FALSE(parametric_value(3, std::vector<double>{1, 1}, 0.5)); // too few parameters

  // Through a profile, each type's parameters come out of the tag in order.
  const std::vector<std::vector<double>> lists = {
      {2.2}, {2.2, 1.5, -0.5}, {2.2, 1.5, -0.5, 0.1}, srgb, type4};
  for (std::uint16_t type = 0; type < 5; ++type) {
    SCOPED_TRACE(type);
    const ProfileRecord record = record_of(v2({tag("kTRC", para_type(type, lists[type]))}));
    const TagNote &note = record.rows.at(0).note;
    EXPECT_EQ(note.kind, NoteKind::Para);
    EXPECT_EQ(note.function_type, type);
    ASSERT_EQ(note.params.size(), lists[type].size());
    for (std::size_t k = 0; k < note.params.size(); ++k) {
      EXPECT_EQ(note.params[k], stored(lists[type][k]));
    }
    ASSERT_EQ(record.curves.size(), 1u);
    const CurveRecord &curve = record.curves[0];
    EXPECT_EQ(curve.tag, sig4("kTRC"));
    EXPECT_EQ(curve.kind, CurveKind::Parametric);
    EXPECT_EQ(curve.function_type, type);
    EXPECT_EQ(curve.gamma, type == 0 ? stored(2.2) : 0);
    ASSERT_EQ(curve.points.size(), 256u);
    EXPECT_EQ(curve.points[127][0], 127.0 / 255);
    EXPECT_EQ(curve.points[127][1], parametric_value(type, curve.params, 127.0 / 255).value_or(-1));
  }
}

TEST(Record, CurveKindsIdentityGammaAndTablesOfAtMost256Points) {
  std::vector<std::uint16_t> ramp(1024);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<std::uint16_t>(std::lround(i / 1023.0 * 65535));
  }
  const ProfileRecord record =
      record_of(v2({tag("kTRC", curve_type(0)), tag("rTRC", curve_type(1, {461})),
                    tag("gTRC", curve_type(1024, ramp)), tag("bTRC", curve_type(2, {65535, 0}))}));
  ASSERT_EQ(record.curves.size(), 4u);
  const CurveRecord &r = record.curves[0], &g = record.curves[1], &b = record.curves[2],
                    &k = record.curves[3];
  EXPECT_EQ(std::vector<std::uint32_t>({r.tag, g.tag, b.tag, k.tag}),
            std::vector<std::uint32_t>({sig4("rTRC"), sig4("gTRC"), sig4("bTRC"), sig4("kTRC")}));
  EXPECT_EQ(k.kind, CurveKind::Identity);
  EXPECT_EQ(k.points, (std::vector<std::array<double, 2>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(r.kind, CurveKind::Gamma);
  EXPECT_EQ(r.gamma, 461.0 / 256);
  EXPECT_EQ(g.kind, CurveKind::Table);
  EXPECT_EQ(g.entries, 1024u);
  ASSERT_EQ(g.points.size(), 256u);
  for (const auto &[x, y] : g.points) {
    EXPECT_NEAR(x, y, 1e-4);
  }
  EXPECT_EQ(g.points[255], (std::array<double, 2>{1, 1}));
  EXPECT_EQ(b.points, (std::vector<std::array<double, 2>>{{0, 1}, {1, 0}}));
  for (const CurveRecord &curve : record.curves) {
    EXPECT_EQ(curve.error, "");
  }
}

TEST(Record, SharedDataTheOtherEntriesWithTheSameOffsetAndSize) {
  std::vector<Tag> tags = {tag("rTRC", curve_type(1, {563}))};
  for (int i = 0; i < 11; ++i) {
    tags.push_back(Tag{sig4("zz00") + static_cast<std::uint32_t>(i / 10 << 8 | i % 10), {}, 0});
  }
  tags.push_back(pointing("gTRC", 0, 0)); // at the same offset as nothing else
  const ProfileRecord record = record_of(v2(tags));
  ASSERT_EQ(record.rows.size(), 13u);
  EXPECT_EQ(record.rows[0].shares, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(record.rows[1].shares, (std::vector<std::uint32_t>{0, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(record.rows[11].shares, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(record.rows[12].shares, std::vector<std::uint32_t>{});
  ASSERT_EQ(record.spans.size(), 2u);
  EXPECT_EQ(record.spans[0].offset, 0u); // gTRC's, first by offset
  EXPECT_EQ(record.spans[0].entries, 1u);
  EXPECT_EQ(record.spans[0].first, 12u);
  EXPECT_EQ(record.spans[1].entries, 12u);
  EXPECT_EQ(span_signatures(record, 1)[5], sig4("zz04"));
  EXPECT_EQ(record.tags[12].span, 0u);

  // One entry at the same offset with another size shares nothing, and overlaps the rest.
  tags[1] = Tag{sig4("zz00"), {}, std::nullopt, record.tags[0].offset, 99};
  const ProfileRecord other = record_of(v2(tags));
  EXPECT_EQ(other.rows[0].shares, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(other.rows[1].shares, std::vector<std::uint32_t>{});
  EXPECT_EQ(other.tags[0].overlaps, 1u);
  EXPECT_EQ(other.tags[5].overlaps, 1u);
  EXPECT_EQ(other.tags[1].overlaps, 0u);
  EXPECT_FALSE(other.tags[12].overlaps);
  EXPECT_EQ(other.spans.size(), 3u);
}

TEST(Record, PartialOverlapsBetweenSpans) {
  struct Case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, size by entry
    std::vector<std::optional<std::uint32_t>> overlaps;         // by entry
  } cases[] = {
      {{{200, 20}, {220, 20}}, {{}, {}}},                       // touching, not overlapping
      {{{200, 20}, {219, 20}}, {1, 0}},                         // one byte in common
      {{{200, 100}, {240, 4}, {280, 40}}, {1, 0, 0}},           // inside and across the end
      {{{200, 20}, {200, 20}}, {{}, {}}},                       // the same span: shares, no overlap
      {{{200, 0}, {190, 20}, {200, 20}}, {{}, 2, 1}},           // no size: overlaps nothing
      {{{300, 10}, {200, 20}, {100, 500}}, {2, 2, 1}},          // any order in the table
      {{{0xFFFFFFF0u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}}, {1, 0}}, // ends beyond 2^32
      {{{200, 8}, {204, 8}, {208, 8}}, {1, 0, 1}},              // a chain
  };
  for (const Case &c : cases) {
    std::vector<Tag> tags;
    for (const auto &[offset, size] : c.spans) {
      tags.push_back(pointing("zzzz", offset, size));
    }
    const ProfileRecord record = record_of(v2(tags));
    ASSERT_EQ(record.tags.size(), c.overlaps.size());
    for (std::size_t i = 0; i < c.overlaps.size(); ++i) {
      EXPECT_EQ(record.tags[i].overlaps, c.overlaps[i])
          << "entry " << i << " of " << c.spans.size() << " at " << c.spans[0].first;
    }
  }
}

// Bigger than any test of the page had: a million entries at one offset, grouped by one sort
// (a quadratic grouping would not finish within the test's time limit).
TEST(Record, AMillionEntriesAtOneOffset) {
  constexpr std::uint32_t n = 1000000;
  const std::uint32_t data = 132 + 12 * n;
  Bytes file(data + 1000, 0);
  put32(file, 0, data + 1000);
  put32(file, 128, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    put32(file, 132 + 12 * i, sig4("zzzz"));
    put32(file, 136 + 12 * i, data);
    put32(file, 140 + 12 * i, i % 1000);
  }
  const ProfileRecord record = record_of(file);
  ASSERT_EQ(record.tag_entries, n);
  ASSERT_EQ(record.spans.size(), 1000u);
  for (std::uint32_t s = 0; s < 1000; ++s) {
    EXPECT_EQ(record.spans[s].size, s);
    EXPECT_EQ(record.spans[s].entries, 1000u);
    EXPECT_EQ(record.spans[s].first, s);
  }
  EXPECT_EQ(record.rows.size(), record_most_rows);
  EXPECT_EQ(record.rows[0].shares,
            (std::vector<std::uint32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
  // Each span overlaps the one before it, and the first of some size the next.
  EXPECT_FALSE(record.tags[0].overlaps); // size 0
  EXPECT_EQ(record.tags[1].overlaps, 2u);
  EXPECT_EQ(record.tags[2001].overlaps, 2u);
  EXPECT_EQ(record.tags[2].overlaps, 1u);
  EXPECT_EQ(record.tags[999].overlaps, 998u);
}

// --- Damage ---

// Each fault of a damaged profile is a finding: its code and where, as velunor-check's line
// says them ("tag-past-end 'desc' (entry 0)"), in the order check_record gives them.
struct DamageCase {
  const char *name;
  Bytes file;
  std::vector<std::string> findings;
  std::function<void(const ProfileRecord &)> check;
};

TEST(Record, DamagedProfilesEachFinding) {
  const Bytes whole = v2();
  ProfileLayout declared_400;
  declared_400.declared_size = 400;
  ProfileLayout count_4_billion;
  count_4_billion.tag_count = 0xFFFFFFFF;
  ProfileLayout link;
  link.header.device_class = sig4("link");
  ProfileLayout not_acsp;
  not_acsp.header.file_signature = sig4("xxxx");
  std::vector<Tag> repeated = v2_tags();
  repeated.push_back(same("rXYZ", 2));
  repeated.push_back(same("rXYZ", 2));
  const auto desc_as = [](Bytes data) { return v4(v4_with(0, tag("desc", std::move(data)))); };

  const DamageCase cases[] = {
      {"desc at 0xFFFFFFFF, size 0xFFFFFFFF",
       v2(v2_with(0, pointing("desc", 0xFFFFFFFF, 0xFFFFFFFF))),
       {"tag-past-end 'desc' (entry 0)", "unaligned-tag 'desc' (entry 0)"},
       [](const ProfileRecord &r) {
         EXPECT_FALSE(r.tags[0].type);
         EXPECT_TRUE(r.tags[0].past_end);
         EXPECT_EQ(r.rows[0].note.kind, NoteKind::None);
         EXPECT_FALSE(r.description);
       }},
      {"the file shorter than its declared size",
       Bytes(whole.begin(), whole.begin() + 300),
       {"size-mismatch bytes 0-3", "tag-past-end 'desc' (entry 0)", "tag-past-end 'wtpt' (entry 1)", "tag-past-end 'rXYZ' (entry 2)", "tag-past-end 'gXYZ' (entry 3)", "tag-past-end 'bXYZ' (entry 4)", "tag-past-end 'rTRC' (entry 5)", "tag-past-end 'gTRC' (entry 6)", "tag-past-end 'bTRC' (entry 7)", "tag-past-end 'cprt' (entry 8)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.description, "sRGB test");
         EXPECT_FALSE(r.computed_id);
       }},
      {"bytes after the declared end",
       whole + Bytes{1, 2, 3},
       {"size-mismatch bytes 0-3"},
       {}},
      {"a declared size that cuts the data",
       v2(v2_tags(), declared_400),
       {"size-mismatch bytes 0-3", "tag-past-end 'bXYZ' (entry 4)", "tag-past-end 'rTRC' (entry 5)", "tag-past-end 'gTRC' (entry 6)", "tag-past-end 'bTRC' (entry 7)", "tag-past-end 'cprt' (entry 8)"},
       [](const ProfileRecord &r) {
         EXPECT_TRUE(r.white.stored);
         EXPECT_FALSE(r.primaries.stored.blue); // at 400, the declared end
       }},
      // Entries 9 to 28 are the tags' data read as entries, as the report reads them: the
      // first is desc's own type, offset 0 (the size word) and size 10 (its ASCII count).
      {"a tag count of 4 billion",
       v2(v2_tags(), count_4_billion),
       {"tag-table-past-end bytes 128-131", "tag-past-end 'sRGB' (entry 10)", "tag-past-end 0x00000000 (entry 17)", "tag-past-end 0x0000F6D6 (entry 18)", "tag-past-end 'XYZ ' (entry 19)", "tag-past-end 0x000038F5 (entry 20)", "tag-past-end 0x00000000 (entry 21)", "tag-past-end 0x000018DA (entry 22)", "tag-past-end 0x000024A0 (entry 23)", "tag-past-end 0x02330000 (entry 25)", "tag-past-end 0x00000003 (entry 26)", "tag-past-end", "tag-inside-table 'desc' (entry 0)", "tag-inside-table 'wtpt' (entry 1)", "tag-inside-table 'rXYZ' (entry 2)", "tag-inside-table 'gXYZ' (entry 3)", "tag-inside-table 'bXYZ' (entry 4)", "tag-inside-table 'rTRC' (entry 5)", "tag-inside-table 'gTRC' (entry 6)", "tag-inside-table 'bTRC' (entry 7)", "tag-inside-table 'cprt' (entry 8)", "tag-inside-table 'desc' (entry 9)", "tag-inside-table", "unaligned-tag 'sRGB' (entry 10)", "unaligned-tag 0x00000000 (entry 21)", "unaligned-tag 0x02330000 (entry 25)", "duplicate-tag 0x00000000 (entry 12)", "duplicate-tag 0x00000000 (entry 13)", "duplicate-tag 0x00000000 (entry 14)", "duplicate-tag 0x00000000 (entry 15)", "duplicate-tag 0x00000000 (entry 16)", "duplicate-tag 0x00000000 (entry 17)", "duplicate-tag 0x00000000 (entry 21)", "duplicate-tag 'desc' (entry 9)", "partial-overlap 'desc' (entry 0)", "partial-overlap 'wtpt' (entry 1)", "partial-overlap 'rXYZ' (entry 2)", "partial-overlap 'gXYZ' (entry 3)", "partial-overlap 'bXYZ' (entry 4)", "partial-overlap 'rTRC' (entry 5)", "partial-overlap 'bTRC' (entry 7)", "partial-overlap 'cprt' (entry 8)", "partial-overlap 'sRGB' (entry 10)", "partial-overlap 0x0000F6D6 (entry 18)", "partial-overlap", "type-reserved 'desc' (entry 9)", "type-reserved 'XYZ ' (entry 19)", "type-reserved 'text' (entry 27)", "wrong-type 'desc' (entry 9)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.tag_count, 0xFFFFFFFFu);
         EXPECT_EQ(r.tag_entries, 29u); // as many as the 480 bytes hold
         EXPECT_EQ(r.tags[9].signature, sig4("desc"));
         EXPECT_EQ(r.tags[9].offset, 0u);
         EXPECT_EQ(r.tags[9].size, 10u);
         EXPECT_EQ(r.description, "sRGB test"); // the first desc's
         EXPECT_EQ(r.table_end, 132 + 12 * 0xFFFFFFFFull);
       }},
      {"a curve declaring 4 billion entries",
       v2(v2_with(7, tag("bTRC", curve_type(0xFFFFFFFF, {0, 32768, 65535})))),
       {"count-past-tag 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[2].error,
                   "the curve declares 4294967295 entries; 3 lie inside the data");
         EXPECT_EQ(r.curves[2].entries, 0xFFFFFFFFu);
         EXPECT_EQ(r.curves[2].points,
                   (std::vector<std::array<double, 2>>{
                       {0, 0}, {1.0 / 0xFFFFFFFE, 32768.0 / 65535}, {2.0 / 0xFFFFFFFE, 1}}));
       }},
      {"a curve whose entry count is cut",
       v2(v2_with(7, tag("bTRC", raw({be32(sig4("curv")), be32(0), {0, 0}})))),
       {"bad-tag-size 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[2].kind, CurveKind::Broken);
         EXPECT_EQ(r.curves[2].error, "the entry count is cut short");
       }},
      {"a gamma cut short",
       v2(v2_with(7, tag("bTRC", raw({be32(sig4("curv")), be32(0), be32(1)})))),
       {"count-past-tag 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[2].kind, CurveKind::Gamma);
         EXPECT_TRUE(r.curves[2].points.empty());
         EXPECT_EQ(r.curves[2].error, "the gamma is cut short");
       }},
      {"a curve stored as XYZ",
       v2(v2_with(5, tag("rTRC", xyz_type(1, 1, 1)))),
       {"wrong-type 'rTRC' (entry 5)", "wrong-type 'gTRC' (entry 6)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[0].kind, CurveKind::Broken);
         EXPECT_EQ(r.curves[0].error, "its type 'XYZ ' is not a curve");
         EXPECT_EQ(r.curves[1].error, "its type 'XYZ ' is not a curve");
         EXPECT_TRUE(r.tags[5].unexpected_type && r.tags[6].unexpected_type);
         EXPECT_FALSE(r.tags[7].unexpected_type);
       }},
      {"a truncated para",
       v2(v2_with(7, tag("bTRC", para_type(4, {2.4, 0.9, 0.1})))),
       {"wrong-type 'bTRC' (entry 7)", "count-past-tag 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) {
         EXPECT_TRUE(r.curves[2].points.empty());
         EXPECT_TRUE(r.curves[2].params.empty());
         EXPECT_EQ(r.curves[2].error, "function type 4 needs 7 parameters; 3 lie inside the data");
         EXPECT_EQ(r.rows[7].note.error,
                   "function type 4 needs 7 parameters; 3 lie inside the data");
       }},
      {"a para of type 7",
       v2(v2_with(7, tag("bTRC", para_type(7, {1, 1, 1, 1, 1, 1, 1})))),
       {"wrong-type 'bTRC' (entry 7)", "bad-para-function 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[2].function_type, 7);
         EXPECT_EQ(r.curves[2].error, "function type 7 is not one of 0 to 4");
       }},
      {"a para without its function type",
       v2(v2_with(7, tag("bTRC", be32(sig4("para"))))),
       {"bad-tag-size 'bTRC' (entry 7)"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.curves[2].error, "the function type is cut short"); }},
      {"a tag inside the header",
       v2(v2_with(8, pointing("cprt", 0, 21))),
       {"tag-inside-table 'cprt' (entry 8)", "type-reserved 'cprt' (entry 8)", "wrong-type 'cprt' (entry 8)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.tags[8].type, 456u); // the size word, which the data starts with
         EXPECT_FALSE(r.copyright);
       }},
      {"a tag at an odd offset",
       v2(v2_with(8, pointing("cprt", 242, 8))),
       {"unaligned-tag 'cprt' (entry 8)", "partial-overlap 'cprt' (entry 8)", "wrong-type 'cprt' (entry 8)"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.tags[8].overlaps, 0u); }},
      {"a repeated tag",
       v2(repeated),
       {"duplicate-tag 'rXYZ' (entry 9)", "duplicate-tag 'rXYZ' (entry 10)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.rows[2].shares, (std::vector<std::uint32_t>{9, 10}));
       }},
      {"no desc, no wtpt",
       v2(v2_without({sig4("desc"), sig4("wtpt")})),
       {"missing-tag 'desc'", "missing-tag 'wtpt'"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.curves[1].tag, sig4("gTRC"));
         EXPECT_EQ(r.curves[1].kind, CurveKind::Gamma);
         EXPECT_TRUE(r.texts.size() == 1 && r.text_count == 1);
       }},
      {"no wtpt in a device link", v2(v2_without({sig4("wtpt")}), link), {"missing-tag 'pseq'", "missing-tag 'A2B0'"}, {}},
      {"not acsp", v2(v2_tags(), not_acsp), {"bad-magic bytes 36-39"}, {}},
      {"shorter than a header",
       Bytes(whole.begin(), whole.begin() + 100),
       {"bad-magic bytes 36-39"},
       [](const ProfileRecord &r) {
         EXPECT_FALSE(r.header);
         EXPECT_FALSE(r.tag_count);
         EXPECT_TRUE(r.rows.empty());
         EXPECT_EQ(r.table_end, 132u);
       }},
      {"no bytes at all",
       {},
       {"bad-magic bytes 36-39"},
       [](const ProfileRecord &r) {
         EXPECT_FALSE(r.header);
         EXPECT_EQ(r.tag_entries, 0u);
         EXPECT_TRUE(r.curves.empty());
         EXPECT_FALSE(r.description);
       }},
      {"three bytes: no declared size",
       {0, 0, 1},
       {"bad-magic bytes 36-39"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.declared_size, 0u); }},
      {"mluc records counted 4 billion",
       desc_as(mluc_type({{"en", "US", u"Display"}}, {.count = 0xFFFFFFFF})),
       {"lut-channels 'B2A0' (entry 11)", "count-past-tag 'desc' (entry 0)", "count-past-tag 'desc' (entry 0)", "bad-language 'desc' (entry 0)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.description, "Display");
         EXPECT_EQ(r.rows[0].note.records, 0xFFFFFFFFu);
         EXPECT_EQ(r.text_count, 0xFFFFFFFFu); // saturated with cprt's one
         EXPECT_EQ(r.texts.size(), 2u);
       }},
      {"an mluc text past the end",
       desc_as(mluc_type({{"en", "US", u"Display"}}, {.offsets = {0xFFFFFFF0}})),
       {"lut-channels 'B2A0' (entry 11)", "count-past-tag 'desc' (entry 0)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_FALSE(r.description);
         EXPECT_EQ(r.rows[0].note.error, "none of its 1 text records lies inside the data");
       }},
      {"an mluc record past the end skipped for the next",
       desc_as(
           mluc_type({{"de", "DE", u"Bildschirm"}, {"en", "US", u"Display"}}, {.offsets = {4000}})),
       {"lut-channels 'B2A0' (entry 11)", "count-past-tag 'desc' (entry 0)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.description, "Display");
         ASSERT_EQ(r.texts.size(), 2u); // desc's readable one, and cprt's
         EXPECT_EQ(r.texts[0].text, "Display");
       }},
      {"an mluc record size of 0",
       desc_as(raw({be32(sig4("mluc")), be32(0), be32(1), be32(0)})),
       {"lut-channels 'B2A0' (entry 11)", "bad-tag-size 'desc' (entry 0)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.rows[0].note.error, "the text record size is 0, less than 12");
       }},
      {"an mluc with no records",
       desc_as(mluc_type({})),
       {"bad-value 'desc' (entry 0)", "lut-channels 'B2A0' (entry 11)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.rows[0].note.error, "there are no text records"); }},
      {"an mluc cut short",
       desc_as(raw({be32(sig4("mluc")), be32(0), {0, 0}})),
       {"lut-channels 'B2A0' (entry 11)", "bad-tag-size 'desc' (entry 0)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_EQ(r.rows[0].note.error, "the text records are cut short");
       }},
      {"a desc of another type",
       v2(v2_with(0, tag("desc", xyz_type(1, 1, 1)))),
       {"wrong-type 'desc' (entry 0)"},
       {}},
      {"a desc whose ASCII count is shorter than its text",
       v2(v2_with(0, tag("desc", text_description_type("Hello World", {.count = 5})))),
       {"text-not-terminated 'desc' (entry 0)", "count-past-tag 'desc' (entry 0)"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.description, "Hello"); }},
      {"a desc with only its Unicode part",
       v2(v2_with(0, tag("desc", text_description_type("", {.unicode = u"Ünïcode"})))),
       {},
       [](const ProfileRecord &r) { EXPECT_EQ(r.description, "Ünïcode"); }},
      {"a desc whose ASCII count points past the end",
       v2(v2_with(0, tag("desc", text_description_type("", {.count = 0xFFFFFF00})))),
       {"count-past-tag 'desc' (entry 0)"},
       [](const ProfileRecord &r) { EXPECT_EQ(r.description, ""); }},
      {"a desc cut short",
       v2(v2_with(0, tag("desc", raw({be32(sig4("desc")), be32(0)})))),
       {"bad-tag-size 'desc' (entry 0)"},
       {}},
      {"a singular chad",
       v4(v4_with(3, tag("chad", sf32_type({1, 2, 3, 2, 4, 6, 0, 0, 1})))),
       {"bad-chad 'chad' (entry 3)", "lut-channels 'B2A0' (entry 11)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) {
         EXPECT_TRUE(r.chad);
         EXPECT_FALSE(r.chad_inverse);
       }},
      {"a chad cut short",
       v4(v4_with(3, tag("chad", sf32_type({1, 0, 0, 0})))),
       {"wrong-type 'chad' (entry 3)", "lut-channels 'B2A0' (entry 11)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       [](const ProfileRecord &r) { EXPECT_FALSE(r.chad); }},
      {"a chad of another type",
       v4(v4_with(3, tag("chad", xyz_type(1, 1, 1)))),
       {"wrong-type 'chad' (entry 3)", "lut-channels 'B2A0' (entry 11)", "count-past-tag 'A2B0' (entry 10)", "count-past-tag 'B2A0' (entry 11)"},
       {}},
  };
  EXPECT_EQ(std::size(cases), 35u);
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRecord record = record_of(c.file);
    EXPECT_EQ(finding_places(record), c.findings);
    if (c.check) {
      c.check(record);
    }
  }
}

// The record knows the tags whose types the format fixes (format/tags.h), with the types
// either version allows: another type is unexpected; a tag the format leaves open is not.
TEST(Record, UnexpectedTypesByTheTagRegistry) {
  struct Typed {
    std::uint32_t tag, type;
    bool unexpected;
  };
  const Typed cases[] = {
      {sig4("A2B0"), sig4("mAB "), false},
      {sig4("A2B0"), sig4("mBA "), true},
      {sig4("pre0"), sig4("mAB "), false},
      {sig4("pre1"), sig4("mAB "), true},
      {sig4("desc"), sig4("desc"), false},
      {sig4("desc"), sig4("mluc"), false},
      {sig4("scrd"), sig4("desc"), false},
      {sig4("scrd"), sig4("mluc"), true},
      {sig4("ncol"), sig4("ncol"), false},
      {sig4("ncol"), sig4("ncl2"), true},
      {sig4("psd0"), sig4("data"), false},
      {sig4("bfd "), sig4("text"), true},
      {sig4("wtpt"), 0, true},
      {sig4("1amt"), sig4("zzzz"), false},
      {sig4("vlnr"), sig4("zzzz"), false},
  };
  ProfileLayout layout;
  for (const Typed &c : cases) {
    layout.tags.push_back({c.tag, be32(c.type) + be32(0) + be32(0)});
  }
  const ProfileRecord record = record_of(build_profile(layout));
  ASSERT_EQ(record.tags.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(record.tags[i].unexpected_type, cases[i].unexpected) << i;
  }
}

TEST(Record, TableNotesChannelsGridsAndEntries) {
  const auto cut = [](Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
  };
  struct Case {
    const char *name;
    Bytes data;
    NoteKind kind;
    std::uint8_t inputs, outputs;
    std::vector<std::uint8_t> grid;
    std::uint32_t input_entries, output_entries;
    std::string error;
  } cases[] = {
      {"mAB with a CLUT",
       lut_ab_type(sig4("mAB "), 3, 3, {17, 17, 17}),
       NoteKind::LutAtoB,
       3,
       3,
       {17, 17, 17},
       0,
       0,
       ""},
      {"mBA with a CLUT",
       lut_ab_type(sig4("mBA "), 3, 4, {33, 33, 33}),
       NoteKind::LutBtoA,
       3,
       4,
       {33, 33, 33},
       0,
       0,
       ""},
      {"mAB without a CLUT",
       lut_ab_type(sig4("mAB "), 4, 3),
       NoteKind::LutAtoB,
       4,
       3,
       {},
       0,
       0,
       ""},
      {"mAB's CLUT past the end",
       lut_ab_type(sig4("mAB "), 3, 3, {17, 17, 17}, 0xFFFFFF00),
       NoteKind::LutAtoB,
       3,
       3,
       {},
       0,
       0,
       "the colour look-up table lies past the end"},
      {"mBA cut short",
       raw({be32(sig4("mBA ")), be32(0), {3}}),
       NoteKind::LutBtoA,
       3,
       0,
       {},
       0,
       0,
       "the channel counts are cut short"},
      {"mAB with more inputs than a grid has",
       lut_ab_type(sig4("mAB "), 200, 3, {1}),
       NoteKind::LutAtoB,
       200,
       3,
       {},
       0,
       0,
       ""},
      {"mft2 whole",
       lut16_type(3, 3, 2, 4, 5) + Bytes(2 * (4 * 3 + 8 * 3 + 5 * 3), 0),
       NoteKind::Lut16,
       3,
       3,
       {2, 2, 2},
       4,
       5,
       ""},
      {"mft2 without its tables",
       lut16_type(3, 3, 17, 256, 16),
       NoteKind::Lut16,
       3,
       3,
       {17, 17, 17},
       256,
       16,
       "the tables need 31162 bytes; 52 lie inside the data"},
      {"mft2 without its entry counts",
       cut(lut16_type(3, 3, 17, 256, 16), 4),
       NoteKind::Lut16,
       3,
       3,
       {17, 17, 17},
       0,
       0,
       "the table entry counts are cut short"},
      {"mft2 of a grid of 255^15 points", lut16_type(15, 3, 255, 2, 2), NoteKind::Lut16, 15, 3,
       std::vector<std::uint8_t>(15, 255), 2, 2,
       "the tables need more than 4294967295 bytes; 52 lie inside the data"},
      {"mft1 whole",
       lut8_type(1, 1, 2, Bytes(256 + 2 + 256, 0)),
       NoteKind::Lut8,
       1,
       1,
       {2},
       256,
       256,
       ""},
      {"mft1 with no grid bytes",
       raw({be32(sig4("mft1")), be32(0), {1, 1}}),
       NoteKind::Lut8,
       1,
       1,
       {},
       0,
       0,
       "the channel counts are cut short"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileRecord record = record_of(v2({tag("A2B0", c.data)}));
    const TagNote &note = record.rows.at(0).note;
    EXPECT_EQ(note.kind, c.kind);
    EXPECT_EQ(note.inputs, c.inputs);
    EXPECT_EQ(note.outputs, c.outputs);
    EXPECT_EQ(note.grid, c.grid);
    EXPECT_EQ(note.input_entries, c.input_entries);
    EXPECT_EQ(note.output_entries, c.output_entries);
    EXPECT_EQ(note.error, c.error);
  }
}

// --- Texts ---

TEST(Record, EightBitTextsAsUtf8) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8"},
      {"Latin-1 caf\xE9", "Latin-1 caf\xEF\xBF\xBD"},
      {"\xC0\xAF overlong", "\xEF\xBF\xBD\xEF\xBF\xBD overlong"},
      {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
      {"\xF4\x90\x80\x80 beyond", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD beyond"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
      {"\xE2\x82 then", "\xEF\xBF\xBD then"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80", "\xEF\xBF\xBD"},
  };
  for (const auto &[bytes, text] : cases) {
    EXPECT_EQ(utf8_from_bytes(bytes), text) << bytes;
    // Through a text tag and a desc.
    const ProfileRecord record =
        record_of(v2({tag("desc", text_description_type(bytes)), tag("cprt", text_type(bytes))}));
    EXPECT_EQ(record.description, text);
    EXPECT_EQ(record.copyright, text);
  }
}

TEST(Record, Utf16TextsAsUtf8) {
  const std::pair<std::u16string, std::string_view> cases[] = {
      {u"Écran", "\xC3\x89"
                 "cran"},
      {u"\U0001F3A8 palette", "\xF0\x9F\x8E\xA8 palette"},
      {std::u16string{0xD83C} + u" high alone", "\xEF\xBF\xBD high alone"},
      {std::u16string{0xDFA8} + u" low alone", "\xEF\xBF\xBD low alone"},
      {u"high at the end " + std::u16string{0xD83C}, "high at the end \xEF\xBF\xBD"},
      {std::u16string{0xDFA8, 0xD83C}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // in the wrong order
      {std::u16string(u"trailing NULs\0\0", 15), "trailing NULs"},
      {std::u16string(u"in\0side", 7), std::string_view("in\0side", 7)},
  };
  for (const auto &[units, text] : cases) {
    EXPECT_EQ(utf8_from_utf16(std::vector<std::uint16_t>(units.begin(), units.end())), text);
    const ProfileRecord record = record_of(v4(v4_tags({{"en", "US", units}})));
    EXPECT_EQ(record.description, text);
  }
}

TEST(Record, TextsAreBoundedInLengthAndNumber) {
  // A text of 5000 units gives 2048; a desc of 5000 bytes 2048.
  const std::u16string long_text(5000, u'x');
  std::vector<MlucText> many;
  for (int r = 0; r < 300; ++r) {
    many.push_back({"en", "US", u"text"});
  }
  const ProfileRecord record = record_of(
      v4({tag("desc", mluc_type({{"en", "US", long_text}})), tag("cprt", mluc_type(many))}));
  EXPECT_EQ(record.description, std::string(record_most_text_units, 'x'));
  EXPECT_EQ(record.texts.size(), record_most_texts);
  EXPECT_EQ(record.text_count, 301u);
  EXPECT_EQ(record_of(v2({tag("desc", text_description_type(std::string(5000, 'y')))})).description,
            std::string(record_most_text_units, 'y'));
  // Only the first 1024 records are searched: the only German one, the 1025th, is not found.
  std::vector<MlucText> late(1024, {"fr", "FR", u"Écran"});
  late.push_back({"de", "DE", u"Bildschirm"});
  EXPECT_EQ(record_of(v4({tag("desc", mluc_type(late))}), {"de"}).description, "Écran");
  late.erase(late.begin());
  EXPECT_EQ(record_of(v4({tag("desc", mluc_type(late))}), {"de"}).description, "Bildschirm");
}

TEST(Record, MlucRecordsLongerThanTwelveBytes) {
  const ProfileRecord record =
      record_of(v4(v4_tags({{"en", "US", u"Wide"}, {"de", "DE", u"Breit"}})), {"de"});
  EXPECT_EQ(record.description, "Breit");
  const ProfileRecord wide =
      record_of(v4({tag("desc", mluc_type({{"en", "US", u"Wide"}, {"de", "DE", u"Breit"}},
                                          {.record_size = 20}))}),
                {"de"});
  EXPECT_EQ(wide.description, "Breit");
  EXPECT_EQ(wide.texts.size(), 2u);
}

// --- Random damage ---

// A small seeded generator (mulberry32), so that a failing iteration can be run again.
struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ t >> 15) * (t | 1);
    t ^= t + (t ^ t >> 7) * (t | 61);
    return t ^ t >> 14;
  }
  std::uint32_t below(std::uint64_t n) { return static_cast<std::uint32_t>(next() * n >> 32); }
};

// The spans, each entry's span, list and overlap, and the rows' shares of tables larger than
// a block of entries and than a part of the sort, against a plain grouping of the same
// entries: a comparison sort of (offset, size, index), then a pass forwards and one back.
TEST(Record, LargeTablesGroupedAsAPlainSortGroupsThem) {
  struct Case {
    const char *name;
    std::function<std::pair<std::uint32_t, std::uint32_t>(Random &)> entry; // offset, size
  } cases[] = {
      {"noise",
       [](Random &r) {
         return std::pair{r.next(), r.next()};
       }},
      {"offsets in a window, small sizes, many alike",
       [](Random &r) {
         return std::pair{400000 + 4 * r.below(3000), r.below(40)};
       }},
      {"a few spans",
       [](Random &r) {
         return std::pair{500000 + 100 * r.below(6), 80u};
       }},
      {"one offset, sizes of every width",
       [](Random &r) {
         return std::pair{600000u, r.next() >> r.below(32)};
       }},
      {"no size half the time",
       [](Random &r) {
         return std::pair{r.below(1 << 20), r.below(2) * r.below(5000)};
       }},
      {"spread thin: apart, touching or one past",
       [](Random &r) {
         return std::pair{16 * r.below(100000), r.below(3) * 8 + r.below(2)};
       }},
      {"ends beyond 2^32",
       [](Random &r) {
         return std::pair{0xFFFF0000u + r.below(1 << 16), r.next() >> 8};
       }},
  };
  constexpr std::uint32_t n = 30000; // four blocks of entries
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Random random{7};
    const std::uint32_t length = 132 + 12 * n + 1000;
    Bytes file(length, 0);
    put32(file, 0, length);
    put32(file, 128, n);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      entries[i] = c.entry(random);
      put32(file, 132 + 12 * i, sig4("zz00") + i % 64);
      put32(file, 136 + 12 * i, entries[i].first);
      put32(file, 140 + 12 * i, entries[i].second);
    }
    const ProfileRecord record = record_of(file);
    ASSERT_EQ(record.tags.size(), n);

    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return entries[a] != entries[b] ? entries[a] < entries[b] : a < b;
    });
    std::vector<SpanRecord> spans;
    std::vector<std::uint32_t> span_of(n), next(n, record_no_entry);
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t i = order[k];
      if (k == 0 || entries[i] != entries[order[k - 1]]) {
        spans.push_back({entries[i].first, entries[i].second, 0, i});
      } else {
        next[order[k - 1]] = i;
      }
      ++spans.back().entries;
      span_of[i] = static_cast<std::uint32_t>(spans.size() - 1);
    }
    const auto end_of = [&](std::size_t s) {
      return std::uint64_t{spans[s].offset} + spans[s].size;
    };
    std::vector<std::optional<std::uint32_t>> overlap(spans.size()); // a span's, by its index
    std::optional<std::size_t> furthest, later;
    for (std::size_t s = 0; s < spans.size(); ++s) {
      if (spans[s].size > 0) {
        if (furthest && end_of(*furthest) > spans[s].offset) {
          overlap[s] = *furthest;
        }
        if (!furthest || end_of(s) > end_of(*furthest)) {
          furthest = s;
        }
      }
    }
    for (std::size_t s = spans.size(); s-- > 0;) {
      if (spans[s].size > 0) {
        if (!overlap[s] && later && spans[*later].offset < end_of(s)) {
          overlap[s] = *later;
        }
        later = s;
      }
    }

    ASSERT_EQ(record.spans.size(), spans.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
      ASSERT_EQ(record.spans[s].offset, spans[s].offset) << s;
      ASSERT_EQ(record.spans[s].size, spans[s].size) << s;
      ASSERT_EQ(record.spans[s].entries, spans[s].entries) << s;
      ASSERT_EQ(record.spans[s].first, spans[s].first) << s;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const TagRecord &t = record.tags[i];
      ASSERT_EQ(t.offset, entries[i].first) << i;
      ASSERT_EQ(t.size, entries[i].second) << i;
      ASSERT_EQ(t.span, span_of[i]) << i;
      ASSERT_EQ(t.next_in_span, next[i]) << i;
      const std::optional<std::uint32_t> overlaps =
          overlap[span_of[i]] ? std::optional(spans[*overlap[span_of[i]]].first) : std::nullopt;
      ASSERT_EQ(t.overlaps, overlaps) << i;
    }
    ASSERT_EQ(record.rows.size(), record_most_rows);
    for (std::uint32_t i = 0; i < record_most_rows; ++i) {
      std::vector<std::uint32_t> shares;
      for (std::uint32_t k = spans[span_of[i]].first;
           k != record_no_entry && shares.size() < record_most_shares; k = next[k]) {
        if (k != i) {
          shares.push_back(k);
        }
      }
      ASSERT_EQ(record.rows[i].shares, shares) << i;
    }
  }
}

TEST(Record, RandomDamageStaysBounded) {
  std::vector<Tag> tags = {
      tag("desc", mluc_type({{"en", "US", u"Display"}, {"de", "DE", u"Bildschirm"}})),
      tag("cprt", text_type("Public domain")),
      tag("dmnd", text_description_type("Maker")),
      tag("wtpt", xyz(d50)),
      tag("chad", sf32_type(bradford)),
      tag("rXYZ", xyz(red_d50)),
      tag("gXYZ", xyz(green_d50)),
      tag("bXYZ", xyz(blue_d50)),
      tag("rTRC", para_type(4, {2.4, 0.9479, 0.0521, 0.0774, 0.0405, 0.01, 0.02})),
      tag("gTRC", curve_type(4, {0, 1000, 30000, 65535})),
      tag("bTRC", curve_type(1, {563})),
      same("kTRC", 9),
      tag("A2B0", lut_ab_type(sig4("mAB "), 3, 3, {17, 17, 17})),
      tag("B2A0", lut_ab_type(sig4("mBA "), 3, 4, {9, 9, 9})),
      tag("A2B1", lut16_type(3, 3, 2, 4, 4) + Bytes(2 * (12 + 24 + 12), 0)),
      tag("lumi", xyz_type(80, 80, 80)),
  };
  const Bytes fixture = v4(tags);
  const std::uint32_t types[] = {sig4("mluc"), sig4("desc"), sig4("text"), sig4("XYZ "),
                                 sig4("sf32"), sig4("curv"), sig4("para"), sig4("mAB "),
                                 sig4("mBA "), sig4("mft2"), sig4("mft1"), 0};
  const std::uint32_t names[] = {sig4("desc"), sig4("cprt"), sig4("wtpt"), sig4("chad"),
                                 sig4("rXYZ"), sig4("gXYZ"), sig4("bXYZ"), sig4("rTRC"),
                                 sig4("gTRC"), sig4("bTRC"), sig4("kTRC"), sig4("A2B0"),
                                 sig4("B2A0"), sig4("zzzz")};
  const std::vector<Languages> languages = {{"de-DE", "de", "en-US"}, {"ja"}, {}, {"fr-FR"}};
  const std::size_t n = tags.size();
  Random random{18};
  const auto interesting = [&](std::size_t length) {
    const std::uint32_t values[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    11,
                                    12,
                                    16,
                                    0x7F,
                                    0xFF,
                                    0x100,
                                    0xFFFF,
                                    0x10000,
                                    0x7FFFFFFF,
                                    0x80000000,
                                    0xFFFFFFFE,
                                    0xFFFFFFFF,
                                    static_cast<std::uint32_t>(length),
                                    static_cast<std::uint32_t>(length - 1),
                                    static_cast<std::uint32_t>(length + 1),
                                    random.next(),
                                    random.below(length + 64)};
    return values[random.below(std::size(values))];
  };
  for (int iteration = 0; iteration < 4000; ++iteration) {
    SCOPED_TRACE(iteration);
    Bytes bytes = fixture;
    for (std::uint32_t m = 1 + random.below(6); m > 0; --m) {
      const std::size_t i = random.below(n);
      const std::uint32_t offset =
          bytes.size() >= 140 + 12 * i ? be32_value(bytes.data() + 136 + 12 * i) : 0;
      switch (random.below(8)) {
      case 0:
        if (!bytes.empty()) {
          bytes[random.below(bytes.size())] = static_cast<std::uint8_t>(random.below(256));
        }
        break;
      case 1: put32(bytes, random.below(bytes.size()), interesting(bytes.size())); break;
      case 2: // a field inside a tag's data: counts, offsets and lengths pointing anywhere
        put32(bytes, std::size_t{offset} + 4 * random.below(8), interesting(bytes.size()));
        break;
      case 3: put32(bytes, offset, types[random.below(std::size(types))]); break;
      case 4: put32(bytes, 136 + 12 * i, interesting(bytes.size())); break;
      case 5: put32(bytes, 140 + 12 * i, interesting(bytes.size())); break;
      case 6: put32(bytes, 132 + 12 * i, names[random.below(std::size(names))]); break;
      default:
        if (random.below(2) == 1) {
          bytes.resize(random.below(bytes.size() + 1));
        } else {
          put32(bytes, 0, interesting(bytes.size()));
        }
      }
    }
    const ProfileRecord record = record_of(bytes, languages[random.below(languages.size())]);
    ASSERT_EQ(record.rows.size(), std::min(record.tag_entries, record_most_rows));
    ASSERT_EQ(record.tags.size(), record.tag_entries);
    std::size_t points = 0;
    for (const RowRecord &row : record.rows) {
      ASSERT_LE(row.shares.size(), record_most_shares);
      ASSERT_TRUE(valid_utf8(row.note.text, points));
      ASSERT_LE(points, record_most_text_units);
    }
    std::uint64_t entries = 0;
    for (const SpanRecord &span : record.spans) {
      entries += span.entries;
    }
    ASSERT_EQ(entries, record.tag_entries);
    for (const TagRecord &t : record.tags) {
      ASSERT_LT(t.span, record.spans.size());
      ASSERT_EQ(record.spans[t.span].offset, t.offset);
      ASSERT_EQ(record.spans[t.span].size, t.size);
      if (t.overlaps) {
        const TagRecord &o = record.tags.at(*t.overlaps);
        ASSERT_TRUE(o.offset != t.offset || o.size != t.size);
        ASSERT_TRUE(std::uint64_t{o.offset} < std::uint64_t{t.offset} + t.size &&
                    std::uint64_t{t.offset} < std::uint64_t{o.offset} + o.size);
      }
    }
    ASSERT_LE(record.curves.size(), 4u);
    for (const CurveRecord &curve : record.curves) {
      ASSERT_LE(curve.points.size(), record_curve_points);
      for (const auto &[x, y] : curve.points) {
        ASSERT_TRUE(x >= 0 && x <= 1 && y >= 0 && y <= 1) << signature_text(curve.tag);
      }
    }
    for (const std::optional<std::string> &text : {record.description, record.copyright}) {
      ASSERT_TRUE(!text || (valid_utf8(*text, points) && points <= record_most_text_units));
    }
    ASSERT_LE(record.texts.size(), record_most_texts);
    for (const TextRecord &text : record.texts) {
      ASSERT_TRUE(valid_utf8(text.text, points) && points <= record_most_text_units);
    }
    for (const Finding &finding : check_record(record)) {
      ASSERT_LT(finding.message.size(), 400u);
      ASSERT_TRUE(valid_utf8(finding.message, points));
    }
  }
}

} // namespace
