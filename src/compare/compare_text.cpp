// The comparison as the lines velunor-check --compare writes: what differs first, then the
// whites, the primaries, the colours and the gamuts, one statement a line.
#include "compare/compare.h"

#include "decode/signature.h"
#include "record/record_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// `value` with `decimals` decimals; no "-0.0" for a value that rounds to zero.
std::string fixed(double value, int decimals) {
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) {
    value = 0;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A device value as short as it is: "1", "0.5", "0.125".
std::string short_number(double value) {
  std::string text = fixed(value, 3);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  return text;
}

// A whole number in groups of three: "410 122".
std::string grouped(double value) {
  if (!std::isfinite(value)) {
    return "none";
  }
  std::string digits = fixed(std::round(value), 0);
  const std::size_t sign = digits.front() == '-' ? 1 : 0;
  for (std::size_t at = digits.size(); at > sign + 3; at -= 3) {
    digits.insert(at - 3, 1, ' ');
  }
  return digits;
}

std::string percent(double share) {
  return fixed(100 * share, 1) + " %";
}

std::string counted(std::size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string field_text(const FieldValue &value) {
  switch (value.kind) {
  case FieldKind::Signature:
    return "'" + signature_text(static_cast<std::uint32_t>(value.number)) + "'";
  case FieldKind::Number: return std::to_string(value.number);
  case FieldKind::Text: return value.text;
  case FieldKind::Xyz:
    return "X " + fixed(value.xyz.X, 6) + " Y " + fixed(value.xyz.Y, 6) + " Z " +
           fixed(value.xyz.Z, 6);
  }
  return {};
}

std::string tag_list(const std::vector<std::uint32_t> &tags) {
  std::string text;
  for (const std::uint32_t tag : tags) {
    text += " " + signature_text(tag);
  }
  return text;
}

// The letters of each channel of the colour spaces an engineer names so; others by number.
struct SpaceLetters {
  std::uint32_t space;
  // cppcheck-suppress unusedStructMember
  const char *letters;
};
constexpr SpaceLetters space_letters[] = {
    {sig4("RGB "), "RGB"}, {sig4("CMYK"), "CMYK"}, {sig4("CMY "), "CMY"},
    {sig4("GRAY"), "K"},   {sig4("Lab "), "Lab"},  {sig4("XYZ "), "XYZ"},
};

std::string device_text(const ColourComparison &colours, std::uint32_t space) {
  const auto *row = std::find_if(std::begin(space_letters), std::end(space_letters),
                                 [&](const SpaceLetters &r) { return r.space == space; });
  const char *letters = row == std::end(space_letters) ? nullptr : row->letters;
  std::string text;
  for (std::uint8_t c = 0; c < colours.channels; ++c) {
    text += c > 0 ? " " : "";
    if (letters && letters[c] != '\0') {
      text += std::string(1, letters[c]) + " ";
    }
    text += short_number(colours.worst_device[c]);
  }
  return text;
}

std::string lab_text(const std::array<double, 3> &lab) {
  return fixed(lab[0], 1) + " " + fixed(lab[1], 1) + " " + fixed(lab[2], 1);
}

std::string white_text(const WhiteSide &white) {
  const std::string cct = white.cct ? ", " + fixed(*white.cct, 0) + " K" : "";
  return "x " + fixed(white.xy.x, 4) + " y " + fixed(white.xy.y, 4) + cct;
}

std::string white_line(const WhiteComparison &white) {
  if (!white.a && !white.b) {
    return {};
  }
  std::string line = "white: A " + (white.a ? white_text(*white.a) : "none");
  line += "; B " + (white.b ? white_text(*white.b) : "none");
  if (white.delta_xy) {
    line += "; Δxy " + fixed(*white.delta_xy, 4);
  }
  if (white.delta_cct) {
    line += ", ΔCCT " + fixed(*white.delta_cct, 0) + " K";
  }
  return line + "\n";
}

std::string xy_text(const Chromaticity &xy) {
  return fixed(xy.x, 4) + " " + fixed(xy.y, 4);
}

// Each primary's xy, A's against B's, and the distance between them.
std::string primaries_line(const std::optional<std::array<PrimaryComparison, 3>> &primaries) {
  if (!primaries) {
    return {};
  }
  static constexpr const char *names[] = {"red", "green", "blue"};
  std::string line = "primaries:";
  for (std::size_t k = 0; k < 3; ++k) {
    const PrimaryComparison &p = (*primaries)[k];
    line += std::string(k > 0 ? ";" : "") + " " + names[k] + " " + xy_text(p.a) + " against " +
            xy_text(p.b) + ", Δxy " + fixed(p.delta_xy, 4);
  }
  return line + "\n";
}

std::string colours_line(const std::optional<ColourComparison> &colours, std::uint32_t space) {
  if (!colours) {
    return "ΔE2000: not compared (more than " + std::to_string(compare_most_channels) +
           " channels)\n";
  }
  const ColourComparison &c = *colours;
  std::string line = "ΔE2000 mean " + fixed(c.mean, 2) + ", 95 % " + fixed(c.p95, 2);
  line += ", max " + fixed(c.max, 2) + " at " + device_text(c, space);
  line += " (Lab " + lab_text(c.worst_a) + " against " + lab_text(c.worst_b) + ")";
  line += "; " + std::to_string(c.points) + " colours, " + std::to_string(c.steps) + " a channel" +
          (c.through_inverse ? ", to B's space through its inverse" : "");
  return line + "\n";
}

std::string volume_line(const CompareRecord &compare) {
  if (!compare.volume_a && !compare.volume_b) {
    return {};
  }
  std::string line = "volume " + (compare.volume_a ? grouped(*compare.volume_a) : "none");
  line += " and " + (compare.volume_b ? grouped(*compare.volume_b) : "none") + " ΔE³";
  if (compare.common && compare.a_in_b && compare.b_in_a) {
    line += ", common " + grouped(*compare.common);
    line += " (A in B " + percent(*compare.a_in_b) + ", B in A " + percent(*compare.b_in_a) + ")";
  }
  return line + "\n";
}

} // namespace

std::string compare_text(const CompareRecord &compare, std::string_view a_name,
                         std::string_view b_name, std::uint32_t space) {
  std::string out = std::string(a_name) + " and " + std::string(b_name) + ": ";
  if (compare.identical) {
    return out + "identical\n";
  }
  const std::size_t tags = compare.only_a.size() + compare.only_b.size() + compare.different.size();
  out += counted(compare.header.size(), "header field", "header fields") + ", ";
  out += counted(tags, "tag", "tags") + (tags == 1 ? " differs" : " differ");
  out += "\n";
  if (!compare.header.empty()) {
    std::string line = "header:";
    for (const HeaderDifference &difference : compare.header) {
      line += line.size() > 7 ? ", " : " ";
      line += std::string(difference.field) + " " + field_text(difference.a) + " against " +
              field_text(difference.b);
    }
    out += line + "\n";
  }
  if (tags > 0) {
    std::string line = "tags:";
    line += compare.only_a.empty() ? "" : " only in A" + tag_list(compare.only_a) + ";";
    line += compare.only_b.empty() ? "" : " only in B" + tag_list(compare.only_b) + ";";
    line += compare.different.empty() ? "" : " different" + tag_list(compare.different) + ";";
    line.pop_back();
    out += line + "\n";
  }
  out += white_line(compare.white);
  out += primaries_line(compare.primaries);
  out += colours_line(compare.colours, space);
  out += volume_line(compare);
  return out;
}
