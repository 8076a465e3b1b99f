// The record's tone curves: curv (identity, gamma, table) and para (functions 0 to 4),
// sampled for the curves' chart.
#include "record/record_parts.h"
#include "record/tag_data_parts.h"

#include "decode/signature.h"
#include "format/types.h"
#include "record/power.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

// The two curve types, by offset from the tag's start:
//
//   curveType ('curv')
//     0     4   type signature
//     8     4   entry count n
//    12    2n   n = 0: identity; n = 1: a gamma as u8Fixed8Number; else a table of uInt16
//               values, evenly spaced from 0 to 1
//
//   parametricCurveType ('para')
//     0     4   type signature
//     8     2   function type, 0 to 4
//    12    4k   parameters g, a, b, c, d, e, f (1, 3, 4, 5 or 7 of them), s15Fixed16Numbers

namespace {

// How many parameters each function type has.
constexpr std::array<std::size_t, 5> parameter_counts = {1, 3, 4, 5, 7};

// Points at x = k / (record_curve_points - 1), k = 0, 1, ...
template <typename F> std::vector<std::array<double, 2>> sampled(F f) {
  std::vector<std::array<double, 2>> points(record_curve_points);
  for (std::uint32_t k = 0; k < record_curve_points; ++k) {
    // The divisor needs record_curve_points to be at least 2; the last k then gives exactly x = 1.
    const double x = static_cast<double>(k) / (record_curve_points - 1);
    points[k] = {x, f(x)};
  }
  return points;
}

// x >= -b / a, decided as IEEE arithmetic would, without dividing by zero: a parameter of
// zero is +0, so -b / a is then -infinity for b > 0, +infinity for b < 0 and NaN for 0.
bool at_or_beyond(double x, double a, double b) {
  if (a == 0) {
    // With a = 0 the base is the constant b, so b > 0 selects the power branch for every x, and b
    // <= 0 for none.
    return b > 0;
  }
  return x >= -b / a;
}

// 10^k for k = 0 to 6.
constexpr std::array<std::int64_t, 7> powers_of_ten = {1, 10, 100, 1000, 10000, 100000, 1000000};

// A para's parameter as the s15Fixed16Number it was read from.
std::int64_t fixed_raw(double value) {
  // Dividing a 32-bit raw value by 65536 is exact in a double, so multiplying back recovers the
  // very integer: 144179 is stored as 2.19999... and returns as 144179.
  return static_cast<std::int64_t>(std::llround(value * 65536));
}

// The decoded values agree; tables are left to same_function.
bool same_values(const CurveRecord &a, const CurveRecord &b) {
  // Only a's kind is examined, so the caller must have checked that both kinds match, as
  // same_function does.
  switch (a.kind) {
  case CurveKind::Identity: return true;
  case CurveKind::Gamma: return a.gamma == b.gamma;
  case CurveKind::Parametric: return a.function_type == b.function_type && a.params == b.params;
  case CurveKind::Table:
  case CurveKind::Broken: break;
  }
  return false;
}

bool same_entries(const Extent &profile, const CurveRecord &a, const CurveRecord &b) {
  // Both tables held whole: their bytes at once (equal bytes, equal entries).
  const std::uint64_t width = std::uint64_t{a.entry_width} * a.entries;
  const Field<std::span<const std::uint8_t>> first = bytes_at(profile, a.table_at, width);
  const Field<std::span<const std::uint8_t>> second = bytes_at(profile, b.table_at, width);
  if (first && second) {
    return std::equal(first->begin(), first->end(), second->begin(), second->end());
  }
  for (std::uint64_t k = 0; k < a.entries; ++k) {
    const std::uint64_t step = a.entry_width * k;
    const bool same =
        a.entry_width == 1
            ? byte_at(profile, a.table_at + step) == byte_at(profile, b.table_at + step)
            : be16_at(profile, a.table_at + step) == be16_at(profile, b.table_at + step);
    if (!same) {
      return false;
    }
  }
  return true;
}

} // namespace

std::optional<double> parametric_value(std::uint16_t function_type, std::span<const double> params,
                                       double x) {
  if (function_type >= parameter_counts.size() || params.size() < parameter_counts[function_type]) {
    return std::nullopt;
  }
  const double g = params[0];
  const auto power = [&](double a, double b) { return portable_pow(std::max(a * x + b, 0.0), g); };
  double y = 0;
  switch (function_type) {
  case 0: y = portable_pow(x, g); break;
  case 1: y = at_or_beyond(x, params[1], params[2]) ? power(params[1], params[2]) : 0; break;
  case 2:
    y = at_or_beyond(x, params[1], params[2]) ? power(params[1], params[2]) + params[3] : params[3];
    break;
  case 3: y = x >= params[4] ? power(params[1], params[2]) : params[3] * x; break;
  default:
    y = x >= params[4] ? power(params[1], params[2]) + params[5] : params[3] * x + params[6];
    break;
  }
  if (std::isnan(y)) {
    return 0.0;
  }
  return std::clamp(y, 0.0, 1.0);
}

Parametric read_parametric(const Extent &data, std::uint64_t offset) {
  Parametric para;
  para.function_type = be16_at(data, offset + 8);
  if (!para.function_type) {
    para.error = "the function type is cut short";
    return para;
  }
  // The typed reader's value, its faults left to the typed record's own reading.
  std::vector<TagFault> faults;
  const std::uint64_t room = data.end > offset ? data.end - offset : 0;
  ParaData typed = read_para_at(data, offset, room, "its para", false, faults);
  const std::uint16_t type = typed.function_type;
  if (type >= parameter_counts.size()) {
    para.error = "function type " + std::to_string(type) + " is not one of 0 to 4";
  } else if (!typed.complete) {
    para.error = "function type " + std::to_string(type) + " needs " +
                 std::to_string(parameter_counts[type]) + " parameters; " +
                 std::to_string(typed.params.size()) + " lie inside the data";
  } else {
    para.params = std::move(typed.params);
  }
  return para;
}

CurveRecord read_curve(const Extent &data, std::uint64_t offset, std::uint32_t tag,
                       std::uint32_t index) {
  CurveRecord curve;
  curve.tag = tag;
  curve.index = index;
  bool type_read = true; // a para's function type
  const Field<std::uint32_t> type = be32_at(data, offset);
  if (type == type_curv) {
    const Field<std::uint32_t> count = be32_at(data, offset + 8);
    if (!count) {
      curve.error = "the entry count is cut short";
    } else if (*count == 0) {
      curve.kind = CurveKind::Identity;
      curve.points = {{0, 0}, {1, 1}};
    } else if (*count == 1) {
      curve.kind = CurveKind::Gamma;
      const Field<std::uint16_t> gamma = be16_at(data, offset + 12);
      if (!gamma) {
        curve.error = "the gamma is cut short";
      } else {
        curve.gamma = *gamma / 256.0;
        curve.points = sampled([&](double x) { return portable_pow(x, curve.gamma); });
      }
    } else {
      read_table_entries(data, offset + 12, *count, 2, "curve", curve);
    }
  } else if (type == type_para) {
    curve.kind = CurveKind::Parametric;
    Parametric para = read_parametric(data, offset);
    type_read = para.function_type.has_value();
    curve.function_type = para.function_type.value_or(0);
    curve.error = std::move(para.error);
    curve.params = std::move(para.params);
    if (!curve.params.empty()) {
      if (curve.function_type == 0) {
        curve.gamma = curve.params[0];
      }
      curve.points = sampled([&](double x) {
        return parametric_value(curve.function_type, curve.params, x).value_or(0);
      });
    }
  } else {
    curve.error = !type ? "its data lies past the end"
                        : "its type '" + signature_text(*type) + "' is not a curve";
  }
  curve.label = type_read ? curve_label(curve) : parametric_label(std::nullopt, {});
  return curve;
}

void read_table_entries(const Extent &data, std::uint64_t first, std::uint32_t count,
                        std::uint8_t width, std::string_view what, CurveRecord &curve) {
  curve.kind = CurveKind::Table;
  curve.entries = count;
  curve.table_at = first;
  curve.entry_width = width;
  if (count < 2) {
    curve.error = "a table of " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
                  " is no curve: it needs 2 or more";
    return;
  }
  const std::uint64_t room = data.end > first ? (data.end - first) / width : 0;
  const std::uint64_t held = std::min<std::uint64_t>(count, room);
  if (held < count) {
    curve.error = "the " + std::string(what) + " declares " + std::to_string(count) + " entries; " +
                  std::to_string(held) + " lie inside the data";
  }
  // Evenly chosen entries, the first and the last held among them; x as the declared count
  // spaces them.
  const std::uint64_t shown = std::min<std::uint64_t>(held, record_curve_points);
  const double top = width == 1 ? 255 : 65535;
  curve.points.reserve(static_cast<std::size_t>(shown));
  // The held entries in one bounded read (each entry read alone where it fails).
  const Field<std::span<const std::uint8_t>> bytes = bytes_at(data, first, held * width);
  for (std::uint64_t k = 0; k < shown; ++k) {
    // round(k * (held - 1) / (shown - 1)), halves up, in whole numbers.
    const std::uint64_t i = shown == 1 ? 0 : (2 * k * (held - 1) + (shown - 1)) / (2 * (shown - 1));
    std::uint32_t value = 0;
    if (bytes) {
      const std::uint8_t *b = bytes->data() + width * i;
      value = width == 1 ? b[0] : std::uint32_t{b[0]} << 8 | b[1];
    } else {
      const std::uint64_t at = first + width * i;
      value = width == 1 ? byte_at(data, at).value_or(0) : be16_at(data, at).value_or(0);
    }
    curve.points.push_back({static_cast<double>(i) / (count - 1.0), value / top});
  }
}

// The length follows from the declared counts, whether or not the data holds that much, and has no
// padding: a single gamma takes 14 bytes, which add_curve_set rounds up to 16. Without a value the
// caller can't find the next curve and stops.
std::optional<std::uint64_t> curve_length(const Extent &data, std::uint64_t offset) {
  const Field<std::uint32_t> type = be32_at(data, offset);
  if (type == type_curv) {
    const Field<std::uint32_t> count = be32_at(data, offset + 8);
    if (count) {
      // Widened first, since doubling a count of 2^31 or more would overflow 32 bits.
      return 12 + 2 * std::uint64_t{*count};
    }
  } else if (type == type_para) {
    const Field<std::uint16_t> function_type = be16_at(data, offset + 8);
    if (function_type && *function_type < parameter_counts.size()) {
      return 12 + 4 * parameter_counts[*function_type];
    }
  }
  return std::nullopt;
}

// Writes raw / scale with as few decimals as still identify raw. For 563 / 256, no decimals gives
// k = 2, off by 51, too far; one decimal gives k = 22, off by 22 * 256 - 5630 = 2, and 2 * 2 < 10,
// so the text is 2.2.
std::string fixed_decimal(std::int64_t raw, std::int64_t scale) {
  const std::int64_t magnitude = raw < 0 ? -raw : raw;
  // The fewest decimals d at which some k / 10^d lies strictly within half a step of the
  // value: |k scale - magnitude 10^d| < 10^d / 2. Five decimals always reach a 1/65536 step.
  std::size_t decimals = 0;
  std::int64_t k = 0;
  for (; decimals < powers_of_ten.size(); ++decimals) {
    const std::int64_t p = powers_of_ten[decimals];
    k = (2 * magnitude * p + scale) / (2 * scale); // the nearest, halves up
    const std::int64_t off = k * scale - magnitude * p;
    if (2 * (off < 0 ? -off : off) < p) {
      break;
    }
  }
  // If no precision was enough the loop ends one past the table; k then still belongs to the last
  // power, so the two agree again.
  decimals = std::min(decimals, powers_of_ten.size() - 1);
  const std::int64_t p = powers_of_ten[decimals];
  std::string text = raw < 0 && k != 0 ? "-" : "";
  text += std::to_string(k / p);
  if (decimals > 0) {
    const std::string fraction = std::to_string(k % p);
    text += '.';
    // Restores the zeros that to_string drops: k = 2005 with three decimals has the fraction 5,
    // padded to 2.005.
    text.append(decimals - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

std::string parametric_label(std::optional<std::uint16_t> function_type,
                             std::span<const double> params) {
  if (!function_type) {
    return "parametric, cut short";
  }
  const std::string type = std::to_string(*function_type);
  if (*function_type >= parameter_counts.size()) {
    return "parametric type " + type + ", unknown";
  }
  if (params.size() < parameter_counts[*function_type]) {
    return "parametric type " + type + ", cut short";
  }
  std::string gamma = "gamma " + fixed_decimal(fixed_raw(params[0]), 65536);
  if (*function_type == 0) {
    return gamma;
  }
  std::string text = "parametric type " + type + ": " + gamma;
  static constexpr char names[] = "abcdef";
  // Starts at 1 because params[0] is the gamma already written, hence names[k - 1]: params[1] is
  // a.
  for (std::size_t k = 1; k < parameter_counts[*function_type]; ++k) {
    text.append(", ").append(1, names[k - 1]).append(" ");
    text += fixed_decimal(fixed_raw(params[k]), 65536);
  }
  return text;
}

std::string curve_label(const CurveRecord &curve) {
  switch (curve.kind) {
  case CurveKind::Identity: return "identity";
  case CurveKind::Gamma:
    return curve.error.empty() ? "gamma " + fixed_decimal(std::llround(curve.gamma * 256), 256)
                               : "gamma, cut short";
  case CurveKind::Table:
    // Counts the declared entries, even where fewer are held.
    return "table of " + std::to_string(curve.entries) +
           (curve.entries == 1 ? " entry" : " entries");
  case CurveKind::Parametric: return parametric_label(curve.function_type, curve.params);
  case CurveKind::Broken: break;
  }
  return "unreadable";
}

// A false result may also mean that the curves were too long to compare or the budget had run out,
// so it doesn't prove that they differ.
bool same_function(const Extent &profile, const CurveRecord &a, const CurveRecord &b,
                   std::uint64_t &budget) {
  if (a.kind != b.kind || a.kind == CurveKind::Broken) {
    return false;
  }
  if (a.kind != CurveKind::Table) {
    return a.error.empty() && b.error.empty() && same_values(a, b);
  }
  if (a.entries != b.entries || a.entry_width != b.entry_width) {
    return false;
  }
  // The same bytes, and as many of them held: the same points.
  if (a.table_at == b.table_at && a.error == b.error) {
    return true;
  }
  if (!a.error.empty() || !b.error.empty() || a.entries > record_most_compared_entries ||
      a.entries > budget) {
    return false;
  }
  // Charged in full before comparing, even if the first entries already differ, which bounds the
  // total work over all pairs.
  budget -= a.entries;
  return same_entries(profile, a, b);
}

void relate_curves(ProfileRecord &record, const Extent &profile) {
  // Without a header the 0 matches neither space below, so a kTRC curve's output becomes Unknown.
  const std::uint32_t pcs = record.header ? record.header->pcs : 0;
  std::uint64_t budget = record_compare_budget;
  for (std::size_t i = 0; i < record.curves.size(); ++i) {
    CurveRecord &curve = record.curves[i];
    if (curve.tag == sig4("kTRC")) {
      curve.output = pcs == sig4("XYZ ")   ? CurveOutput::Y
                     : pcs == sig4("Lab ") ? CurveOutput::LStar
                                           : CurveOutput::Unknown;
    } else {
      curve.output = CurveOutput::Linear;
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Skipping curves that already have same_as makes each link point to the first of its group,
      // never to another link: if curves 0, 1 and 2 are found alike, both 1 and 2 refer to 0.
      if (!record.curves[j].same_as && same_function(profile, record.curves[j], curve, budget)) {
        curve.same_as = static_cast<std::uint32_t>(j);
        break;
      }
    }
  }
}
