// CIELAB volumes of RGB matrix spaces, and their coverage of the reference spaces, by the
// solid's surface in Lab.
#include "colour/colour_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

Matrix3 columns(const RgbPrimaries &space) {
  return {space.red.X,  space.green.X, space.blue.X,  space.red.Y, space.green.Y,
          space.blue.Y, space.red.Z,   space.green.Z, space.blue.Z};
}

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

double component(const Vec3 &p, std::size_t i) {
  return i == 0 ? p.a : i == 1 ? p.b : p.c;
}

// CIELAB's f: the cube root above the knee (6/29)^3, and below it the line that meets it
// smoothly (so that negative tristimulus values of a wide matrix space still map one to one).
constexpr double lab_delta = 6.0 / 29;
constexpr double lab_knee = lab_delta * lab_delta * lab_delta;
constexpr double line_slope = 1 / (3 * lab_delta * lab_delta);

// t^(-2/3) for t > 0, for the volumes' thousands of points: the library's cube root is slower,
// and need not give the same last bits everywhere. The bits' third taken from 4/3 of the
// exponent's bias (less a little, which evens out the worst errors) is t^(-1/3) within 3.5 %.
// Two steps of the third-order iteration y (1 + r / 3 + 2 r^2 / 9), r = 1 - t y^3, each
// cubing the error, leave 1e-10. No division. (memcpy for the bits: the page's compiler has
// no std::bit_cast.)
double inverse_two_thirds(double t) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &t, sizeof bits);
  bits = 0x553EF0F000000000ull - bits / 3;
  double y = 0;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 2; ++step) {
    const double r = 1 - t * y * y * y;
    y += y * r * (1.0 / 3 + r * (2.0 / 9));
  }
  return y * y;
}

// A convex polygon, in RGB or XYZ, counter-clockwise seen from outside the solid it bounds. A
// face of the cube clipped by six planes has at most ten vertices, and split at the three
// knees at most thirteen.
constexpr std::size_t most_vertices = 16;

struct Polygon {
  std::array<Vec3, most_vertices> points{};
  std::size_t count = 0;
};

// The unit cube's six faces: R = 0, R = 1, G = 0, G = 1, B = 0, B = 1.
std::array<Polygon, 6> cube_faces() {
  constexpr std::array<std::array<double, 2>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  std::array<Polygon, 6> faces{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (std::size_t side = 0; side < 2; ++side) {
      Polygon &face = faces[2 * axis + side];
      for (const std::array<double, 2> &corner : corners) {
        std::array<double, 3> p{};
        p[axis] = static_cast<double>(side);
        p[(axis + 1) % 3] = corner[0];
        p[(axis + 2) % 3] = corner[1];
        face.points[face.count++] = {p[0], p[1], p[2]};
      }
      // (1, 0) then (0, 1) in the next two axes turns about +axis: outward for side 1 only.
      if (side == 0) {
        std::swap(face.points[1], face.points[3]);
      }
    }
  }
  return faces;
}

// Twice the area of a polygon, in its own space.
double double_area(const Polygon &polygon) {
  Vec3 normal;
  for (std::size_t i = 1; i + 1 < polygon.count; ++i) {
    normal = normal + cross(polygon.points[i] - polygon.points[0],
                            polygon.points[i + 1] - polygon.points[0]);
  }
  return length(normal);
}

// Keeps normal . p + offset >= 0; the normal is of unit length, so values are distances in RGB.
struct Plane {
  Vec3 normal;
  double offset = 0;
};

// Points closer than this (in RGB, whose cube's side is 1) count as on a plane: a plane that
// only grazes a cube leaves it whole.
constexpr double on_plane = 1e-9;

double side_of(const Plane &plane, const Vec3 &p) {
  return dot(plane.normal, p) + plane.offset;
}

// A convex polygon's parts on the kept side of a plane and beyond it (Sutherland-Hodgman);
// points on the plane belong to both.
void split_by_plane(const Polygon &polygon, const Plane &plane, Polygon &kept, Polygon &beyond) {
  kept.count = 0;
  beyond.count = 0;
  const auto add = [](Polygon &to, const Vec3 &p) {
    if (to.count < most_vertices) {
      to.points[to.count++] = p;
    }
  };
  for (std::size_t i = 0; i < polygon.count; ++i) {
    const Vec3 &a = polygon.points[i];
    const Vec3 &b = polygon.points[(i + 1) % polygon.count];
    const double sa = side_of(plane, a);
    const double sb = side_of(plane, b);
    if (sa >= -on_plane) {
      add(kept, a);
    }
    if (sa <= on_plane) {
      add(beyond, a);
    }
    if ((sa > on_plane && sb < -on_plane) || (sa < -on_plane && sb > on_plane)) {
      const Vec3 crossing = a + (sa / (sa - sb)) * (b - a);
      add(kept, crossing);
      add(beyond, crossing);
    }
  }
}

// Lab is (116 fy - 16, 500 (fx - fy), 200 (fy - fz)), f of X, Y and Z relative to the white:
// a linear map of (fx, fy, fz) whose determinant is 116 * 500 * 200. So a volume in Lab is that
// times the volume of the body's image under f, which is what follows works out.
constexpr double lab_per_f_volume = 116.0 * 500 * 200;

// The image's volume is a third of the flux of F = f(X) out through its surface (the
// divergence theorem). A triangle a + u (b - a) + v (c - a) of a plane n . X = level, where
// n = (b - a) x (c - a), has F_u x F_v = (f'y f'z n_x, f'x f'z n_y, f'x f'y n_z); so the flux's
// integrand is f'x f'y f'z times the sum of n_i f_i / f'_i. Where f is the cube root,
// f / f' = 3 X; on the line, X + 2 knee. With R the components at or above the knee,
//   integrand = (3 level + 2 sum of n_i (knee - X_i) over the others) times
//               3^-|R| line_slope^(3 - |R|) (the product of X_i over R)^(-2/3):
// one cube root a point. A piece of a plane through black (level 0) with all three components
// above the knee adds nothing: the cube root takes such a plane to a cone from the origin.
// Each face is split where a component crosses the knee, so that on each piece f is one
// formula per component and the integrand is smooth.
struct Piece {
  double slopes = 0;          // the constant factor of f'x f'y f'z
  std::array<bool, 3> root{}; // component i is at or above the knee
  bool any_root = false;
  double base = 0; // the sum is base + tilt . X: base = 3 level + 2 knee (n_i below the knee)
  Vec3 tilt;       // -2 n_i below the knee, 0 above
};

// The piece of the plane n . X = level (n twice the area of the triangle it is taken from)
// where the components of `roots` (bit i for component i) are at or above the knee.
Piece piece_of(const Vec3 &normal, double level, unsigned roots) {
  Piece piece;
  piece.slopes = 1;
  piece.base = 3 * level;
  std::array<double, 3> tilt{};
  for (std::size_t i = 0; i < 3; ++i) {
    piece.root[i] = (roots >> i & 1u) != 0;
    piece.any_root = piece.any_root || piece.root[i];
    piece.slopes *= piece.root[i] ? 1.0 / 3 : line_slope;
    if (!piece.root[i]) {
      piece.base += 2 * lab_knee * component(normal, i);
      tilt[i] = -2 * component(normal, i);
    }
  }
  piece.tilt = {tilt[0], tilt[1], tilt[2]};
  return piece;
}

double flux_integrand(const Vec3 &x, const Piece &piece) {
  const double product =
      (piece.root[0] ? x.a : 1.0) * (piece.root[1] ? x.b : 1.0) * (piece.root[2] ? x.c : 1.0);
  const double sum = piece.base + dot(piece.tilt, x);
  return piece.slopes * (piece.any_root ? inverse_two_thirds(product) : 1.0) * sum;
}

// Radon's seven-point rule, exact to degree 5 on a triangle: the centroid and two orbits of
// three, in barycentric coordinates; the weights add up to 1, so it gives the mean.
constexpr double root15 = 3.872983346207417;
static_assert(root15 * root15 > 15 - 1e-14 && root15 * root15 < 15 + 1e-14);
constexpr double radon_near1 = (6 - root15) / 21, radon_far1 = (9 + 2 * root15) / 21;
constexpr double radon_near2 = (6 + root15) / 21, radon_far2 = (9 - 2 * root15) / 21;
constexpr double radon_weight1 = (155 - root15) / 1200, radon_weight2 = (155 + root15) / 1200;
constexpr double radon_centre = 9.0 / 40;

struct RulePoint {
  double a, b, c, weight;
};
constexpr RulePoint radon_points[] = {
    {1.0 / 3, 1.0 / 3, 1.0 / 3, radon_centre},
    {radon_near1, radon_near1, radon_far1, radon_weight1},
    {radon_near1, radon_far1, radon_near1, radon_weight1},
    {radon_far1, radon_near1, radon_near1, radon_weight1},
    {radon_near2, radon_near2, radon_far2, radon_weight2},
    {radon_near2, radon_far2, radon_near2, radon_weight2},
    {radon_far2, radon_near2, radon_near2, radon_weight2},
};

double radon_mean(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Piece &piece) {
  return std::accumulate(
      std::begin(radon_points), std::end(radon_points), 0.0,
      [&](double mean, const RulePoint &point) {
        return mean + point.weight * flux_integrand(point.a * a + point.b * b + point.c * c, piece);
      });
}

// Triangles are halved until no component above the knee changes along an edge by more than
// this factor: t^(-2/3) is then close enough to a polynomial for the rule. A triangle whose
// flux is bounded by a small share of the cube's may stop at the loose factor. (The volumes
// come within 0.001 % of their limit, from 800 to 1 600 points for display spaces.)
constexpr double most_spread = 2.5;
constexpr double loose_spread = 8;
constexpr double loose_share = 3e-3;

// The largest ratio of a component above the knee between two points (1 for none).
double spread(const Vec3 &p, const Vec3 &q, const Piece &piece) {
  double most = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    if (piece.root[i]) {
      const double x = component(p, i);
      const double y = component(q, i);
      most = std::max(most, std::max(x, y) / std::min(x, y));
    }
  }
  return most;
}

// A bound of the flux's integrand over a triangle: the sum is affine, so largest at a corner,
// and each component's power -2/3 is largest where the component is least, at a corner.
double integrand_bound(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Piece &piece) {
  const double least = (piece.root[0] ? std::min({a.a, b.a, c.a}) : 1.0) *
                       (piece.root[1] ? std::min({a.b, b.b, c.b}) : 1.0) *
                       (piece.root[2] ? std::min({a.c, b.c, c.c}) : 1.0);
  const auto sum = [&](const Vec3 &x) { return std::abs(piece.base + dot(piece.tilt, x)); };
  return piece.slopes * (piece.any_root ? inverse_two_thirds(least) : 1.0) *
         std::max({sum(a), sum(b), sum(c)});
}

// Bounds the work on any one cube or coverage, whatever the primaries: the triangles the rule
// may still be used on, and how often a triangle may be halved (a display space's cube takes
// one to two hundred). Also the flux below which a triangle may stop at the loose spread.
struct Budget {
  std::size_t triangles = 0;
  double loose_flux = 0;
};
constexpr std::size_t most_triangles = 1u << 15;
constexpr int deepest = 48;

// An order of points that rounding does not upset where it matters: points on one knee plane
// share that component but for the last bits, so it compares a mix of all three, with weights
// that no face or knee plane lines up with (the plastic number's powers).
double rank(const Vec3 &p) {
  return p.a + 0.7548776662466927 * p.b + 0.5698402909980532 * p.c;
}

// The flux through triangle abc of `piece`, which is `share` of the triangle whose cross
// product gave the piece's plane. The edge halved is the one with the largest spread; of
// edges alike but for rounding (two ends on the same knee plane, say), the one with the first
// midpoint by rank, so that the same triangle, however its vertices are listed, is halved the
// same way.
double flux(const Vec3 &a, const Vec3 &b, const Vec3 &c, double share, const Piece &piece,
            Budget &budget, int depth) {
  const std::array<double, 3> spreads{spread(a, b, piece), spread(b, c, piece),
                                      spread(c, a, piece)};
  const double most = std::max({spreads[0], spreads[1], spreads[2]});
  const bool fine =
      !(most > most_spread) ||
      (!(most > loose_spread) && share * integrand_bound(a, b, c, piece) <= budget.loose_flux);
  if (fine || depth >= deepest || budget.triangles < 2) {
    budget.triangles -= budget.triangles > 0 ? 1 : 0;
    // Below the knee in all three, f is linear and the integrand a constant.
    return share * (piece.any_root ? radon_mean(a, b, c, piece) : flux_integrand(a, piece));
  }
  const std::array<Vec3, 3> middles{0.5 * (a + b), 0.5 * (b + c), 0.5 * (c + a)};
  std::size_t halved = 0;
  bool chosen = false;
  for (std::size_t e = 0; e < 3; ++e) {
    if (spreads[e] >= most * (1 - 1e-9) && (!chosen || rank(middles[e]) < rank(middles[halved]))) {
      halved = e;
      chosen = true;
    }
  }
  const double half = share / 2;
  const Vec3 &m = middles[halved];
  if (halved == 0) {
    return flux(a, m, c, half, piece, budget, depth + 1) +
           flux(m, b, c, half, piece, budget, depth + 1);
  }
  if (halved == 1) {
    return flux(a, b, m, half, piece, budget, depth + 1) +
           flux(a, m, c, half, piece, budget, depth + 1);
  }
  return flux(a, b, m, half, piece, budget, depth + 1) +
         flux(m, b, c, half, piece, budget, depth + 1);
}

// The part of a convex polygon on one side of the plane where component `axis` is at the
// knee (Sutherland-Hodgman); points on the plane belong to both sides.
Polygon clip_at_knee(const Polygon &polygon, std::size_t axis, bool above) {
  Polygon kept;
  const auto side = [&](const Vec3 &p) {
    return above ? component(p, axis) - lab_knee : lab_knee - component(p, axis);
  };
  for (std::size_t i = 0; i < polygon.count; ++i) {
    const Vec3 &p = polygon.points[i];
    const Vec3 &q = polygon.points[(i + 1) % polygon.count];
    const double sp = side(p);
    const double sq = side(q);
    if (sp >= 0 && kept.count < most_vertices) {
      kept.points[kept.count++] = p;
    }
    if (((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) && kept.count < most_vertices) {
      kept.points[kept.count++] = p + (sp / (sp - sq)) * (q - p);
    }
  }
  return kept;
}

// A polygon of a space's RGB in XYZ relative to the white.
Polygon face_in_xyz(const Polygon &face, const Matrix3 &to_relative) {
  Polygon in_xyz;
  for (std::size_t i = 0; i < face.count; ++i) {
    const Vec3 &p = face.points[i];
    const Xyz x = apply_matrix(to_relative, {p.a, p.b, p.c});
    in_xyz.points[in_xyz.count++] = {x.X, x.Y, x.Z};
  }
  return in_xyz;
}

// The level of the plane through triangle abc whose normal is `normal`; 0 for a plane through
// black but for rounding.
double level_of(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &normal) {
  const double level = dot(normal, a);
  const double reach = std::max({length(a), length(b), length(c)});
  return std::abs(level) <= 1e-12 * length(normal) * reach ? 0 : level;
}

// Calls visit(a, b, c, piece) for each triangle of a convex polygon in XYZ whose components
// from `axis` on are still to be split at the knee, `roots` those above it so far. Each piece
// is fanned out from its first vertex by rank, so that the same piece, however its vertices
// are listed, gives the same triangles (the order of the primaries then does not matter).
// Cube-root pieces of planes through black are left out: they add nothing.
template <typename Visit>
void split_at_knees(const Polygon &polygon, std::size_t axis, unsigned roots, Visit &visit) {
  if (polygon.count < 3) {
    return;
  }
  if (axis < 3) {
    double least = component(polygon.points[0], axis);
    double most = least;
    for (std::size_t i = 1; i < polygon.count; ++i) {
      least = std::min(least, component(polygon.points[i], axis));
      most = std::max(most, component(polygon.points[i], axis));
    }
    const unsigned below = roots & ~(1u << axis);
    if (most <= lab_knee) {
      split_at_knees(polygon, axis + 1, below, visit);
    } else if (least < lab_knee) {
      split_at_knees(clip_at_knee(polygon, axis, false), axis + 1, below, visit);
      split_at_knees(clip_at_knee(polygon, axis, true), axis + 1, roots, visit);
    } else {
      split_at_knees(polygon, axis + 1, roots, visit);
    }
    return;
  }
  std::size_t first = 0;
  for (std::size_t i = 1; i < polygon.count; ++i) {
    if (rank(polygon.points[i]) < rank(polygon.points[first])) {
      first = i;
    }
  }
  const Vec3 &a = polygon.points[first];
  for (std::size_t t = 1; t + 1 < polygon.count; ++t) {
    const Vec3 &b = polygon.points[(first + t) % polygon.count];
    const Vec3 &c = polygon.points[(first + t + 1) % polygon.count];
    const Vec3 normal = cross(b - a, c - a);
    const double level = level_of(a, b, c, normal);
    if (level != 0 || roots != 7) {
      visit(a, b, c, piece_of(normal, level, roots));
    }
  }
}

// The flux through a polygon of a space's RGB, mapped through `to_relative` to XYZ relative to
// the white and split where each component crosses the knee.
double polygon_flux(const Polygon &polygon, const Matrix3 &to_relative, Budget &budget) {
  double sum = 0;
  const auto add = [&](const Vec3 &a, const Vec3 &b, const Vec3 &c, const Piece &piece) {
    sum += flux(a, b, c, 1, piece, budget, 0);
  };
  split_at_knees(face_in_xyz(polygon, to_relative), 0, 7, add);
  return sum;
}

// A first estimate of the flux through a space's cube, for a scale: each face's two triangles,
// unsplit, by the integrand at their centres.
double flux_estimate(const Matrix3 &to_relative) {
  double estimate = 0;
  for (const Polygon &rgb_face : cube_faces()) {
    const Polygon face = face_in_xyz(rgb_face, to_relative);
    for (std::size_t t = 1; t + 1 < face.count; ++t) {
      const Vec3 &a = face.points[0];
      const Vec3 &b = face.points[t];
      const Vec3 &c = face.points[t + 1];
      const Vec3 centre = (1.0 / 3) * (a + b + c);
      const unsigned roots = (centre.a >= lab_knee ? 1u : 0u) | (centre.b >= lab_knee ? 2u : 0u) |
                             (centre.c >= lab_knee ? 4u : 0u);
      const Vec3 normal = cross(b - a, c - a);
      estimate += flux_integrand(centre, piece_of(normal, level_of(a, b, c, normal), roots));
    }
  }
  return estimate;
}

// The work allowed on a space's cube, or on the pieces of one: triangles may stop at the loose
// spread where their flux is a small share of the cube's first estimate.
Budget budget_for(const Matrix3 &to_relative) {
  return {most_triangles, loose_share * std::abs(flux_estimate(to_relative))};
}

// The flux sums are the rule's means times the parameter triangle's area, 1/2, and the volume
// is a third of the flux.
constexpr double lab_per_flux = lab_per_f_volume / 6;

// A matrix space's RGB to XYZ relative to the white: each row divided by its component.
Matrix3 relative_to(const Matrix3 &to_xyz, const Xyz &white) {
  Matrix3 to_relative = to_xyz;
  for (std::size_t c = 0; c < 3; ++c) {
    to_relative[c] /= white.X;
    to_relative[3 + c] /= white.Y;
    to_relative[6 + c] /= white.Z;
  }
  return to_relative;
}

double determinant(const Matrix3 &m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The flux out through each face of a space's cube, and their sum, turned outward (a matrix
// of negative determinant turns the cube's faces inward).
struct CubeFlux {
  std::array<double, 6> faces{};
  double total = 0;
};

CubeFlux cube_flux(const Matrix3 &to_relative) {
  Budget budget = budget_for(to_relative);
  const double outward = determinant(to_relative) < 0 ? -1 : 1;
  CubeFlux through;
  const std::array<Polygon, 6> faces = cube_faces();
  for (std::size_t f = 0; f < faces.size(); ++f) {
    through.faces[f] = outward * polygon_flux(faces[f], to_relative, budget);
    through.total += through.faces[f];
  }
  return through;
}

// The references' cube fluxes relative to the connection space's D50 (their RGB to relative
// XYZ, and cube_flux's figures for it, to the bit; stale_known_fluxes and its test check each
// row). Every coverage takes the reference's flux, and working the four out again for each
// profile was two fifths of a matrix profile's gamut.
struct KnownFlux {
  const char *name;
  Matrix3 to_relative;
  CubeFlux flux;
};
constexpr KnownFlux known_fluxes[] = {
    {"sRGB",
     {{0x1.cf15896fd26b3p-2, 0x1.98ff70aa69c9p-2, 0x1.2fd60bcb8797dp-3, 0x1.c7a61f6b7a6d1p-3,
       0x1.6f0e1cd6519b4p-1, 0x1.f085b4ecfc979p-5, 0x1.147ae8e5fb6e1p-6, 0x1.e1fb2fa80b06ep-4,
       0x1.bb1cc2c3cec3dp-1}},
     {{{-0x1.76277729243a1p-11, 0x1.7b80eb434dec2p-3, -0x1.6e32e49a400efp-9, 0x1.d7e7bfe9f39c8p-4,
        -0x1.33a2b5f2e486bp-8, 0x1.1be1ebf93b97p-3}},
      0x1.b945573c2d045p-2}},
    {"Adobe RGB",
     {{0x1.43c7368120139p-1, 0x1.b401ff6761984p-3, 0x1.3ce126941e194p-3, 0x1.3e94634b4cd1ap-2,
       0x1.405867fc38385p-1, 0x1.02eb32f10af6fp-4, 0x1.829e1852c7c38p-6, 0x1.2e4495ff25173p-4,
       0x1.ce227c7d851efp-1}},
     {{{-0x1.00cc0f68c99a6p-9, 0x1.c7d59f73413b4p-3, -0x1.6e1b8d60e80abp-9, 0x1.c3db2ad4a2eefp-3,
        -0x1.c9b63340496e2p-8, 0x1.8d0505b51817ap-3}},
      0x1.402b1ffbf4cbep-1}},
    {"Display P3",
     {{0x1.11886dd80f70ap-1, 0x1.361628700b2bdp-2, 0x1.4db1f7bfabe5ep-3, 0x1.edf4c6ea9f9a2p-3,
       0x1.626dba81d1dbfp-1, 0x1.10a89e1c31ebap-4, -0x1.4dd15ed3a96d2p-10, 0x1.9fe4f2b47686cp-5,
       0x1.e6a89984226c6p-1}},
     {{{-0x1.4a685cee680ebp-10, 0x1.1a9c757fa723cp-2, -0x1.9738e69e0f317p-9, 0x1.9f90c517fda2fp-3,
        -0x1.06e71950b6a18p-6, 0x1.6f708342e470ap-3}},
      0x1.469ae6f6f11e8p-1}},
    {"Rec. 2020",
     {{0x1.659fd6516dda1p-1, 0x1.5fe4a18095373p-3, 0x1.099c0539b3605p-3, 0x1.1dbd7a7f10fbbp-2,
       0x1.59c6a64cd920ap-1, 0x1.75a9c739e616p-5, -0x1.3336a22a432c8p-9, 0x1.29c0d9e35487bp-5,
       0x1.ee972903f4fabp-1}},
     {{{-0x1.abebc412ea83ap-9, 0x1.729c276982d87p-2, -0x1.1b457a5c6292ep-8, 0x1.687633eebfe83p-2,
        -0x1.aa935f0d0ea7ap-6, 0x1.1ee806cb10644p-2}},
      0x1.ebc61f60756d8p-1}},
};

// The cube's flux, from the table where it is one of the known ones.
CubeFlux reference_flux(const Matrix3 &to_relative) {
  const auto known = std::find_if(std::begin(known_fluxes), std::end(known_fluxes),
                                  [&](const KnownFlux &k) { return k.to_relative == to_relative; });
  return known != std::end(known_fluxes) ? known->flux : cube_flux(to_relative);
}

// The six planes of another space's cube in a space's RGB, where `into` takes this RGB to
// the other's: where the other's R, G or B is 0 or 1, each keeping the other's side. Nothing
// for a row that is no plane.
std::optional<std::array<Plane, 6>> cube_planes(const Matrix3 &into) {
  std::array<Plane, 6> planes{};
  for (std::size_t r = 0; r < 3; ++r) {
    const Vec3 row{into[r * 3], into[r * 3 + 1], into[r * 3 + 2]};
    const double norm = length(row);
    if (!finite(into) || !std::isfinite(norm) || !(norm > 0)) {
      return std::nullopt;
    }
    const Vec3 normal = (1 / norm) * row;
    planes[2 * r] = {normal, 0};
    planes[2 * r + 1] = {-1.0 * normal, 1 / norm};
  }
  return planes;
}

// Whether the planes leave the unit cube whole: no corner further outside any of them than a
// point on it.
bool leave_whole(const std::array<Plane, 6> &planes) {
  for (const Plane &plane : planes) {
    for (unsigned corner = 0; corner < 8; ++corner) {
      const Vec3 p{static_cast<double>(corner & 1u), static_cast<double>(corner >> 1 & 1u),
                   static_cast<double>(corner >> 2 & 1u)};
      if (side_of(plane, p) < -on_plane) {
        return false;
      }
    }
  }
  return true;
}

// A face clipped by the other cube's planes: the part inside the other cube, and the parts
// beyond it (beyond the first plane, then inside it and beyond the second, and so on).
struct ClippedFace {
  Polygon inside;
  std::array<Polygon, 6> beyond{};
};

ClippedFace clip_face(const Polygon &face, const std::array<Plane, 6> &planes) {
  ClippedFace clipped;
  clipped.inside = face;
  for (std::size_t k = 0; k < planes.size(); ++k) {
    const Polygon left = clipped.inside;
    split_by_plane(left, planes[k], clipped.inside, clipped.beyond[k]);
  }
  return clipped;
}

// What a coverage needs of the space: its matrices, and its cube's flux once it is known.
struct Space {
  Matrix3 to_xyz{};
  Matrix3 from_xyz{};
  Matrix3 to_relative{};
  std::optional<CubeFlux> flux;
};

const CubeFlux &flux_of(Space &space) {
  if (!space.flux) {
    space.flux = cube_flux(space.to_relative);
  }
  return *space.flux;
}

// The flux out through the part of a cube's face inside another cube (whose planes in this
// cube's RGB are `planes`), given the flux through the whole face: of the part inside and the
// parts beyond, the smaller is integrated (the flux beyond, if smaller, taken from the whole
// face's).
double flux_inside(const Polygon &face, double face_flux, const std::array<Plane, 6> &planes,
                   const Matrix3 &to_relative, Budget &budget) {
  const ClippedFace clipped = clip_face(face, planes);
  const double beyond_area =
      std::accumulate(clipped.beyond.begin(), clipped.beyond.end(), 0.0,
                      [](double sum, const Polygon &part) { return sum + double_area(part); });
  const double outward = determinant(to_relative) < 0 ? -1 : 1;
  if (double_area(clipped.inside) <= beyond_area) {
    return outward * polygon_flux(clipped.inside, to_relative, budget);
  }
  const double beyond = std::accumulate(clipped.beyond.begin(), clipped.beyond.end(), 0.0,
                                        [&](double sum, const Polygon &part) {
                                          return sum + polygon_flux(part, to_relative, budget);
                                        });
  return face_flux - outward * beyond;
}

// The share of the reference's volume (its RGB to XYZ, and to XYZ relative to the white) that
// lies inside the space. The common part's surface is the reference's faces inside the space
// and the space's faces inside the reference. Where one holds the other whole, the share is
// exact without clipping: 1, or the space's volume over the reference's.
std::optional<double> share_held(Space &space, const Matrix3 &reference_to_xyz,
                                 const Matrix3 &reference_to_relative) {
  const std::optional<Matrix3> from_reference = invert(reference_to_xyz);
  if (!from_reference) {
    return std::nullopt;
  }
  const std::optional<std::array<Plane, 6>> space_planes =
      cube_planes(multiply(space.from_xyz, reference_to_xyz));
  if (!space_planes) {
    return std::nullopt;
  }
  if (leave_whole(*space_planes)) {
    return 1.0;
  }
  const std::optional<std::array<Plane, 6>> reference_planes =
      cube_planes(multiply(*from_reference, space.to_xyz));
  if (!reference_planes) {
    return std::nullopt;
  }
  const CubeFlux reference = reference_flux(reference_to_relative);
  double held = 0;
  if (leave_whole(*reference_planes)) {
    held = flux_of(space).total;
  } else {
    // The pieces' triangles may stop at the loose spread by the reference's scale.
    Budget budget = budget_for(reference_to_relative);
    const std::array<Polygon, 6> faces = cube_faces();
    for (std::size_t f = 0; f < faces.size(); ++f) {
      held +=
          flux_inside(faces[f], reference.faces[f], *space_planes, reference_to_relative, budget);
    }
    const CubeFlux &own = flux_of(space);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      held += flux_inside(faces[f], own.faces[f], *reference_planes, space.to_relative, budget);
    }
  }
  if (!std::isfinite(reference.total) || !(reference.total > 0) || !std::isfinite(held)) {
    return std::nullopt;
  }
  return std::clamp(held / reference.total, 0.0, 1.0);
}

// The space of `primaries`, relative to `white`; nothing for a singular or not finite matrix
// or an unusable white.
std::optional<Space> space_of(const RgbPrimaries &primaries, const Xyz &white) {
  Space space;
  space.to_xyz = columns(primaries);
  const std::optional<Matrix3> from_xyz = invert(space.to_xyz);
  if (!usable_white(white) || !from_xyz) {
    return std::nullopt;
  }
  space.from_xyz = *from_xyz;
  space.to_relative = relative_to(space.to_xyz, white);
  return space;
}

// The space's volume in Lab; nothing where it is not finite.
std::optional<double> volume_of(Space &space) {
  const double volume = std::abs(flux_of(space).total) * lab_per_flux;
  if (!std::isfinite(volume)) {
    return std::nullopt;
  }
  return volume;
}

} // namespace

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
  std::optional<Space> found = space_of(space, white);
  return found ? volume_of(*found) : std::nullopt;
}

std::optional<double> gamut_coverage(const RgbPrimaries &space, const RgbPrimaries &reference,
                                     const Xyz &white) {
  std::optional<Space> found = space_of(space, white);
  if (!found) {
    return std::nullopt;
  }
  const Matrix3 reference_to_xyz = columns(reference);
  return share_held(*found, reference_to_xyz, relative_to(reference_to_xyz, white));
}

std::optional<GamutFigures> gamut_figures(const RgbPrimaries &space, const Xyz &white) {
  std::optional<Space> found = space_of(space, white);
  const std::optional<double> volume = found ? volume_of(*found) : std::nullopt;
  if (!volume) {
    return std::nullopt;
  }
  GamutFigures figures;
  figures.volume = *volume;
  const std::pair<Reference, double *> shares[] = {{Reference::Srgb, &figures.srgb},
                                                   {Reference::AdobeRgb, &figures.adobe_rgb},
                                                   {Reference::DisplayP3, &figures.display_p3},
                                                   {Reference::Rec2020, &figures.rec2020}};
  for (const auto &[which, share] : shares) {
    const std::optional<RgbPrimaries> reference = reference_primaries(which, white);
    if (!reference) {
      return std::nullopt;
    }
    const Matrix3 reference_to_xyz = columns(*reference);
    const std::optional<double> held =
        share_held(*found, reference_to_xyz, relative_to(reference_to_xyz, white));
    if (!held) {
      return std::nullopt;
    }
    *share = *held;
  }
  return figures;
}

std::vector<std::string> stale_known_fluxes() {
  constexpr std::array<Reference, 4> order = {Reference::Srgb, Reference::AdobeRgb,
                                              Reference::DisplayP3, Reference::Rec2020};
  std::vector<std::string> stale;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const KnownFlux &known = known_fluxes[k];
    const std::optional<RgbPrimaries> primaries = reference_primaries(order[k], d50_pcs);
    const Matrix3 to_relative = primaries ? relative_to(columns(*primaries), d50_pcs) : Matrix3{};
    const CubeFlux flux = cube_flux(to_relative);
    if (to_relative != known.to_relative || flux.faces != known.flux.faces ||
        flux.total != known.flux.total) {
      stale.emplace_back(known.name);
    }
  }
  return stale;
}
