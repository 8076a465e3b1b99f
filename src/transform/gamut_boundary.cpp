// The boundary of a gamut's solid from samples of its surface: where rays from CIELAB
// (50, 0, 0) at the centres of a latitude-longitude grid of directions last leave the
// surface's triangles (the farthest sample of each bin where no ray meets one), each slice's
// outer edge by rays at fixed hue angles through the surface's cut, and the hull of the
// farthest chromaticity in each bin of angles round the white. Plain arithmetic only (the
// angles to bin by, too), so that every platform and the page give the same bits.
#include "transform/gamut_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double centre_l = 50;
constexpr double most_l = 200, least_l = -100, most_ab = 1000;
constexpr double most_xy = 10;

struct Unit {
  double c = 1, s = 0;
};

// cos and sin of a fraction of a turn, -0.5 .. 1, by their series (at compile time).
constexpr Unit unit_at(double turns) {
  const double x = 2 * pi * (turns > 0.5 ? turns - 1 : turns);
  const double x2 = x * x;
  double s = 0;
  double c = 0;
  for (int n = 29; n >= 1; n -= 2) {
    s = 1 - x2 * s / ((n + 1) * (n + 2));
    c = 1 - x2 * c / ((n + 1) * n);
  }
  return {c, s * x};
}

template <std::size_t n> constexpr std::array<Unit, n> units_round(double turn) {
  std::array<Unit, n> units{};
  for (std::size_t k = 0; k < n; ++k) {
    units[k] = unit_at(turn * static_cast<double>(k) / static_cast<double>(n));
  }
  return units;
}

constexpr std::array<Unit, slice_hues> hue_units = units_round<slice_hues>(1);
constexpr std::array<Unit, boundary_columns> column_units = units_round<boundary_columns>(1);
// From the darkest pole (0) to the lightest (half a turn), the poles exact.
constexpr std::array<Unit, boundary_rows> row_units = [] {
  std::array<Unit, boundary_rows> units =
      units_round<boundary_rows>(0.5 * boundary_rows / (boundary_rows - 1));
  units.front() = {1, 0};
  units.back() = {-1, 0};
  return units;
}();

// The angle of (x, y) in turns, 0 .. 1, within 2e-6 of a turn (a polynomial for atan on
// 0 .. 1); 0 for (0, 0). Enough to bin by.
double turn_of(double y, double x) {
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  if (ax == 0 && ay == 0) {
    return 0;
  }
  const bool steep = ay > ax;
  const double z = steep ? ax / ay : ay / ax;
  const double z2 = z * z;
  const double atan =
      z * (0.9998660 + z2 * (-0.3302995 + z2 * (0.1801410 + z2 * (-0.0851330 + z2 * 0.0208351))));
  double t = atan / (2 * pi);
  t = steep ? 0.25 - t : t;
  t = x < 0 ? 0.5 - t : t;
  t = y < 0 ? 1 - t : t;
  return t >= 1 ? t - 1 : t;
}

// The nearest of n bins whose centres are k / n of a turn, for an angle of 0 .. 1 turn.
std::size_t bin_of(double turns, std::size_t n) {
  return static_cast<std::size_t>(std::lround(turns * static_cast<double>(n))) % n;
}

std::optional<LabPoint> sane(const LabPoint &p) {
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
    return std::nullopt;
  }
  return LabPoint{std::clamp(p[0], least_l, most_l), std::clamp(p[1], -most_ab, most_ab),
                  std::clamp(p[2], -most_ab, most_ab)};
}

// The PCS white's chromaticity, which relative colorimetric takes every white to.
constexpr Chromaticity white_xy{pcs_white[0] / (pcs_white[0] + pcs_white[1] + pcs_white[2]),
                                pcs_white[1] / (pcs_white[0] + pcs_white[1] + pcs_white[2])};

// Each ray at a fixed hue that the segment p..q (a*, b*) meets: the farthest meeting so far.
void cast_rays(std::array<double, slice_hues> &reach, const std::array<double, 2> &p,
               const std::array<double, 2> &q) {
  // The hues the segment spans, the shorter way round, a bin wider each side for the
  // polynomial's error: each ray is then tested exactly.
  const double hp = turn_of(p[1], p[0]);
  double d = turn_of(q[1], q[0]) - hp;
  d = d > 0.5 ? d - 1 : (d < -0.5 ? d + 1 : d);
  constexpr auto n = static_cast<double>(slice_hues);
  const auto first = static_cast<long>(std::floor((hp + std::min(d, 0.0)) * n));
  const auto last = static_cast<long>(std::ceil((hp + std::max(d, 0.0)) * n));
  const double dx = q[0] - p[0];
  const double dy = q[1] - p[1];
  for (long k = first; k <= last; ++k) {
    const auto at = static_cast<std::size_t>(
        (k % static_cast<long>(slice_hues) + static_cast<long>(slice_hues)) %
        static_cast<long>(slice_hues));
    const Unit &u = hue_units[at];
    const double across = u.c * dy - u.s * dx;
    if (across == 0) {
      continue;
    }
    const double t = (u.s * p[0] - u.c * p[1]) / across;
    if (!(t >= 0 && t <= 1)) {
      continue;
    }
    const double along = u.c * (p[0] + t * dx) + u.s * (p[1] + t * dy);
    if (along >= 0 && along > reach[at]) {
      reach[at] = along;
    }
  }
}

LabPoint minus(const LabPoint &p, const LabPoint &q) {
  return {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
}

LabPoint cross(const LabPoint &p, const LabPoint &q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

double dot(const LabPoint &p, const LabPoint &q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

constexpr LabPoint centre{centre_l, 0, 0};

// The direction of the surface grid's ray at row i, column j.
LabPoint ray_direction(std::size_t i, std::size_t j) {
  return {-row_units[i].c, row_units[i].s * column_units[j].c, row_units[i].s * column_units[j].s};
}

// How far from the centre the ray along `d` meets the triangle a, b, c; -1 where it does not.
// A ray along an edge the two triangles share meets either (a little slack).
double meeting(const LabPoint &d, const LabPoint &a, const LabPoint &b, const LabPoint &c) {
  const LabPoint e1 = minus(b, a);
  const LabPoint e2 = minus(c, a);
  const LabPoint p = cross(d, e2);
  const double det = dot(e1, p);
  if (!(std::fabs(det) > 0)) {
    return -1;
  }
  constexpr double slack = 1e-9;
  const LabPoint t = minus(centre, a);
  const double u = dot(t, p) / det;
  if (!(u >= -slack && u <= 1 + slack)) {
    return -1;
  }
  const LabPoint q = cross(t, e1);
  const double v = dot(d, q) / det;
  if (!(v >= -slack && u + v <= 1 + slack)) {
    return -1;
  }
  const double s = dot(e2, q) / det;
  return s >= 0 ? s : -1;
}

// The surface grid's rays the triangle may meet, each tested: the rows whose angle from the
// darkest pole lies within the corners' widened by the triangle's angular size seen from the
// centre (each of its directions lies that near a corner's), the columns within the corners'
// hues the shorter way round (exact: the triangle's shadow on a*, b* holds no axis), or every
// column, and the poles, where the L* axis passes through the triangle's shadow.
void cast_surface_rays(std::array<double, boundary_rays> &rays,
                       const std::array<const BoundarySample *, 3> &sample) {
  const std::array<LabPoint, 3> corner{sample[0]->lab, sample[1]->lab, sample[2]->lab};
  const std::array<double, 3> from_pole{sample[0]->from_pole, sample[1]->from_pole,
                                        sample[2]->from_pole};
  const std::array<double, 3> hue{sample[0]->hue, sample[1]->hue, sample[2]->hue};
  const auto side = [&](std::size_t k) {
    const LabPoint &p = corner[k];
    const LabPoint &q = corner[(k + 1) % 3];
    return p[1] * q[2] - p[2] * q[1];
  };
  const double s0 = side(0);
  const double s1 = side(1);
  const double s2 = side(2);
  const bool on_axis = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  const auto update = [&](std::size_t i, std::size_t j) {
    const double s = meeting(ray_direction(i, j), corner[0], corner[1], corner[2]);
    double &ray = rays[i * boundary_columns + j];
    ray = std::max(ray, s);
  };
  if (on_axis) {
    update(0, 0);
    update(boundary_rows - 1, 0);
  }
  constexpr double rows_a_turn = 2.0 * (boundary_rows - 1);
  // The angle between two corners is at most pi / 2 times their distance over the nearer's
  // distance from the centre (where that is below 1); in turns, with a little over for the
  // polynomial.
  double nearest = std::numeric_limits<double>::infinity();
  double longest = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const LabPoint d = minus(corner[k], centre);
    const LabPoint e = minus(corner[(k + 1) % 3], corner[k]);
    nearest = std::min(nearest, std::sqrt(dot(d, d)));
    longest = std::max(longest, std::sqrt(dot(e, e)));
  }
  const double margin = longest < nearest ? longest / nearest / 4 + 1e-5 : 0.5;
  const double low = *std::min_element(from_pole.begin(), from_pole.end()) - margin;
  const double high = *std::max_element(from_pole.begin(), from_pole.end()) + margin;
  const auto first_row = static_cast<std::size_t>(std::max(1.0, std::ceil(low * rows_a_turn)));
  const auto last_row = static_cast<std::size_t>(
      std::clamp(std::floor(high * rows_a_turn), 0.0, static_cast<double>(boundary_rows - 2)));
  // The hues, from the first corner's, the shorter way; a little over for the polynomial.
  constexpr auto n = static_cast<double>(boundary_columns);
  long first_column = 0;
  long last_column = static_cast<long>(boundary_columns) - 1;
  if (!on_axis) {
    const auto turn_from = [&](double h) {
      const double d = h - hue[0];
      return d > 0.5 ? d - 1 : (d < -0.5 ? d + 1 : d);
    };
    const double d1 = turn_from(hue[1]);
    const double d2 = turn_from(hue[2]);
    first_column = static_cast<long>(std::ceil((hue[0] + std::min({0.0, d1, d2}) - 1e-5) * n));
    last_column = static_cast<long>(std::floor((hue[0] + std::max({0.0, d1, d2}) + 1e-5) * n));
  }
  for (std::size_t i = first_row; i <= last_row; ++i) {
    for (long k = first_column; k <= last_column; ++k) {
      const long columns = boundary_columns;
      update(i, static_cast<std::size_t>((k % columns + columns) % columns));
    }
  }
}

double rounded(double value, double scale) {
  return std::round(value * scale) / scale + 0.0; // + 0: no -0
}

// The convex hull, counter-clockwise (Andrew's monotone chain).
std::vector<std::array<double, 2>> hull_of(std::vector<std::array<double, 2>> points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) {
    return points;
  }
  const auto turn = [](const std::array<double, 2> &o, const std::array<double, 2> &a,
                       const std::array<double, 2> &b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  std::vector<std::array<double, 2>> hull(2 * points.size());
  std::size_t k = 0;
  for (const auto &p : points) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) {
      --k;
    }
    hull[k++] = p;
  }
  const std::size_t lower = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) {
      --k;
    }
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

// The surface's bins with the empty ones filled, each from the mean of its filled
// neighbours, pass by pass; each pole one value.
std::array<double, boundary_rays> filled_surface(const std::array<double, boundary_rays> &found) {
  constexpr std::size_t rows = boundary_rows;
  constexpr std::size_t columns = boundary_columns;
  auto reach = found;
  for (const std::size_t pole : {std::size_t{0}, rows - 1}) {
    std::fill_n(reach.begin() + static_cast<std::ptrdiff_t>(pole * columns), columns,
                found[pole * columns]);
  }
  for (std::size_t pass = 0; pass < rows + columns; ++pass) {
    auto next = reach;
    bool empty = false;
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t j = 0; j < columns; ++j) {
        if (reach[i * columns + j] >= 0) {
          continue;
        }
        double sum = 0;
        int count = 0;
        for (std::size_t ni = i == 0 ? 0 : i - 1; ni <= std::min(i + 1, rows - 1); ++ni) {
          for (std::size_t dj = columns - 1; dj <= columns + 1; ++dj) {
            const double r = reach[ni * columns + (j + dj) % columns];
            if (r >= 0) {
              sum += r;
              ++count;
            }
          }
        }
        empty = empty || count == 0;
        next[i * columns + j] = count > 0 ? sum / count : -1;
      }
    }
    reach = next;
    if (!empty) {
      break;
    }
  }
  for (const std::size_t pole : {std::size_t{0}, rows - 1}) {
    const auto from = reach.begin() + static_cast<std::ptrdiff_t>(pole * columns);
    const double mean = std::accumulate(from, from + columns, 0.0) / columns;
    std::fill_n(from, columns, found[pole * columns] >= 0 ? *from : mean);
  }
  return reach;
}

} // namespace

BoundarySample boundary_sample(const LabPoint &p) {
  const std::optional<LabPoint> q = sane(p);
  if (!q) {
    return {};
  }
  const double dl = (*q)[0] - centre_l;
  const double chroma = std::sqrt((*q)[1] * (*q)[1] + (*q)[2] * (*q)[2]);
  return {*q, turn_of(chroma, -dl), turn_of((*q)[2], (*q)[1]), true};
}

void add_boundary_point(BoundaryBins &bins, const BoundarySample &sample) {
  if (!sample.finite) {
    return;
  }
  const LabPoint *p = &sample.lab;
  const double dl = (*p)[0] - centre_l;
  const double reach = std::sqrt(dl * dl + (*p)[1] * (*p)[1] + (*p)[2] * (*p)[2]);
  // Rows by the angle from the darkest pole, half a turn to the lightest.
  const std::size_t row = std::min<std::size_t>(
      static_cast<std::size_t>(std::lround(2 * sample.from_pole * (boundary_rows - 1))),
      boundary_rows - 1);
  const std::size_t column =
      row == 0 || row == boundary_rows - 1 ? 0 : bin_of(sample.hue, boundary_columns);
  double &farthest = bins.samples[row * boundary_columns + column];
  farthest = std::max(farthest, reach);

  // Below L* 1 the chromaticity is the rounding's.
  if ((*p)[0] < 1) {
    return;
  }
  const std::array<double, 3> xyz = xyz_from_lab(*p);
  const double sum = xyz[0] + xyz[1] + xyz[2];
  if (!(sum > 0)) {
    return;
  }
  const Chromaticity xy{std::clamp(xyz[0] / sum, -most_xy, most_xy),
                        std::clamp(xyz[1] / sum, -most_xy, most_xy)};
  const double dx = xy.x - white_xy.x;
  const double dy = xy.y - white_xy.y;
  const std::size_t at = bin_of(turn_of(dy, dx), outline_angles);
  if (dx * dx + dy * dy > bins.outline[at]) {
    bins.outline[at] = dx * dx + dy * dy;
    bins.outline_at[at] = xy;
  }
}

void add_boundary_triangle(BoundaryBins &bins, const BoundarySample &a, const BoundarySample &b,
                           const BoundarySample &c) {
  if (!a.finite || !b.finite || !c.finite) {
    return;
  }
  cast_surface_rays(bins.rays, {&a, &b, &c});
  const std::array<LabPoint, 3> corner{a.lab, b.lab, c.lab};
  for (std::size_t level = 0; level < slice_levels.size(); ++level) {
    const double l = slice_levels[level];
    std::array<std::array<double, 2>, 2> ends{};
    std::size_t found = 0;
    for (std::size_t e = 0; e < 3; ++e) {
      const LabPoint *p = &corner[e];
      const LabPoint *q = &corner[(e + 1) % 3];
      if (((*p)[0] >= l) == ((*q)[0] >= l)) {
        continue;
      }
      // From the darker end, so that the triangles sharing an edge cut it alike.
      if ((*q)[0] < (*p)[0]) {
        std::swap(p, q);
      }
      const double t = (l - (*p)[0]) / ((*q)[0] - (*p)[0]);
      if (found < ends.size()) {
        ends[found] = {(*p)[1] + t * ((*q)[1] - (*p)[1]), (*p)[2] + t * ((*q)[2] - (*p)[2])};
      }
      ++found;
    }
    if (found == 2) {
      cast_rays(bins.slices[level], ends[0], ends[1]);
    }
  }
}

std::optional<GamutBoundary> boundary_of(const BoundaryBins &bins, bool outline) {
  const auto any = [](const auto &found) {
    return std::any_of(found.begin(), found.end(), [](double r) { return r >= 0; });
  };
  if (!any(bins.rays) && !any(bins.samples)) {
    return std::nullopt;
  }
  GamutBoundary boundary;
  boundary.rows = boundary_rows;
  boundary.columns = boundary_columns;
  const auto reach = filled_surface(any(bins.rays) ? bins.rays : bins.samples);
  boundary.surface.reserve(reach.size());
  for (std::size_t i = 0; i < boundary_rows; ++i) {
    for (std::size_t j = 0; j < boundary_columns; ++j) {
      const double r = std::max(0.0, reach[i * boundary_columns + j]);
      const Unit &up = row_units[i];
      const Unit &round = column_units[j];
      boundary.surface.push_back({rounded(std::clamp(centre_l - r * up.c, least_l, most_l), 100),
                                  rounded(std::clamp(r * up.s * round.c, -most_ab, most_ab), 100),
                                  rounded(std::clamp(r * up.s * round.s, -most_ab, most_ab), 100)});
    }
  }
  for (std::size_t level = 0; level < slice_levels.size(); ++level) {
    GamutSlice &slice = boundary.slices[level];
    slice.l = slice_levels[level];
    for (std::size_t k = 0; k < slice_hues; ++k) {
      const double r = bins.slices[level][k];
      if (r >= 0) {
        slice.points.push_back({rounded(std::clamp(r * hue_units[k].c, -most_ab, most_ab), 100),
                                rounded(std::clamp(r * hue_units[k].s, -most_ab, most_ab), 100)});
      }
    }
  }
  if (outline) {
    std::vector<std::array<double, 2>> farthest;
    for (std::size_t k = 0; k < outline_angles; ++k) {
      if (bins.outline[k] >= 0) {
        farthest.push_back({bins.outline_at[k].x, bins.outline_at[k].y});
      }
    }
    boundary.outline = hull_of(std::move(farthest));
    for (std::array<double, 2> &p : boundary.outline) {
      p = {rounded(p[0], 1e5), rounded(p[1], 1e5)};
    }
  }
  return boundary;
}

std::optional<GamutBoundary> transform_boundary(const Transform &transform, std::uint32_t steps) {
  if (transform.inputs != 3 || steps == 0 || steps > boundary_most_steps) {
    return std::nullopt;
  }
  // Curves first take each channel alone: once at each of the grid's levels, not at each
  // point (a TRC's power is most of a matrix/TRC transform's time). The same bits.
  std::array<std::vector<double>, 3> level;
  for (std::vector<double> &channel : level) {
    for (std::uint32_t i = 0; i <= steps; ++i) {
      channel.push_back(static_cast<double>(i) / steps);
    }
  }
  Transform rest = transform;
  // A clamp of the device's values does nothing to the grid's.
  while (!rest.steps.empty() && rest.steps.front().kind == StepKind::Clamp) {
    rest.steps.erase(rest.steps.begin());
  }
  if (!rest.steps.empty() && rest.steps.front().kind == StepKind::Curves) {
    const std::vector<Curve> &curves = rest.steps.front().curves;
    for (std::size_t k = 0; k < std::min<std::size_t>(curves.size(), level.size()); ++k) {
      std::transform(level[k].begin(), level[k].end(), level[k].begin(),
                     [&](double value) { return eval_curve(curves[k], value); });
    }
    rest.steps.erase(rest.steps.begin());
  }
  const auto lab = [&](const std::array<double, 3> &device) {
    Colour in{};
    for (std::size_t k = 0; k < 3; ++k) {
      in[k] = level[k][static_cast<std::size_t>(std::lround(device[k] * steps))];
    }
    const Colour out = run_transform(rest, in);
    return LabPoint{out[0], out[1], out[2]};
  };
  return cube_boundary(lab, steps, true);
}

std::optional<GamutBoundary> reference_boundary(Reference which) {
  const std::optional<RgbPrimaries> p = reference_primaries(which, d50_pcs);
  if (!p) {
    return std::nullopt;
  }
  // As the coverage takes the references: XYZ relative to the PCS illuminant as encoded.
  const auto lab = [&](const std::array<double, 3> &rgb) {
    const double x = p->red.X * rgb[0] + p->green.X * rgb[1] + p->blue.X * rgb[2];
    const double y = p->red.Y * rgb[0] + p->green.Y * rgb[1] + p->blue.Y * rgb[2];
    const double z = p->red.Z * rgb[0] + p->green.Z * rgb[1] + p->blue.Z * rgb[2];
    return lab_from_xyz(
        {x / d50_pcs.X * pcs_white[0], y * pcs_white[1], z / d50_pcs.Z * pcs_white[2]});
  };
  return cube_boundary(lab, boundary_steps, false);
}
