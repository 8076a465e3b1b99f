// Colour science over the record's values: matrices, Bradford adaptation, the Planckian locus
// from the CIE table, and CIELAB volumes of RGB matrix spaces by their surfaces.
#include "colour/colour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct MatchingRow {
  double nm, xbar, ybar, zbar;
};

// The CIE 1931 2 degree colour-matching functions at 5 nm, written from the page's table
// (web/cie1931-2deg-5nm.csv) at build time, so that the page's locus and this one agree.
constexpr MatchingRow colour_matching[] = {
#include "colour_matching.inc"
};

constexpr bool matching_is_usable() {
  double previous = 0;
  for (const MatchingRow &row : colour_matching) {
    if (!(row.nm > previous) || row.xbar < 0 || row.ybar < 0 || row.zbar < 0) {
      return false;
    }
    previous = row.nm;
  }
  return true;
}
static_assert(std::size(colour_matching) >= 2 && matching_is_usable(),
              "the colour-matching table: positive wavelengths in order, no negative values");

bool finite(const Xyz &v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool finite(const Matrix3 &m) {
  return std::all_of(m.begin(), m.end(), [](double value) { return std::isfinite(value); });
}

// A white that Lab can be relative to: every component above zero.
bool usable_white(const Xyz &white) {
  return finite(white) && white.X > 0 && white.Y > 0 && white.Z > 0;
}

Matrix3 columns(const RgbPrimaries &space) {
  return {space.red.X,  space.green.X, space.blue.X,  space.red.Y, space.green.Y,
          space.blue.Y, space.red.Z,   space.green.Z, space.blue.Z};
}

// The Bradford cone-response matrix, as published (Lam 1985; ICC v4 Annex E).
constexpr Matrix3 bradford_cone{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                0.0367, 0.0389, -0.0685, 1.0296};

// --- The Planckian locus ---------------------------------------------------------------------

// The second radiation constant c2 = hc/k in nm K. 1.4388e-2 m K is the value of the ITS-90
// temperature scale, the one the CIE's illuminants and correlated colour temperatures use:
// D65's nominal 6500 K became 6504 K when c2 went from 1.4380e-2 to 1.4388e-2. (CODATA's
// 1.438777e-2 would move a 6500 K white by 0.1 K.)
constexpr double second_radiation = 1.4388e7;

struct Uv {
  double u = 0, v = 0;
};

// The CIE 1960 uv of a black body: Planck's law summed over the colour-matching functions.
// Its first constant and the wavelength step cancel in the chromaticity.
Uv planckian_uv(double kelvin) {
  double X = 0;
  double Y = 0;
  double Z = 0;
  for (const MatchingRow &row : colour_matching) {
    const double nm = row.nm;
    const double radiance =
        1 / (nm * nm * nm * nm * nm * std::expm1(second_radiation / (nm * kelvin)));
    X += radiance * row.xbar;
    Y += radiance * row.ybar;
    Z += radiance * row.zbar;
  }
  const double d = X + 15 * Y + 3 * Z;
  return {4 * X / d, 6 * Y / d};
}

double squared_distance(const Uv &a, const Uv &b) {
  return (a.u - b.u) * (a.u - b.u) + (a.v - b.v) * (a.v - b.v);
}

// The search runs in mireds (uniform along the locus far better than kelvin), 1000 K to
// 100 000 K.
constexpr double fewest_mireds = 10;
constexpr double most_mireds = 1000;
constexpr double mired_step = 10;
constexpr int mired_steps = 99; // (most - fewest) / step

// --- CIELAB volumes ----------------------------------------------------------------------

struct Vec3 {
  double a = 0, b = 0, c = 0;
};

Vec3 operator+(const Vec3 &p, const Vec3 &q) {
  return {p.a + q.a, p.b + q.b, p.c + q.c};
}
Vec3 operator-(const Vec3 &p, const Vec3 &q) {
  return {p.a - q.a, p.b - q.b, p.c - q.c};
}
Vec3 operator*(double s, const Vec3 &p) {
  return {s * p.a, s * p.b, s * p.c};
}
double dot(const Vec3 &p, const Vec3 &q) {
  return p.a * q.a + p.b * q.b + p.c * q.c;
}
Vec3 cross(const Vec3 &p, const Vec3 &q) {
  return {p.b * q.c - p.c * q.b, p.c * q.a - p.a * q.c, p.a * q.b - p.b * q.a};
}
double length(const Vec3 &p) {
  return std::sqrt(dot(p, p));
}

// The cube root of t > 0, for the volumes' hundred thousand points: the library's is several
// times slower. Dividing the bits by three (plus two thirds of the exponent's bias) is within
// a few per cent; two Halley steps, each tripling the correct digits, leave 1e-14.
// (memcpy for the bits: the page's compiler has no std::bit_cast.)
double cube_root(double t) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &t, sizeof bits);
  bits = bits / 3 + 0x2A9F7893782DA1CEull;
  double y = 0;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 2; ++step) {
    const double cube = y * y * y;
    y *= (cube + 2 * t) / (2 * cube + t);
  }
  return y;
}

// CIELAB's f: the cube root, and below (6/29)^3 the line that meets it smoothly (so that
// negative tristimulus values of a wide matrix space still map one to one).
double lab_f(double t) {
  constexpr double delta = 6.0 / 29;
  return t > delta * delta * delta ? cube_root(t) : t / (3 * delta * delta) + 4.0 / 29;
}

// Lab of an RGB point, from the matrix to XYZ relative to the white (each row divided by the
// white's component).
Vec3 lab_of(const Vec3 &rgb, const Matrix3 &to_relative) {
  const Xyz xyz = apply_matrix(to_relative, {rgb.a, rgb.b, rgb.c});
  const double fx = lab_f(xyz.X);
  const double fy = lab_f(xyz.Y);
  const double fz = lab_f(xyz.Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// A convex body in RGB: the unit cube, cut by planes. A face is a convex polygon; its vertices
// end up counter-clockwise seen from outside. A cube's face cut by six planes has at most ten
// vertices; a cut's face at most one per face it crosses.
constexpr std::size_t most_vertices = 16;
constexpr std::size_t most_faces = 12; // the cube's six and a face per cutting plane

struct Polygon {
  std::array<Vec3, most_vertices> points{};
  std::size_t count = 0;
};

struct Body {
  std::array<Polygon, most_faces> faces{};
  std::size_t count = 0;
};

Body unit_cube() {
  // Each square's corners in order around it; orient() turns the faces outward.
  constexpr std::array<std::array<double, 2>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  Body cube;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (const double side : {0.0, 1.0}) {
      Polygon &face = cube.faces[cube.count++];
      for (const std::array<double, 2> &corner : corners) {
        std::array<double, 3> p{};
        p[axis] = side;
        p[(axis + 1) % 3] = corner[0];
        p[(axis + 2) % 3] = corner[1];
        face.points[face.count++] = {p[0], p[1], p[2]};
      }
    }
  }
  return cube;
}

// Keeps normal . p + offset >= 0; the normal is of unit length, so values are distances in RGB.
struct Plane {
  Vec3 normal;
  double offset = 0;
};

// Points closer than this (in RGB, whose cube's side is 1) count as on a plane: a plane that
// only grazes the body leaves it as it is.
constexpr double on_plane = 1e-9;

double side_of(const Plane &plane, const Vec3 &p) {
  return dot(plane.normal, p) + plane.offset;
}

// The 2D convex hull (monotone chain) of points in a plane, counter-clockwise in (u, w).
struct Flat {
  double u = 0, w = 0;
  Vec3 point;
};

double turn(const Flat &o, const Flat &a, const Flat &b) {
  return (a.u - o.u) * (b.w - o.w) - (a.w - o.w) * (b.u - o.u);
}

template <std::size_t N> Polygon convex_hull(std::array<Flat, N> &points, std::size_t count) {
  std::sort(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Flat &p, const Flat &q) { return p.u < q.u || (p.u == q.u && p.w < q.w); });
  std::array<Flat, 2 * N + 1> hull{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < count; ++i) { // the lower chain
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) {
      --k;
    }
    hull[k++] = points[i];
  }
  for (std::size_t i = count - 1, lower = k + 1; i-- > 0;) { // the upper chain
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) {
      --k;
    }
    hull[k++] = points[i];
  }
  Polygon polygon;
  for (std::size_t i = 0; i + 1 < k && polygon.count < most_vertices; ++i) {
    polygon.points[polygon.count++] = hull[i].point;
  }
  return polygon;
}

// Cuts `body` by `plane`; false when nothing of it is left.
bool cut(Body &body, const Plane &plane) {
  bool outside = false;
  bool inside = false;
  for (std::size_t f = 0; f < body.count; ++f) {
    for (std::size_t i = 0; i < body.faces[f].count; ++i) {
      const double s = side_of(plane, body.faces[f].points[i]);
      outside = outside || s < -on_plane;
      inside = inside || s > on_plane;
    }
  }
  if (!inside) {
    body.count = 0;
    return false;
  }
  if (!outside) {
    return true;
  }
  // Each face clipped to the plane's inner side (Sutherland-Hodgman); the points on the plane
  // make the new face.
  constexpr std::size_t most_cut_points = most_faces * most_vertices;
  std::array<Vec3, most_cut_points> on{};
  std::size_t on_count = 0;
  Body kept;
  for (std::size_t f = 0; f < body.count; ++f) {
    const Polygon &face = body.faces[f];
    Polygon clipped;
    const auto emit = [&](const Vec3 &p, bool is_on) {
      if (clipped.count < most_vertices) {
        clipped.points[clipped.count++] = p;
      }
      if (is_on && on_count < most_cut_points) {
        on[on_count++] = p;
      }
    };
    for (std::size_t i = 0; i < face.count; ++i) {
      const Vec3 &a = face.points[i];
      const Vec3 &b = face.points[(i + 1) % face.count];
      const double sa = side_of(plane, a);
      const double sb = side_of(plane, b);
      if (sa >= -on_plane) {
        emit(a, sa <= on_plane);
      }
      if ((sa > on_plane && sb < -on_plane) || (sa < -on_plane && sb > on_plane)) {
        emit(a + (sa / (sa - sb)) * (b - a), true);
      }
    }
    if (clipped.count >= 3) {
      kept.faces[kept.count++] = clipped;
    }
  }
  // The new face: the hull of the points on the plane, in a basis of the plane.
  const Vec3 &n = plane.normal;
  const Vec3 helper = std::abs(n.a) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 u = cross(n, helper);
  const Vec3 e1 = (1 / length(u)) * u;
  const Vec3 e2 = cross(n, e1);
  std::array<Flat, most_cut_points> flat{};
  for (std::size_t i = 0; i < on_count; ++i) {
    flat[i] = {dot(on[i], e1), dot(on[i], e2), on[i]};
  }
  if (on_count >= 3 && kept.count < most_faces) {
    const Polygon face = convex_hull(flat, on_count);
    if (face.count >= 3) {
      kept.faces[kept.count++] = face;
    }
  }
  body = kept;
  return body.count > 0;
}

// Turns every face's vertices counter-clockwise seen from outside: from a point inside (the
// mean of the vertices of a convex body), each face's normal points away.
void orient(Body &body) {
  Vec3 centre;
  double vertices = 0;
  for (std::size_t f = 0; f < body.count; ++f) {
    for (std::size_t i = 0; i < body.faces[f].count; ++i) {
      centre = centre + body.faces[f].points[i];
      vertices += 1;
    }
  }
  if (vertices == 0) {
    return;
  }
  centre = (1 / vertices) * centre;
  for (std::size_t f = 0; f < body.count; ++f) {
    Polygon &face = body.faces[f];
    Vec3 normal;
    Vec3 middle;
    for (std::size_t i = 0; i < face.count; ++i) {
      normal = normal + cross(face.points[i], face.points[(i + 1) % face.count]);
      middle = middle + face.points[i];
    }
    middle = (1.0 / static_cast<double>(face.count)) * middle;
    if (dot(normal, middle - centre) < 0) {
      std::reverse(face.points.begin(),
                   face.points.begin() + static_cast<std::ptrdiff_t>(face.count));
    }
  }
}

// Six times the signed volumes of the tetrahedra from the origin to a strip of triangles
// between two rows of a triangle's grid: `cells` upright ones and the inverted ones between
// them, taking every `stride`-th point of each row.
double strip(const Vec3 *low, const Vec3 *high, std::size_t cells, std::size_t stride) {
  double sum = 0;
  for (std::size_t i = 0; i < cells; ++i) {
    const Vec3 &a = low[i * stride];
    const Vec3 &b = low[(i + 1) * stride];
    const Vec3 &c = high[i * stride];
    sum += dot(a, cross(b, c));
    if (i + 1 < cells) {
      sum += dot(b, cross(high[(i + 1) * stride], c));
    }
  }
  return sum;
}

// The surface's triangles are flat where Lab's is curved, so the volume's error falls with
// the square of their size: triangles of a twentieth of the cube's side give sRGB's 0.5 %
// short, of a fortieth 0.12 %. Both come from the same points (the coarse grid is every
// other point of the fine one), and (4 fine - coarse) / 3 cancels that error's leading term:
// within 0.02 % of the limit. Edges are at most the cube's diagonal.
constexpr double coarse_per_unit = 20;
constexpr std::size_t most_coarse = 36; // ceil(sqrt(3) * coarse_per_unit) and room
constexpr std::size_t most_fine = 2 * most_coarse;

// The volume in Lab of the body mapped through `to_xyz`, by the divergence theorem: the sum of
// the signed tetrahedra from one point to every small triangle of its surface.
double lab_volume(const Body &body, const Matrix3 &to_xyz, const Xyz &white) {
  Matrix3 to_relative = to_xyz;
  for (std::size_t c = 0; c < 3; ++c) {
    to_relative[c] /= white.X;
    to_relative[3 + c] /= white.Y;
    to_relative[6 + c] /= white.Z;
  }
  const Vec3 origin = lab_of({0.5, 0.5, 0.5}, to_relative);
  double fine = 0;
  double coarse = 0;
  // Rows 2J, 2J + 1 and 2J + 2 of the fine grid.
  std::array<Vec3, most_fine + 1> even{};
  std::array<Vec3, most_fine + 1> odd{};
  std::array<Vec3, most_fine + 1> next{};
  for (std::size_t f = 0; f < body.count; ++f) {
    const Polygon &face = body.faces[f];
    for (std::size_t t = 1; t + 1 < face.count; ++t) {
      const Vec3 &a = face.points[0];
      const Vec3 &b = face.points[t];
      const Vec3 &c = face.points[t + 1];
      const double longest = std::max({length(b - a), length(c - a), length(c - b)});
      const std::size_t steps = std::clamp<std::size_t>(
          static_cast<std::size_t>(std::ceil(longest * coarse_per_unit)), 1, most_coarse);
      const std::size_t fine_steps = 2 * steps;
      const double h = 1.0 / static_cast<double>(fine_steps);
      const Vec3 along = h * (b - a);
      const Vec3 across = h * (c - a);
      // Fine row j: a + i along + j across for i = 0 .. fine_steps - j, in Lab, less origin.
      const auto fill = [&](std::array<Vec3, most_fine + 1> &row, std::size_t j) {
        const Vec3 start = a + static_cast<double>(j) * across;
        for (std::size_t i = 0; i + j <= fine_steps; ++i) {
          row[i] = lab_of(start + static_cast<double>(i) * along, to_relative) - origin;
        }
      };
      fill(even, 0);
      for (std::size_t J = 0; J < steps; ++J) {
        fill(odd, 2 * J + 1);
        fill(next, 2 * J + 2);
        fine += strip(even.data(), odd.data(), fine_steps - 2 * J, 1) +
                strip(odd.data(), next.data(), fine_steps - 2 * J - 1, 1);
        coarse += strip(even.data(), next.data(), steps - J, 2);
        std::swap(even, next);
      }
    }
  }
  return std::abs(4 * fine - coarse) / 18;
}

} // namespace

std::optional<Chromaticity> chromaticity_of(const Xyz &value) {
  const double sum = value.X + value.Y + value.Z;
  if (!finite(value) || !std::isfinite(sum) || !(sum > 0)) {
    return std::nullopt;
  }
  const Chromaticity result{value.X / sum, value.Y / sum};
  if (!std::isfinite(result.x) || !std::isfinite(result.y)) {
    return std::nullopt;
  }
  return result;
}

Xyz apply_matrix(const Matrix3 &m, const Xyz &v) {
  return {m[0] * v.X + m[1] * v.Y + m[2] * v.Z, m[3] * v.X + m[4] * v.Y + m[5] * v.Z,
          m[6] * v.X + m[7] * v.Y + m[8] * v.Z};
}

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 product{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      product[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
  }
  return product;
}

std::optional<Matrix3> invert(const Matrix3 &m) {
  if (!finite(m)) {
    return std::nullopt;
  }
  const auto [a, b, c, d, e, f, g, h, i] = m;
  const double A = e * i - f * h;
  const double B = f * g - d * i;
  const double C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  if (!std::isfinite(det) || det == 0) {
    return std::nullopt;
  }
  const Matrix3 inverse{A / det, (c * h - b * i) / det, (b * f - c * e) / det,
                        B / det, (a * i - c * g) / det, (c * d - a * f) / det,
                        C / det, (b * g - a * h) / det, (a * e - b * d) / det};
  if (!finite(inverse)) {
    return std::nullopt;
  }
  return inverse;
}

std::optional<Matrix3> bradford(const Xyz &from, const Xyz &to) {
  if (!finite(from) || !finite(to)) {
    return std::nullopt;
  }
  const Xyz source = apply_matrix(bradford_cone, from);
  const Xyz target = apply_matrix(bradford_cone, to);
  if (!(source.X > 0 && source.Y > 0 && source.Z > 0 && target.X > 0 && target.Y > 0 &&
        target.Z > 0)) {
    return std::nullopt;
  }
  const std::optional<Matrix3> back = invert(bradford_cone);
  if (!back) {
    return std::nullopt;
  }
  const Matrix3 gains{target.X / source.X, 0, 0, 0, target.Y / source.Y, 0, 0, 0,
                      target.Z / source.Z};
  const Matrix3 adaptation = multiply(*back, multiply(gains, bradford_cone));
  if (!finite(adaptation)) {
    return std::nullopt;
  }
  return adaptation;
}

std::optional<Temperature> correlated_temperature(const Chromaticity &white) {
  const double d = -2 * white.x + 12 * white.y + 3;
  if (!std::isfinite(white.x) || !std::isfinite(white.y) || !std::isfinite(d) || !(d > 0)) {
    return std::nullopt;
  }
  const Uv target{4 * white.x / d, 6 * white.y / d};
  if (!std::isfinite(target.u) || !std::isfinite(target.v)) {
    return std::nullopt;
  }
  const auto distance = [&](double mireds) {
    return squared_distance(target, planckian_uv(1e6 / mireds));
  };
  // A walk along the locus, then a golden-section search about its nearest step.
  double best = fewest_mireds;
  double nearest = distance(best);
  for (int step = 1; step <= mired_steps; ++step) {
    const double mireds = fewest_mireds + step * mired_step;
    const double here = distance(mireds);
    if (here < nearest) {
      best = mireds;
      nearest = here;
    }
  }
  const double golden = (std::sqrt(5.0) - 1) / 2;
  double low = std::max(best - mired_step, fewest_mireds);
  double high = std::min(best + mired_step, most_mireds);
  double a = high - golden * (high - low);
  double b = low + golden * (high - low);
  double at_a = distance(a);
  double at_b = distance(b);
  for (int k = 0; k < 50; ++k) {
    if (at_a < at_b) {
      high = b;
      b = a;
      at_b = at_a;
      a = high - golden * (high - low);
      at_a = distance(a);
    } else {
      low = a;
      a = b;
      at_a = at_b;
      b = low + golden * (high - low);
      at_b = distance(b);
    }
  }
  const double mireds = (low + high) / 2;
  // Nearest at the search's end: no black body between 1000 K and 100 000 K is.
  if (mireds < fewest_mireds + 0.01 || mireds > most_mireds - 0.01) {
    return std::nullopt;
  }
  const Uv locus = planckian_uv(1e6 / mireds);
  const double duv = std::copysign(std::sqrt(squared_distance(target, locus)), target.v - locus.v);
  if (!std::isfinite(duv) || std::abs(duv) > 0.05) {
    return std::nullopt;
  }
  return Temperature{1e6 / mireds, duv};
}

std::optional<RgbPrimaries> reference_primaries(Reference which, const Xyz &white) {
  struct Space {
    Chromaticity red, green, blue;
  };
  Space space;
  switch (which) {
  case Reference::Srgb: space = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}; break;
  case Reference::AdobeRgb: space = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}; break;
  case Reference::DisplayP3: space = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}; break;
  case Reference::Rec2020: space = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}; break;
  }
  const auto xyz_of = [](const Chromaticity &c) {
    return Xyz{c.x / c.y, 1, (1 - c.x - c.y) / c.y};
  };
  // Each primary scaled so that the three add up to the white (Y 1).
  const Xyz r = xyz_of(space.red);
  const Xyz g = xyz_of(space.green);
  const Xyz b = xyz_of(space.blue);
  const Xyz d65 = xyz_of(d65_white);
  const std::optional<Matrix3> unscaled_inverse =
      invert({r.X, g.X, b.X, r.Y, g.Y, b.Y, r.Z, g.Z, b.Z});
  const std::optional<Matrix3> adaptation = bradford(d65, white);
  if (!unscaled_inverse || !adaptation) {
    return std::nullopt;
  }
  const Xyz scale = apply_matrix(*unscaled_inverse, d65);
  const auto scaled = [&](const Xyz &p, double s) {
    return apply_matrix(*adaptation, {p.X * s, p.Y * s, p.Z * s});
  };
  return RgbPrimaries{scaled(r, scale.X), scaled(g, scale.Y), scaled(b, scale.Z)};
}

std::optional<double> gamut_volume(const RgbPrimaries &space, const Xyz &white) {
  const Matrix3 to_xyz = columns(space);
  if (!usable_white(white) || !invert(to_xyz)) {
    return std::nullopt;
  }
  Body cube = unit_cube();
  orient(cube);
  const double volume = lab_volume(cube, to_xyz, white);
  if (!std::isfinite(volume)) {
    return std::nullopt;
  }
  return volume;
}

std::optional<double> gamut_coverage(const RgbPrimaries &space, const RgbPrimaries &reference,
                                     const Xyz &white) {
  const Matrix3 reference_to_xyz = columns(reference);
  const std::optional<Matrix3> from_xyz = invert(columns(space));
  if (!usable_white(white) || !from_xyz || !invert(reference_to_xyz)) {
    return std::nullopt;
  }
  // The reference's cube cut, in its own RGB, by the six planes where the space's RGB is 0 or
  // 1: what is left is the part of the reference that the space holds.
  const Matrix3 into_space = multiply(*from_xyz, reference_to_xyz);
  if (!finite(into_space)) {
    return std::nullopt;
  }
  Body common = unit_cube();
  bool left = true;
  for (std::size_t r = 0; r < 3 && left; ++r) {
    const Vec3 row{into_space[r * 3], into_space[r * 3 + 1], into_space[r * 3 + 2]};
    const double norm = length(row);
    if (!std::isfinite(norm) || !(norm > 0)) {
      return std::nullopt;
    }
    const Vec3 normal = (1 / norm) * row;
    left = cut(common, {normal, 0}) && cut(common, {-1.0 * normal, 1 / norm});
  }
  Body whole = unit_cube();
  orient(whole);
  const double total = lab_volume(whole, reference_to_xyz, white);
  if (!std::isfinite(total) || !(total > 0)) {
    return std::nullopt;
  }
  if (!left) {
    return 0.0;
  }
  orient(common);
  const double held = lab_volume(common, reference_to_xyz, white);
  if (!std::isfinite(held)) {
    return std::nullopt;
  }
  return std::clamp(held / total, 0.0, 1.0);
}
