// The gamut of a device profile through its forward transform: the device's cube (or the
// 4-cube of CMYK, every ink combination up to 400 %) mapped to CIELAB (D50), as a triangulated
// surface whose volume comes from the divergence theorem, and columns along L* for unions
// and coverages.
#include "transform/gamut_solid.h"

#include "colour/colour.h"
#include "decode/signature.h"
#include "transform/gamut_boundary.h"
#include "transform/transform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Lab = std::array<double, 3>;

// No second surface.
constexpr std::uint16_t no_solid = 0xffff;

// The most device channels a solid is taken for, and the most solids they make: the 3-faces
// of the 8-cube, C(8, 3) 2^5.
constexpr std::size_t most_device_channels = 8;
constexpr std::uint16_t most_solids = 1792;

struct Triangle {
  Lab a, b, c;
  std::uint16_t solid = 0;       // which closed surface it belongs to
  std::uint16_t twin = no_solid; // a second one it bounds too (a face two solids share)
  // Up to four more (an n-cube's square bounds n - 2 of its 3-faces' solids).
  std::uint8_t extra = 0;
  std::array<std::uint16_t, 4> more{};
};

// Bounds the work on one profile, whatever its numbers: the crossings the columns may hold,
// and the columns along each of a* and b*.
constexpr std::size_t most_crossings = std::size_t{1} << 22;
constexpr std::size_t most_columns_a_side = 512;

Lab cross(const Lab &p, const Lab &q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

double dot(const Lab &p, const Lab &q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

// Where grid line i of `steps` lies along a side of the cube: closer together towards 0, where
// CIELAB's cube root bends the surface most (a third as far apart at 0 as at 1). On the
// matrix/TRC profiles under /usr/share/color, the surface's volume at 16 steps then comes
// within 0.31 % of the exact one (evenly spaced: 1.3 %, on the linear ones).
double grid_line(std::size_t i, std::uint32_t steps) {
  const double t = static_cast<double>(i) / steps;
  return t * (3 + 7 * t) / 10;
}

// The surface of the image of the unit cube under `lab` (3 parameters to CIELAB), each face a
// grid of `steps` x `steps` squares in two triangles, turned outward in the parameters. The
// grid along grid_line where `graded` (a device's cube), else evenly (the references', whose
// coverages came out closer so on CMYK profiles).
template <typename Map>
void cube_surface(const Map &lab, std::uint32_t steps, std::uint16_t solid,
                  std::vector<Triangle> &out, bool graded) {
  const std::size_t side = steps + 1;
  std::vector<Lab> grid(side * side);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (std::size_t level = 0; level < 2; ++level) {
      for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
          std::array<double, 3> p{};
          p[axis] = static_cast<double>(level);
          p[(axis + 1) % 3] = graded ? grid_line(i, steps) : static_cast<double>(i) / steps;
          p[(axis + 2) % 3] = graded ? grid_line(j, steps) : static_cast<double>(j) / steps;
          grid[i * side + j] = lab(p);
        }
      }
      // (u, v) along the next two axes turn about +axis: outward on the face at 1.
      for (std::size_t i = 0; i < steps; ++i) {
        for (std::size_t j = 0; j < steps; ++j) {
          const Lab &p00 = grid[i * side + j];
          const Lab &p10 = grid[(i + 1) * side + j];
          const Lab &p11 = grid[(i + 1) * side + j + 1];
          const Lab &p01 = grid[i * side + j + 1];
          if (level == 1) {
            out.push_back({p00, p10, p11, solid});
            out.push_back({p00, p11, p01, solid});
          } else {
            out.push_back({p00, p11, p10, solid});
            out.push_back({p00, p01, p11, solid});
          }
        }
      }
    }
  }
}

// The 4-cube's 24 faces (two channels fixed at 0 or 1) under `lab` (4 parameters to CIELAB),
// gridded as cube_surface grids them (evenly): each face bounds two of the eight 3-faces'
// solids (solid first + 2 c + level for channel c at level), so it is made once, for both.
// Not turned outward: only the columns read these.
template <typename Map>
void four_cube_surface(const Map &lab, std::uint32_t steps, std::uint16_t first,
                       std::vector<Triangle> &out) {
  const std::size_t side = steps + 1;
  std::vector<Lab> grid(side * side);
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = i + 1; j < 4; ++j) {
      std::array<std::size_t, 2> free{};
      for (std::size_t c = 0, k = 0; c < 4; ++c) {
        if (c != i && c != j) {
          free[k++] = c;
        }
      }
      for (std::size_t levels = 0; levels < 4; ++levels) {
        std::array<double, 4> p{};
        p[i] = levels < 2 ? 0.0 : 1.0;
        p[j] = levels % 2 == 0 ? 0.0 : 1.0;
        for (std::size_t u = 0; u < side; ++u) {
          for (std::size_t v = 0; v < side; ++v) {
            p[free[0]] = static_cast<double>(u) / steps;
            p[free[1]] = static_cast<double>(v) / steps;
            grid[u * side + v] = lab(p);
          }
        }
        const auto solid = static_cast<std::uint16_t>(first + 2 * i + levels / 2);
        const auto twin = static_cast<std::uint16_t>(first + 2 * j + levels % 2);
        for (std::size_t u = 0; u < steps; ++u) {
          for (std::size_t v = 0; v < steps; ++v) {
            const Lab &p00 = grid[u * side + v];
            const Lab &p10 = grid[(u + 1) * side + v];
            const Lab &p11 = grid[(u + 1) * side + v + 1];
            const Lab &p01 = grid[u * side + v + 1];
            out.push_back({p00, p10, p11, solid, twin});
            out.push_back({p00, p11, p01, solid, twin});
          }
        }
      }
    }
  }
}

// The squares of an n-cube (5 .. 8 channels): two free, each other channel at 0 or 1.
std::size_t n_cube_squares(std::size_t n) {
  return n * (n - 1) / 2 * (std::size_t{1} << (n - 2));
}

// The steps along a side of each of an n-cube's squares: as many as `budget` lookups allow
// over all of them, at least 4 and at most `most`.
std::uint32_t n_cube_steps(std::size_t n, std::uint32_t budget, std::uint32_t most) {
  const auto side = static_cast<std::uint32_t>(
      std::sqrt(static_cast<double>(budget) / static_cast<double>(n_cube_squares(n))));
  return std::clamp(side > 0 ? side - 1 : 0, 4U, std::max(4U, most));
}

// The n-cube's squares (5 .. 8 channels) under `lab` (n device values to CIELAB), each
// gridded `steps` x `steps` and made once for the n - 2 solids of the 3-faces it bounds (a
// fixed channel set free): a 3-face's solid is the rank of its free channels' set, then the
// levels of the others as bits. Not turned outward: only the columns read these. Where `bins`,
// each square's grid also goes to the boundary, every `stride`th line.
template <typename Map>
std::uint16_t n_cube_surface(const Map &lab, std::size_t n, std::uint32_t steps,
                             std::uint16_t first, std::vector<Triangle> &out, BoundaryBins *bins,
                             std::uint32_t stride) {
  const std::uint32_t all = (1U << n) - 1;
  std::array<std::uint16_t, 1U << most_device_channels> rank{};
  std::uint16_t threes = 0;
  for (std::uint32_t m = 0; m <= all; ++m) {
    if (std::popcount(m) == 3) {
      rank[m] = threes++;
    }
  }
  const auto solid_of = [&](std::uint32_t free, std::uint32_t levels) {
    std::uint32_t bits = 0;
    for (std::size_t c = 0, k = 0; c < n; ++c) {
      if ((free >> c & 1U) == 0) {
        bits |= (levels >> c & 1U) << k++;
      }
    }
    return static_cast<std::uint16_t>(first + (rank[free] << (n - 3)) + bits);
  };
  const std::size_t side = steps + 1;
  std::vector<Lab> grid(side * side);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::uint32_t pair = 1U << i | 1U << j;
      for (std::uint32_t levels = 0; levels <= all; ++levels) {
        if ((levels & pair) != 0) {
          continue;
        }
        Colour p{};
        for (std::size_t c = 0; c < n; ++c) {
          p[c] = static_cast<double>(levels >> c & 1U);
        }
        for (std::size_t u = 0; u < side; ++u) {
          for (std::size_t v = 0; v < side; ++v) {
            p[i] = static_cast<double>(u) / steps;
            p[j] = static_cast<double>(v) / steps;
            grid[u * side + v] = lab(p);
          }
        }
        Triangle shape;
        std::size_t bound = 0;
        for (std::size_t c = 0; c < n; ++c) {
          if ((pair >> c & 1U) == 0) {
            const std::uint16_t solid = solid_of(pair | 1U << c, levels & ~(1U << c));
            if (bound == 0) {
              shape.solid = solid;
            } else if (bound == 1) {
              shape.twin = solid;
            } else {
              shape.more[shape.extra++] = solid;
            }
            ++bound;
          }
        }
        for (std::size_t u = 0; u < steps; ++u) {
          for (std::size_t v = 0; v < steps; ++v) {
            shape.a = grid[u * side + v];
            shape.b = grid[(u + 1) * side + v];
            shape.c = grid[(u + 1) * side + v + 1];
            out.push_back(shape);
            shape.b = shape.c;
            shape.c = grid[u * side + v + 1];
            out.push_back(shape);
          }
        }
        if (bins) {
          const auto at = [&](std::uint32_t u, std::uint32_t v) {
            return grid[std::size_t{u} * stride * side + std::size_t{v} * stride];
          };
          add_boundary_face(*bins, at, steps / stride);
        }
      }
    }
  }
  return static_cast<std::uint16_t>(first + (threes << (n - 3)) - 1);
}

// Every how many grid lines of `steps` the boundary takes, for about `boundary_steps` of them:
// the largest stride that divides the grid's.
std::uint32_t boundary_stride(std::uint32_t steps, std::uint32_t boundary_steps) {
  std::uint32_t stride = std::max(1U, steps / std::max(1U, boundary_steps));
  while (steps % stride != 0) {
    --stride;
  }
  return stride;
}

// The volume a closed surface bounds: a third of the flux of the position through it, a sum
// of the tetrahedra from the origin to each triangle. Its sign is the map's orientation.
double enclosed_volume(const std::vector<Triangle> &surface, std::uint16_t solid) {
  double sum = 0;
  for (const Triangle &t : surface) {
    if (t.solid == solid) {
      sum += dot(t.a, cross(t.b, t.c));
    }
  }
  return std::abs(sum) / 6;
}

// --- Columns along L* --------------------------------------------------------------------
//
// The plane of a* and b* cut into squares of `step`; through the centre of each a line along
// L*. A closed surface crosses a line an even number of times, and the line is inside the
// solid between the first and second crossing, the third and fourth, and so on. The volume is
// the sum of the lengths inside times the square's area: it converges as the step and the
// surface's grid shrink (tests/transform/gamut_solid_test.cpp halves both).

struct Crossing {
  double l = 0;
  std::uint16_t solid = 0;
};

struct Columns {
  double a0 = 0, b0 = 0, step = 1;
  std::size_t na = 0, nb = 0;
  std::vector<std::size_t> first; // crossings of column k: first[k] .. first[k + 1]
  std::vector<Crossing> crossings;
};

// Calls visit(column, l) for each column whose centre the triangle's shadow holds, with the
// triangle's L* above it. Row by row: the shadow spans from its left edge to its right one,
// a centre on an edge going to the triangle on its right (an edge is worked out from its ends
// in one order, so that two triangles sharing it see the same crossing), a centre on a
// vertex's row to the triangles above it: a line through a shared edge meets one of them.
template <typename Visit> void shadow_columns(const Columns &c, const Triangle &t, Visit &&visit) {
  const std::array<const Lab *, 3> corner{&t.a, &t.b, &t.c};
  const double ax = t.a[1];
  const double ay = t.a[2];
  const double bx = t.b[1];
  const double by = t.b[2];
  const double cx = t.c[1];
  const double cy = t.c[2];
  const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
  if (!(area != 0) || !std::isfinite(area)) {
    return;
  }
  // L* over the shadow is the plane l0 + la (x - ax) + lb (y - ay).
  const double la = ((t.b[0] - t.a[0]) * (cy - ay) - (t.c[0] - t.a[0]) * (by - ay)) / area;
  const double lb = ((t.c[0] - t.a[0]) * (bx - ax) - (t.b[0] - t.a[0]) * (cx - ax)) / area;
  const double low = std::min({ay, by, cy});
  const double high = std::max({ay, by, cy});
  // The first centre at or past v, 0 .. n: ceil's, by truncation (the call costs more).
  const auto first_at = [&](double v, double origin, std::size_t n) {
    const double z = (v - origin) / c.step - 0.5;
    if (!(z > 0)) {
      return std::size_t{0};
    }
    if (!(z < static_cast<double>(n))) {
      return n;
    }
    const auto whole = static_cast<std::size_t>(z);
    return whole + (z > static_cast<double>(whole) ? 1 : 0);
  };
  const std::size_t j0 = first_at(low, c.b0, c.nb);
  const std::size_t j1 = first_at(high, c.b0, c.nb); // rows j0 .. j1 - 1
  for (std::size_t j = j0; j < j1; ++j) {
    const double y = c.b0 + (static_cast<double>(j) + 0.5) * c.step;
    if (y < low || !(y < high)) {
      continue;
    }
    double left = 0;
    double right = 0;
    int found = 0;
    for (std::size_t e = 0; e < 3; ++e) {
      const Lab *p = corner[e];
      const Lab *q = corner[(e + 1) % 3];
      if ((*q)[2] < (*p)[2] || ((*q)[2] == (*p)[2] && (*q)[1] < (*p)[1])) {
        std::swap(p, q);
      }
      if (!(y >= (*p)[2] && y < (*q)[2])) {
        continue;
      }
      const double x = (*p)[1] + (y - (*p)[2]) * ((*q)[1] - (*p)[1]) / ((*q)[2] - (*p)[2]);
      if (found == 0) {
        left = right = x;
      } else {
        left = std::min(left, x);
        right = std::max(right, x);
      }
      ++found;
    }
    if (found < 2) {
      continue;
    }
    const std::size_t i0 = first_at(left, c.a0, c.na);
    const std::size_t i1 = first_at(right, c.a0, c.na);
    for (std::size_t i = i0; i < i1; ++i) {
      const double x = c.a0 + (static_cast<double>(i) + 0.5) * c.step;
      visit(j * c.na + i, t.a[0] + la * (x - ax) + lb * (y - ay));
    }
  }
}

// The columns over the surfaces' shadow, at `step` or coarser where the shadow is wide.
// Nothing where the crossings would be more than the bound.
std::optional<Columns> columns_of(const std::vector<Triangle> &surfaces, double step) {
  double lo_a = 0;
  double hi_a = 0;
  double lo_b = 0;
  double hi_b = 0;
  bool any = false;
  for (const Triangle &t : surfaces) {
    for (const Lab *p : {&t.a, &t.b, &t.c}) {
      if (!std::isfinite((*p)[0]) || !std::isfinite((*p)[1]) || !std::isfinite((*p)[2])) {
        return std::nullopt;
      }
      lo_a = any ? std::min(lo_a, (*p)[1]) : (*p)[1];
      hi_a = any ? std::max(hi_a, (*p)[1]) : (*p)[1];
      lo_b = any ? std::min(lo_b, (*p)[2]) : (*p)[2];
      hi_b = any ? std::max(hi_b, (*p)[2]) : (*p)[2];
      any = true;
    }
  }
  if (!any) {
    return std::nullopt;
  }
  Columns c;
  const double widest = std::max(hi_a - lo_a, hi_b - lo_b);
  c.step = std::max(step, widest / (most_columns_a_side - 2));
  c.a0 = lo_a - c.step;
  c.b0 = lo_b - c.step;
  c.na = static_cast<std::size_t>((hi_a - c.a0) / c.step) + 2;
  c.nb = static_cast<std::size_t>((hi_b - c.b0) / c.step) + 2;
  // One pass over the triangles into a list of (column, crossing), then counted into place.
  std::vector<std::pair<std::size_t, Crossing>> found;
  // About one crossing a triangle, and a second where a triangle bounds two solids: room for
  // them at once, where growing it would copy them and touch new memory twice.
  found.reserve(surfaces.size() * 3 / 2);
  for (const Triangle &t : surfaces) {
    shadow_columns(c, t, [&](std::size_t k, double l) {
      found.push_back({k, {l, t.solid}});
      if (t.twin != no_solid) {
        found.push_back({k, {l, t.twin}});
      }
      for (std::uint8_t e = 0; e < t.extra; ++e) {
        found.push_back({k, {l, t.more[e]}});
      }
    });
    if (found.size() > most_crossings) {
      return std::nullopt;
    }
  }
  c.first.assign(c.na * c.nb + 1, 0);
  for (const auto &[k, crossing] : found) {
    ++c.first[k + 1];
  }
  for (std::size_t k = 1; k < c.first.size(); ++k) {
    c.first[k] += c.first[k - 1];
  }
  c.crossings.resize(found.size());
  std::vector<std::size_t> next(c.first.begin(), c.first.end() - 1);
  for (const auto &[k, crossing] : found) {
    c.crossings[next[k]++] = crossing;
  }
  return c;
}

struct Span {
  double from = 0, to = 0;
};

// The stretches of one column inside any of the solids `from` .. `to` (their union), in order
// and apart; `crossings` sorted by solid, then L*.
void inside_spans(const Crossing *begin, const Crossing *end, std::uint16_t from, std::uint16_t to,
                  std::vector<Span> &spans) {
  spans.clear();
  for (const Crossing *p = begin; p != end;) {
    const Crossing *q = p;
    while (q != end && q->solid == p->solid) {
      ++q;
    }
    if (p->solid >= from && p->solid <= to) {
      for (const Crossing *s = p; s + 1 < q; s += 2) {
        spans.push_back({s->l, (s + 1)->l});
      }
    }
    p = q;
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span &x, const Span &y) { return x.from < y.from; });
  std::size_t kept = 0;
  for (const Span &s : spans) {
    if (kept > 0 && s.from <= spans[kept - 1].to) {
      spans[kept - 1].to = std::max(spans[kept - 1].to, s.to);
    } else {
      spans[kept++] = s;
    }
  }
  spans.resize(kept);
}

double length_of(const std::vector<Span> &spans) {
  return std::accumulate(spans.begin(), spans.end(), 0.0,
                         [](double sum, const Span &s) { return sum + (s.to - s.from); });
}

double common_length(const std::vector<Span> &x, const std::vector<Span> &y) {
  double sum = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.size() && j < y.size()) {
    sum += std::max(0.0, std::min(x[i].to, y[j].to) - std::max(x[i].from, y[j].from));
    (x[i].to < y[j].to ? i : j) += 1;
  }
  return sum;
}

// The references' solids follow the profile's: solid ids from here on.
constexpr std::uint16_t first_reference = most_solids;
constexpr std::array<Reference, 4> references = {Reference::Srgb, Reference::AdobeRgb,
                                                 Reference::DisplayP3, Reference::Rec2020};

// CIELAB of XYZ relative to the PCS illuminant as the format encodes it (the references are
// adapted to it), in the transform's terms.
Lab lab_of(const Xyz &xyz) {
  return lab_from_xyz(
      {xyz.X / d50_pcs.X * pcs_white[0], xyz.Y * pcs_white[1], xyz.Z / d50_pcs.Z * pcs_white[2]});
}

// The union's volume (solids 0 .. last_profile) and the share of each reference inside it,
// counted on the columns. Nothing where the columns cannot be had.
struct ColumnFigures {
  double volume = 0;
  std::array<double, 4> shares{};
};

std::optional<ColumnFigures> column_figures(std::vector<Triangle> &surfaces,
                                            std::uint16_t last_profile, double step,
                                            std::uint32_t reference_steps) {
  for (std::size_t r = 0; r < references.size(); ++r) {
    const std::optional<RgbPrimaries> p = reference_primaries(references[r], d50_pcs);
    if (!p) {
      return std::nullopt;
    }
    const auto lab = [&](const std::array<double, 3> &rgb) {
      return lab_of({p->red.X * rgb[0] + p->green.X * rgb[1] + p->blue.X * rgb[2],
                     p->red.Y * rgb[0] + p->green.Y * rgb[1] + p->blue.Y * rgb[2],
                     p->red.Z * rgb[0] + p->green.Z * rgb[1] + p->blue.Z * rgb[2]});
    };
    cube_surface(lab, reference_steps, static_cast<std::uint16_t>(first_reference + r), surfaces,
                 false);
  }
  std::optional<Columns> c = columns_of(surfaces, step);
  if (!c) {
    return std::nullopt;
  }
  ColumnFigures figures;
  std::array<double, 4> reference_length{};
  std::array<double, 4> common{};
  double profile_length = 0;
  std::vector<Span> own;
  std::vector<Span> theirs;
  for (std::size_t k = 0; k + 1 < c->first.size(); ++k) {
    Crossing *begin = c->crossings.data() + c->first[k];
    Crossing *end = c->crossings.data() + c->first[k + 1];
    if (begin == end) {
      continue;
    }
    std::sort(begin, end, [](const Crossing &x, const Crossing &y) {
      return x.solid != y.solid ? x.solid < y.solid : x.l < y.l;
    });
    inside_spans(begin, end, 0, last_profile, own);
    profile_length += length_of(own);
    for (std::size_t r = 0; r < references.size(); ++r) {
      const auto id = static_cast<std::uint16_t>(first_reference + r);
      inside_spans(begin, end, id, id, theirs);
      reference_length[r] += length_of(theirs);
      common[r] += common_length(own, theirs);
    }
  }
  figures.volume = profile_length * c->step * c->step;
  for (std::size_t r = 0; r < references.size(); ++r) {
    if (!(reference_length[r] > 0)) {
      return std::nullopt;
    }
    figures.shares[r] = std::clamp(common[r] / reference_length[r], 0.0, 1.0);
  }
  return figures;
}

// Whether a chromaticity lies inside the polygon of the spectral locus's points at 650, 620,
// 600, 580, 560, 540, 520, 505, 490, 470 and 450 nm (CIE 1931 2 degree): the locus is convex
// between them, so its chords lie inside it, and most points need no walk round the locus.
bool within_inner_locus(const Chromaticity &p) {
  constexpr Chromaticity corners[] = {{0.7260, 0.2740}, {0.6915, 0.3083}, {0.6270, 0.3725},
                                      {0.5125, 0.4866}, {0.3731, 0.6245}, {0.2296, 0.7543},
                                      {0.0743, 0.8338}, {0.0039, 0.6548}, {0.0454, 0.2950},
                                      {0.1241, 0.0578}, {0.1566, 0.0177}};
  constexpr std::size_t n = std::size(corners);
  for (std::size_t i = 0; i < n; ++i) {
    const Chromaticity &a = corners[i];
    const Chromaticity &b = corners[(i + 1) % n];
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0) {
      return false;
    }
  }
  return true;
}

// Whether any point of the surfaces (solids 0 .. last_profile) lies outside the spectral
// locus. Points darker than L* 1 are left out: their chromaticity is the rounding's.
bool reaches_imaginary(const std::vector<Triangle> &surfaces, std::uint16_t last_profile) {
  // Each grid point is the first corner of its square's two triangles: every other one.
  for (std::size_t i = 0; i < surfaces.size(); i += 2) {
    const Triangle &t = surfaces[i];
    if (t.solid > last_profile || t.a[0] < 1) {
      continue;
    }
    const std::array<double, 3> xyz = xyz_from_lab(t.a);
    const std::optional<Chromaticity> xy = chromaticity_of({xyz[0], xyz[1], xyz[2]});
    if (xy && !within_inner_locus(*xy) && !within_spectral_locus(*xy)) {
      return true;
    }
  }
  return false;
}

// The least L* of the surfaces (solids 0 .. last_profile): the solid's darkest colour lies on
// its surface.
std::optional<Lab> darkest_of(const std::vector<Triangle> &surfaces, std::uint16_t last_profile) {
  std::optional<Lab> darkest;
  for (const Triangle &t : surfaces) {
    for (const Lab *p : {&t.a, &t.b, &t.c}) {
      if (t.solid <= last_profile && std::isfinite((*p)[0]) &&
          (!darkest || (*p)[0] < (*darkest)[0])) {
        // cppcheck-suppress useStlAlgorithm ; the least of three corners a triangle
        darkest = *p;
      }
    }
  }
  return darkest;
}

// The transform of the device's zero: black for RGB and grey, whose curves rise.
Lab lab_at_zero(const Transform &transform) {
  const Colour out = run_transform(transform, Colour{});
  return {out[0], out[1], out[2]};
}

bool device_class(std::uint32_t c) {
  return c == sig4("scnr") || c == sig4("mntr") || c == sig4("prtr");
}

// A matrix/TRC transform's curves run 0..1 onto 0..1: the exact matrix solid is its solid.
bool curves_span_unit(const Transform &transform) {
  for (const Step &step : transform.steps) {
    if (step.kind == StepKind::Curves) {
      return std::all_of(step.curves.begin(), step.curves.end(), [](const Curve &curve) {
        return std::abs(eval_curve(curve, 0)) <= 1e-6 && std::abs(eval_curve(curve, 1) - 1) <= 1e-6;
      });
    }
  }
  return true;
}

GamutRecord with_figures(GamutRecord gamut, const ColumnFigures &figures) {
  gamut.srgb = figures.shares[0];
  gamut.adobe_rgb = figures.shares[1];
  gamut.display_p3 = figures.shares[2];
  gamut.rec2020 = figures.shares[3];
  return gamut;
}

TransformBuild forward_transform(const ProfileRecord &record, const Extent &profile) {
  TransformRequest request;
  request.intent = Intent::Relative;
  request.pcs = PcsForm::Lab;
  return build_transform(record, profile, request);
}

// The surface of the device's solid through `transform` (3 to 8 channels) into `surfaces`,
// as solids `first` .. the one returned; nothing for another count of channels. With
// `boundary`, a 4- to 8-channel solid's boundary from the same samples.
std::optional<std::uint16_t> device_surfaces(const Transform &transform,
                                             const SolidResolution &resolution, std::uint16_t first,
                                             std::vector<Triangle> &surfaces,
                                             std::optional<GamutBoundary> *boundary = nullptr) {
  if (transform.inputs == 3) {
    const auto lab = [&](const std::array<double, 3> &device) {
      Colour in{};
      std::copy(device.begin(), device.end(), in.begin());
      const Colour out = run_transform(transform, in);
      return Lab{out[0], out[1], out[2]};
    };
    cube_surface(lab, resolution.rgb_steps, first, surfaces, resolution.graded);
    return first;
  }
  if (transform.inputs >= 5 && transform.inputs <= most_device_channels) {
    // As for CMYK below: the n-cube's image is the union of its 3-faces' images, each the
    // solid its own cube's surface bounds, made of the n-cube's squares.
    const std::uint32_t steps =
        n_cube_steps(transform.inputs, resolution.lookup_budget, resolution.cmyk_steps);
    const auto lab = [&](const Colour &device) {
      const Colour out = run_transform(transform, device);
      return Lab{out[0], out[1], out[2]};
    };
    std::optional<BoundaryBins> bins;
    if (boundary) {
      bins.emplace();
    }
    const std::uint16_t last =
        n_cube_surface(lab, transform.inputs, steps, first, surfaces, bins ? &*bins : nullptr,
                       boundary_stride(steps, resolution.boundary_steps));
    if (boundary) {
      *boundary = boundary_of(*bins, true);
    }
    return last;
  }
  if (transform.inputs != 4) {
    return std::nullopt;
  }
  // Every ink combination: the 4-cube's image. A colour it reaches is reached along a
  // curve of device values, which ends on the 4-cube's boundary; so the image is the union
  // of the images of its eight 3-faces (an ink at 0 or at 100 %), each a solid bounded by
  // the image of its own cube's surface: the 4-cube's faces, each made once for the two
  // 3-faces it bounds. For the boundary, each device point looked up is kept.
  const std::size_t side = resolution.cmyk_steps + 1;
  std::vector<Lab> seen(boundary ? side * side * side * side : 0);
  std::vector<bool> done(seen.size());
  const auto lab = [&](const std::array<double, 4> &device) {
    Colour in{};
    std::copy(device.begin(), device.end(), in.begin());
    const Colour out = run_transform(transform, in);
    const Lab value{out[0], out[1], out[2]};
    if (boundary) {
      std::size_t at = 0;
      for (const double v : device) {
        at = at * side + static_cast<std::size_t>(std::lround(v * resolution.cmyk_steps));
      }
      seen[at] = value;
      done[at] = true;
    }
    return value;
  };
  four_cube_surface(lab, resolution.cmyk_steps, first, surfaces);
  if (boundary) {
    // The 4-cube's squares are its 3-faces' faces: every point of them was looked up.
    const auto looked_up = [&](const std::array<std::uint32_t, 4> &i) {
      const std::size_t at = ((i[0] * side + i[1]) * side + i[2]) * side + i[3];
      return done[at] ? seen[at] : Lab{std::nan(""), 0, 0};
    };
    *boundary =
        hypercube_boundary(looked_up, resolution.cmyk_steps,
                           boundary_stride(resolution.cmyk_steps, resolution.boundary_steps));
  }
  return static_cast<std::uint16_t>(first + 7);
}

} // namespace

GamutRecord solid_gamut(const ProfileRecord &record, const TransformBuild &forward,
                        const SolidResolution &resolution) {
  GamutRecord gamut;
  if (!record.header || !device_class(record.header->device_class)) {
    return gamut;
  }
  if (!forward.error.empty() || forward.device_in_coded || !forward.output_is_pcs) {
    return gamut;
  }
  const Transform &transform = forward.transform;
  gamut.source = forward.tag;
  if (transform.inputs == 1) {
    gamut.computed = true;
    gamut.line = true;
    gamut.darkest = lab_at_zero(transform);
    return gamut;
  }
  // The triangles of the profile's surfaces and of the references', in one allocation.
  const auto squares = [](std::uint32_t steps) { return std::size_t{steps} * steps; };
  std::vector<Triangle> surfaces;
  std::size_t own = 0;
  if (transform.inputs == 3) {
    own = std::size_t{12} * squares(resolution.rgb_steps);
  } else if (transform.inputs == 4) {
    own = std::size_t{48} * squares(resolution.cmyk_steps);
  } else if (transform.inputs >= 5 && transform.inputs <= most_device_channels) {
    own = 2 * n_cube_squares(transform.inputs) *
          squares(n_cube_steps(transform.inputs, resolution.lookup_budget, resolution.cmyk_steps));
  }
  surfaces.reserve(own + std::size_t{48} * squares(resolution.reference_steps));
  const std::optional<std::uint16_t> last = device_surfaces(
      transform, resolution, 0, surfaces, resolution.boundary ? &gamut.boundary : nullptr);
  if (!last) {
    return gamut;
  }
  const std::uint16_t last_profile = *last;
  if (resolution.boundary && transform.inputs == 3) {
    // Through the transform again at the boundary's own steps: fewer than the solid's.
    gamut.boundary = transform_boundary(transform, resolution.boundary_steps);
  }
  gamut.imaginary = reaches_imaginary(surfaces, last_profile);
  gamut.darkest = darkest_of(surfaces, last_profile);
  const double rgb_volume = transform.inputs == 3 ? enclosed_volume(surfaces, 0) : 0;
  const std::optional<ColumnFigures> figures =
      column_figures(surfaces, last_profile, resolution.column_step, resolution.reference_steps);
  if (!figures) {
    return gamut;
  }
  gamut = with_figures(gamut, *figures);
  gamut.volume = transform.inputs == 3 ? rgb_volume : figures->volume;
  gamut.computed = std::isfinite(gamut.volume);
  return gamut;
}

GamutRecord solid_gamut(const ProfileRecord &record, const Extent &profile,
                        const SolidResolution &resolution) {
  return solid_gamut(record, forward_transform(record, profile), resolution);
}

void fill_gamut(ProfileRecord &record, const TransformBuild &forward, bool boundary) {
  if (!record.header || !device_class(record.header->device_class)) {
    return;
  }
  if (record.gamut.computed) {
    if (forward.error.empty() && forward.tag == sig4("rXYZ") &&
        curves_span_unit(forward.transform)) {
      GamutRecord &gamut = record.gamut;
      gamut.source = forward.tag;
      gamut.darkest = lab_at_zero(forward.transform);
      const Primaries &p = record.primaries.stored;
      gamut.imaginary = false;
      for (const std::optional<Xyz> *primary : {&p.red, &p.green, &p.blue}) {
        const std::optional<Chromaticity> xy = *primary ? chromaticity_of(**primary) : std::nullopt;
        gamut.imaginary = gamut.imaginary || (xy && !within_spectral_locus(*xy));
      }
      if (boundary) {
        gamut.boundary = transform_boundary(forward.transform);
      }
      return;
    }
  }
  SolidResolution resolution;
  resolution.boundary = boundary;
  record.gamut = solid_gamut(record, forward, resolution);
}

std::optional<SharedVolume> shared_volume(const ProfileRecord &a, const Extent &a_profile,
                                          const ProfileRecord &b, const Extent &b_profile,
                                          const SolidResolution &resolution) {
  // B's solids after all that A's may be.
  constexpr std::uint16_t b_first = most_solids;
  std::vector<Triangle> surfaces;
  std::array<std::uint16_t, 2> last{};
  const std::array<std::pair<const ProfileRecord *, const Extent *>, 2> profiles = {
      {{&a, &a_profile}, {&b, &b_profile}}};
  for (std::size_t k = 0; k < 2; ++k) {
    const ProfileRecord &record = *profiles[k].first;
    if (!record.header || !device_class(record.header->device_class)) {
      return std::nullopt;
    }
    const TransformBuild built = forward_transform(record, *profiles[k].second);
    if (!built.error.empty() || built.device_in_coded || !built.output_is_pcs) {
      return std::nullopt;
    }
    const std::uint16_t first = k == 0 ? 0 : b_first;
    const std::optional<std::uint16_t> end =
        device_surfaces(built.transform, resolution, first, surfaces);
    if (!end) {
      return std::nullopt;
    }
    last[k] = *end;
  }
  std::optional<Columns> c = columns_of(surfaces, resolution.column_step);
  if (!c) {
    return std::nullopt;
  }
  double a_length = 0;
  double b_length = 0;
  double common = 0;
  std::vector<Span> in_a;
  std::vector<Span> in_b;
  for (std::size_t k = 0; k + 1 < c->first.size(); ++k) {
    Crossing *begin = c->crossings.data() + c->first[k];
    Crossing *end = c->crossings.data() + c->first[k + 1];
    std::sort(begin, end, [](const Crossing &x, const Crossing &y) {
      return x.solid != y.solid ? x.solid < y.solid : x.l < y.l;
    });
    inside_spans(begin, end, 0, last[0], in_a);
    inside_spans(begin, end, b_first, last[1], in_b);
    a_length += length_of(in_a);
    b_length += length_of(in_b);
    common += common_length(in_a, in_b);
  }
  const double area = c->step * c->step;
  SharedVolume shared{a_length * area, b_length * area, common * area};
  if (!std::isfinite(shared.a) || !std::isfinite(shared.b) || !(shared.a > 0) || !(shared.b > 0)) {
    return std::nullopt;
  }
  return shared;
}
