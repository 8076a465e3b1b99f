// The record's tone curves: curv (identity, gamma, table) and para (functions 0 to 4),
// sampled for the curves' chart.
#include "record/record_parts.h"

#include "decode/signature.h"

#include <algorithm>
#include <array>
#include <cmath>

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

constexpr std::uint32_t type_curv = sig4("curv");
constexpr std::uint32_t type_para = sig4("para");

// How many parameters each function type has.
constexpr std::array<std::size_t, 5> parameter_counts = {1, 3, 4, 5, 7};

// Points at x = k / (record_curve_points - 1), k = 0, 1, ...
template <typename F> std::vector<std::array<double, 2>> sampled(F f) {
  std::vector<std::array<double, 2>> points(record_curve_points);
  for (std::uint32_t k = 0; k < record_curve_points; ++k) {
    const double x = static_cast<double>(k) / (record_curve_points - 1);
    points[k] = {x, f(x)};
  }
  return points;
}

// x >= -b / a, decided as IEEE arithmetic would, without dividing by zero: a parameter of
// zero is +0, so -b / a is then -infinity for b > 0, +infinity for b < 0 and NaN for 0.
bool at_or_beyond(double x, double a, double b) {
  if (a == 0) {
    return b > 0;
  }
  return x >= -b / a;
}

void read_table(const Extent &data, std::uint64_t offset, std::uint32_t count, CurveRecord &curve) {
  curve.kind = CurveKind::Table;
  curve.entries = count;
  const std::uint64_t first = offset + 12;
  const std::uint64_t room = data.end > first ? (data.end - first) / 2 : 0;
  const std::uint64_t held = std::min<std::uint64_t>(count, room);
  if (held < count) {
    curve.error = "the curve declares " + std::to_string(count) + " entries; " +
                  std::to_string(held) + " lie inside the data";
  }
  // Evenly chosen entries, the first and the last held among them; x as the declared count
  // spaces them.
  const std::uint64_t shown = std::min<std::uint64_t>(held, record_curve_points);
  curve.points.reserve(static_cast<std::size_t>(shown));
  for (std::uint64_t k = 0; k < shown; ++k) {
    // round(k * (held - 1) / (shown - 1)), halves up, in whole numbers.
    const std::uint64_t i = shown == 1 ? 0 : (2 * k * (held - 1) + (shown - 1)) / (2 * (shown - 1));
    const Field<std::uint16_t> value = be16_at(data, first + 2 * i);
    curve.points.push_back(
        {static_cast<double>(i) / (count - 1.0), static_cast<double>(value.value_or(0)) / 65535});
  }
}

} // namespace

std::optional<double> parametric_value(std::uint16_t function_type, std::span<const double> params,
                                       double x) {
  if (function_type >= parameter_counts.size() || params.size() < parameter_counts[function_type]) {
    return std::nullopt;
  }
  const double g = params[0];
  const auto power = [&](double a, double b) { return std::pow(std::max(a * x + b, 0.0), g); };
  double y = 0;
  switch (function_type) {
  case 0: y = std::pow(x, g); break;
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
  const std::uint16_t type = *para.function_type;
  if (type >= parameter_counts.size()) {
    para.error = "function type " + std::to_string(type) + " is not one of 0 to 4";
    return para;
  }
  for (std::size_t k = 0; k < parameter_counts[type]; ++k) {
    const Field<Fixed16> value = fixed16_at(data, offset + 12 + 4 * k);
    if (!value) {
      para.params.clear();
      para.error = "function type " + std::to_string(type) + " needs " +
                   std::to_string(parameter_counts[type]) + " parameters; " + std::to_string(k) +
                   " lie inside the data";
      return para;
    }
    para.params.push_back(value->raw / 65536.0);
  }
  return para;
}

CurveRecord read_curve(const Extent &data, std::uint64_t offset, std::uint32_t tag,
                       std::uint32_t index) {
  CurveRecord curve;
  curve.tag = tag;
  curve.index = index;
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
        curve.points = sampled([&](double x) { return std::pow(x, curve.gamma); });
      }
    } else {
      read_table(data, offset, *count, curve);
    }
  } else if (type == type_para) {
    curve.kind = CurveKind::Parametric;
    Parametric para = read_parametric(data, offset);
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
  return curve;
}
