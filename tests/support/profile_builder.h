// Builds ICC profiles field by field, for the tests and the sample generator.
#pragma once

#include "decode/signature.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Big-endian pieces.
Bytes be16(std::uint16_t value);
Bytes be32(std::uint32_t value);
// An s15Fixed16Number, rounded to the nearest 1/65536.
Bytes s15f16(double value);
Bytes operator+(Bytes a, const Bytes &b);
void append(Bytes &a, const Bytes &b);
Bytes ascii(std::string_view text); // the characters, without a terminating NUL

// Tag data, each starting with its 4-byte type signature and 4 reserved bytes.
Bytes xyz_type(double x, double y, double z);
Bytes curve_type(std::uint32_t count, const std::vector<std::uint16_t> &entries = {});
Bytes text_type(std::string_view text); // text and a NUL
// The ASCII part holds `text` and a NUL; the Unicode and ScriptCode parts are empty.
Bytes text_description_type(std::string_view text);
// A textDescriptionType whose ASCII count (the NUL included) may differ from the text's, with
// a Unicode part (a NUL unit after it) where `unicode` is not empty.
struct DescriptionParts {
  std::optional<std::uint32_t> count;
  std::u16string unicode;
};
Bytes text_description_type(std::string_view text, const DescriptionParts &parts);
// UTF-16BE code units.
Bytes utf16be(std::u16string_view text);
// One record of a multiLocalizedUnicodeType: two-letter language and country, and its text.
struct MlucText {
  std::string_view language, country;
  std::u16string text;
};
// The records' heads, then their texts in order. In place of the real values: the record
// count, a longer record size (padded with zeros), and text offsets from the first records on.
struct MlucLayout {
  std::optional<std::uint32_t> count;
  std::uint32_t record_size = 12;
  std::vector<std::uint32_t> offsets;
};
Bytes mluc_type(const std::vector<MlucText> &records, const MlucLayout &layout = {});
// Any type: its signature, 4 reserved bytes, then `body` as it is.
Bytes any_type(std::uint32_t type, const Bytes &body);
// The video card gamma as a table: `channels` x `entries` values of `width` bytes (1 or 2),
// channel after channel.
Bytes vcgt_table_type(std::uint16_t channels, std::uint16_t entries, std::uint16_t width,
                      const std::vector<std::uint16_t> &values);
// parametricCurveType: the function type and its parameters as s15Fixed16Numbers.
Bytes para_type(std::uint16_t function_type, const std::vector<double> &params);
// s15Fixed16ArrayType, as chad stores its matrix.
Bytes sf32_type(const std::vector<double> &values);
// A lutAtoBType or lutBtoAType head (`type` mAB or mBA): channels, and with a grid a CLUT at
// `clut_offset` (its 16 grid bytes and precision 2) right after the head.
Bytes lut_ab_type(std::uint32_t type, std::uint8_t inputs, std::uint8_t outputs,
                  const std::vector<std::uint8_t> &grid = {}, std::uint32_t clut_offset = 32);
// A whole lutAtoBType or lutBtoAType (`type` mAB or mBA) with its curve sets, each curve a
// tag's data (curve_type, para_type) padded to 4 bytes. Laid out as B curves, matrix (the
// identity, where there are M curves), M curves, CLUT (of `grid`, every entry 0), A curves;
// an empty set is left out, its offset 0.
struct LutSets {
  std::vector<Bytes> a, m, b;
  std::vector<std::uint8_t> grid;
  std::uint8_t precision = 2;
};
Bytes lut_ab_sets_type(std::uint32_t type, std::uint8_t inputs, std::uint8_t outputs,
                       const LutSets &sets);
// Whole lut8Type and lut16Type: identity matrix, the input tables (one a channel), a CLUT of
// `grid` points a side with every entry 0, then the output tables. lut8's tables must hold
// 256 entries each, every entry below 256; lut16's entry counts are those of the first
// table of each side.
using Tables = std::vector<std::vector<std::uint16_t>>;
Bytes lut8_tables_type(std::uint8_t grid, const Tables &inputs, const Tables &outputs);
Bytes lut16_tables_type(std::uint8_t grid, const Tables &inputs, const Tables &outputs);
// A lut16Type up to and including its two entry counts (the tables are left out).
Bytes lut16_type(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid,
                 std::uint16_t input_entries, std::uint16_t output_entries);
// A lut8Type up to its matrix, then `table` as the first bytes of the input tables.
Bytes lut8_type(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid, const Bytes &table);

struct Header {
  std::uint32_t cmm = sig4("VELU");
  std::uint8_t version_major = 0x02;
  std::uint8_t version_minor = 0x10; // minor and bug-fix nibbles
  std::uint32_t device_class = sig4("mntr");
  std::uint32_t colour_space = sig4("RGB ");
  std::uint32_t connection_space = sig4("XYZ ");
  std::uint16_t year = 2026, month = 12, day = 22, hours = 9, minutes = 5, seconds = 7;
  std::uint32_t file_signature = sig4("acsp");
  std::uint32_t platform = sig4("APPL");
  std::uint32_t flags = 0;
  std::uint32_t manufacturer = sig4("none");
  std::uint32_t model = sig4("none");
  std::uint64_t attributes = 0;
  std::uint32_t intent = 0;
  std::uint32_t illuminant_x = 0x0000F6D6, illuminant_y = 0x00010000, illuminant_z = 0x0000D32D;
  std::uint32_t creator = sig4("VELU");
};

struct Tag {
  std::uint32_t signature = 0;
  Bytes data;
  // Points this entry at the data of an earlier entry instead of its own.
  std::optional<std::size_t> same_data_as;
  // Written in place of the real data offset or size.
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> size;
};

struct ProfileLayout {
  Header header;
  std::vector<Tag> tags;
  std::optional<std::uint32_t> tag_count;     // in place of the number of entries
  std::optional<std::uint32_t> declared_size; // in place of the file's length
};

// Header, tag count, tag table, then the tag data in table order, each 4-byte aligned.
Bytes build_profile(const ProfileLayout &layout);

// Writes `bytes` to a file; false, with the reason on standard error, when that fails.
bool write_bytes(const std::string &path, const Bytes &bytes);
