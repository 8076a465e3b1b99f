// Builds ICC profiles field by field, for the tests and the sample generator.
#include "profile_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Bytes be16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes s15f16(double value) {
  return be32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536))));
}

void append(Bytes &a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
}

Bytes operator+(Bytes a, const Bytes &b) {
  append(a, b);
  return a;
}

Bytes ascii(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes xyz_type(double x, double y, double z) {
  return be32(sig4("XYZ ")) + be32(0) + s15f16(x) + s15f16(y) + s15f16(z);
}

Bytes curve_type(std::uint32_t count, const std::vector<std::uint16_t> &entries) {
  Bytes data = be32(sig4("curv")) + be32(0) + be32(count);
  for (const std::uint16_t entry : entries) {
    append(data, be16(entry));
  }
  return data;
}

Bytes text_type(std::string_view text) {
  return be32(sig4("text")) + be32(0) + ascii(text) + Bytes{0};
}

Bytes text_description_type(std::string_view text) {
  const auto count = static_cast<std::uint32_t>(text.size() + 1);
  return be32(sig4("desc")) + be32(0) + be32(count) + ascii(text) + Bytes{0} + be32(0) +
         be32(0) +            // Unicode language code and count
         be16(0) + Bytes{0} + // ScriptCode code and count
         Bytes(67, 0);        // ScriptCode characters
}

Bytes utf16be(std::u16string_view text) {
  Bytes units;
  for (const char16_t unit : text) {
    append(units, be16(unit));
  }
  return units;
}

Bytes text_description_type(std::string_view text, const DescriptionParts &parts) {
  const auto count = parts.count.value_or(static_cast<std::uint32_t>(text.size() + 1));
  Bytes data = be32(sig4("desc")) + be32(0) + be32(count) + ascii(text) + Bytes{0} + be32(0);
  if (parts.unicode.empty()) {
    append(data, be32(0));
  } else {
    append(data, be32(static_cast<std::uint32_t>(parts.unicode.size() + 1)));
    append(data, utf16be(parts.unicode) + Bytes{0, 0});
  }
  return data + be16(0) + Bytes{0} + Bytes(67, 0);
}

Bytes mluc_type(const std::vector<MlucText> &records, const MlucLayout &layout) {
  const auto count = static_cast<std::uint32_t>(records.size());
  Bytes heads;
  Bytes texts;
  std::uint32_t place = 16 + count * layout.record_size;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const Bytes units = utf16be(records[r].text);
    const std::uint32_t at = r < layout.offsets.size() ? layout.offsets[r] : place;
    append(heads, ascii(records[r].language) + ascii(records[r].country) +
                      be32(static_cast<std::uint32_t>(units.size())) + be32(at) +
                      Bytes(layout.record_size - 12, 0));
    append(texts, units);
    place += static_cast<std::uint32_t>(units.size());
  }
  return be32(sig4("mluc")) + be32(0) + be32(layout.count.value_or(count)) +
         be32(layout.record_size) + heads + texts;
}

Bytes any_type(std::uint32_t type, const Bytes &body) {
  return be32(type) + be32(0) + body;
}

Bytes vcgt_table_type(std::uint16_t channels, std::uint16_t entries, std::uint16_t width,
                      const std::vector<std::uint16_t> &values) {
  Bytes data = any_type(sig4("vcgt"), be32(0) + be16(channels) + be16(entries) + be16(width));
  for (const std::uint16_t value : values) {
    append(data, width == 1 ? Bytes{static_cast<std::uint8_t>(value)} : be16(value));
  }
  return data;
}

Bytes para_type(std::uint16_t function_type, const std::vector<double> &params) {
  Bytes data = be32(sig4("para")) + be32(0) + be16(function_type) + be16(0);
  for (const double p : params) {
    append(data, s15f16(p));
  }
  return data;
}

Bytes sf32_type(const std::vector<double> &values) {
  Bytes data = be32(sig4("sf32")) + be32(0);
  for (const double v : values) {
    append(data, s15f16(v));
  }
  return data;
}

Bytes lut_ab_type(std::uint32_t type, std::uint8_t inputs, std::uint8_t outputs,
                  const std::vector<std::uint8_t> &grid, std::uint32_t clut_offset) {
  Bytes data = be32(type) + be32(0) + Bytes{inputs, outputs} + be16(0) + be32(0) + be32(0) +
               be32(0) + be32(grid.empty() ? 0 : clut_offset) + be32(0);
  if (!grid.empty()) {
    Bytes points(grid.begin(), grid.end());
    points.resize(16, 0);
    append(data, points + Bytes{2, 0, 0, 0});
  }
  return data;
}

namespace {

Bytes lut_start(std::uint32_t type, std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid) {
  Bytes data = be32(type) + be32(0) + Bytes{inputs, outputs, grid, 0};
  for (int row = 0; row < 3; ++row) { // identity matrix
    for (int column = 0; column < 3; ++column) {
      data = data + s15f16(row == column ? 1.0 : 0.0);
    }
  }
  return data;
}

} // namespace

Bytes lut16_type(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid,
                 std::uint16_t input_entries, std::uint16_t output_entries) {
  return lut_start(sig4("mft2"), inputs, outputs, grid) + be16(input_entries) +
         be16(output_entries);
}

Bytes lut8_type(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid, const Bytes &table) {
  return lut_start(sig4("mft1"), inputs, outputs, grid) + table;
}

namespace {

void pad4(Bytes &data) {
  data.resize((data.size() + 3) / 4 * 4, 0);
}

std::size_t clut_entries(std::size_t inputs, std::size_t outputs, std::size_t grid) {
  std::size_t entries = outputs;
  for (std::size_t k = 0; k < inputs; ++k) {
    entries *= grid;
  }
  return entries;
}

} // namespace

Bytes lut_ab_sets_type(std::uint32_t type, std::uint8_t inputs, std::uint8_t outputs,
                       const LutSets &sets) {
  Bytes data = be32(type) + be32(0) + Bytes{inputs, outputs} + be16(0) + Bytes(20, 0);
  const auto here = [&] { return static_cast<std::uint32_t>(data.size()); };
  const auto put = [&](std::size_t field, std::uint32_t offset) {
    const Bytes word = be32(offset);
    std::copy(word.begin(), word.end(), data.begin() + static_cast<std::ptrdiff_t>(field));
  };
  const auto curves = [&](std::size_t field, const std::vector<Bytes> &set) {
    if (set.empty()) {
      return;
    }
    put(field, here());
    for (const Bytes &curve : set) {
      append(data, curve);
      pad4(data);
    }
  };
  curves(12, sets.b);
  if (!sets.m.empty()) {
    put(16, here());
    for (int k = 0; k < 12; ++k) {
      append(data, s15f16(k % 4 == 0 && k < 9 ? 1.0 : 0.0)); // 3 x 3 identity, then no offsets
    }
  }
  curves(20, sets.m);
  if (!sets.grid.empty()) {
    put(24, here());
    Bytes points(sets.grid.begin(), sets.grid.end());
    points.resize(16, 0);
    std::size_t entries = outputs;
    for (const std::uint8_t g : sets.grid) {
      entries *= g;
    }
    append(data, points + Bytes{sets.precision, 0, 0, 0} + Bytes(entries * sets.precision, 0));
    pad4(data);
  }
  curves(28, sets.a);
  return data;
}

Bytes lut8_tables_type(std::uint8_t grid, const Tables &inputs, const Tables &outputs) {
  Bytes data = lut_start(sig4("mft1"), static_cast<std::uint8_t>(inputs.size()),
                         static_cast<std::uint8_t>(outputs.size()), grid);
  const auto tables = [&](const Tables &side) {
    for (const auto &table : side) {
      for (const std::uint16_t entry : table) {
        data.push_back(static_cast<std::uint8_t>(entry));
      }
    }
  };
  tables(inputs);
  append(data, Bytes(clut_entries(inputs.size(), outputs.size(), grid), 0));
  tables(outputs);
  return data;
}

Bytes lut16_tables_type(std::uint8_t grid, const Tables &inputs, const Tables &outputs) {
  const auto count = [](const Tables &tables) {
    return static_cast<std::uint16_t>(tables.empty() ? 0 : tables[0].size());
  };
  Bytes data =
      lut16_type(static_cast<std::uint8_t>(inputs.size()),
                 static_cast<std::uint8_t>(outputs.size()), grid, count(inputs), count(outputs));
  for (const auto &table : inputs) {
    for (const std::uint16_t entry : table) {
      append(data, be16(entry));
    }
  }
  append(data, Bytes(2 * clut_entries(inputs.size(), outputs.size(), grid), 0));
  for (const auto &table : outputs) {
    for (const std::uint16_t entry : table) {
      append(data, be16(entry));
    }
  }
  return data;
}

Bytes build_profile(const ProfileLayout &layout) {
  const Header &h = layout.header;
  Bytes header =
      be32(0) + be32(h.cmm) + Bytes{h.version_major, h.version_minor, 0, 0} + be32(h.device_class) +
      be32(h.colour_space) + be32(h.connection_space) + be16(h.year) + be16(h.month) + be16(h.day) +
      be16(h.hours) + be16(h.minutes) + be16(h.seconds) + be32(h.file_signature) +
      be32(h.platform) + be32(h.flags) + be32(h.manufacturer) + be32(h.model) +
      be32(static_cast<std::uint32_t>(h.attributes >> 32)) +
      be32(static_cast<std::uint32_t>(h.attributes)) + be32(h.intent) + be32(h.illuminant_x) +
      be32(h.illuminant_y) + be32(h.illuminant_z) + be32(h.creator);
  header.resize(128, 0); // profile ID and reserved bytes

  const auto entries = static_cast<std::uint32_t>(layout.tags.size());
  Bytes table = be32(layout.tag_count.value_or(entries));
  Bytes data;
  std::vector<std::uint32_t> offsets;
  const std::uint32_t data_start = 128 + 4 + 12 * entries;
  for (const Tag &tag : layout.tags) {
    std::uint32_t offset = 0;
    if (tag.same_data_as) {
      offset = offsets.at(*tag.same_data_as);
    } else {
      offset = data_start + static_cast<std::uint32_t>(data.size());
      append(data, tag.data);
      data.resize((data.size() + 3) / 4 * 4, 0);
    }
    offsets.push_back(offset);
    const Bytes &own = tag.same_data_as ? layout.tags.at(*tag.same_data_as).data : tag.data;
    append(table, be32(tag.signature));
    append(table, be32(tag.offset.value_or(offset)));
    append(table, be32(tag.size.value_or(static_cast<std::uint32_t>(own.size()))));
  }

  Bytes file = header + table + data;
  const Bytes size = be32(layout.declared_size.value_or(static_cast<std::uint32_t>(file.size())));
  std::copy(size.begin(), size.end(), file.begin());
  return file;
}

bool write_bytes(const std::string &path, const Bytes &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  // An empty vector's data() may be null, which fwrite must not be given.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}
