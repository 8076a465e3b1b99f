// Colour science over the record's values: matrices, Bradford adaptation, the Planckian locus
// from the CIE table, and CIELAB volumes of RGB matrix spaces by their surfaces.
#include "colour/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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

// The CIE 1960 uv of black bodies: Planck's law summed over the colour-matching functions.
// Its first constant and the wavelength step cancel in the chromaticity. In mireds m = 1e6 / T
// the exponent is c2 m / (1e6 nm), linear in m.
constexpr double exponent_per_mired = second_radiation * 1e-6;

// A point of the locus and its first two derivatives in mireds, for Newton's method.
struct LocusPoint {
  Uv at, slope, bend;
};

// u = 4 X / D, v = 6 Y / D with D = X + 15 Y + 3 Z; value, first and second derivative of one
// such quotient from those of its numerator n and denominator d.
struct Curve {
  double value = 0, slope = 0, bend = 0;
};
Curve quotient(const Curve &n, const Curve &d) {
  const double q = n.value / d.value;
  const double q1 = (n.slope - q * d.slope) / d.value;
  const double q2 = (n.bend - q * d.bend - 2 * q1 * d.slope) / d.value;
  return {q, q1, q2};
}

LocusPoint planckian_point(double mireds) {
  Curve X, Y, Z;
  for (const MatchingRow &row : colour_matching) {
    const double nm = row.nm;
    // B = 1 / (nm^5 (e^(a m) - 1)): B' = -a B e / d, B'' = a^2 B e (e + 1) / d^2, d = e - 1.
    const double a = exponent_per_mired / nm;
    const double d = std::expm1(a * mireds);
    const double e = d + 1;
    const double radiance = 1 / (nm * nm * nm * nm * nm * d);
    const Curve b{radiance, -a * radiance * e / d, a * a * radiance * e * (e + 1) / (d * d)};
    X = {X.value + b.value * row.xbar, X.slope + b.slope * row.xbar, X.bend + b.bend * row.xbar};
    Y = {Y.value + b.value * row.ybar, Y.slope + b.slope * row.ybar, Y.bend + b.bend * row.ybar};
    Z = {Z.value + b.value * row.zbar, Z.slope + b.slope * row.zbar, Z.bend + b.bend * row.zbar};
  }
  const Curve d{X.value + 15 * Y.value + 3 * Z.value, X.slope + 15 * Y.slope + 3 * Z.slope,
                X.bend + 15 * Y.bend + 3 * Z.bend};
  const Curve u = quotient({4 * X.value, 4 * X.slope, 4 * X.bend}, d);
  const Curve v = quotient({6 * Y.value, 6 * Y.slope, 6 * Y.bend}, d);
  return {{u.value, v.value}, {u.slope, v.slope}, {u.bend, v.bend}};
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
constexpr std::size_t matching_rows = std::size(colour_matching);

// The step of the walk along the locus nearest `target`. From one step to the next each
// wavelength's e^(a m) grows by the same factor, so the walk takes one exponential a
// wavelength, not one a step.
double nearest_step(const Uv &target) {
  std::array<double, matching_rows> growth{};
  std::array<double, matching_rows> power{};
  for (std::size_t r = 0; r < matching_rows; ++r) {
    const double a = exponent_per_mired / colour_matching[r].nm;
    growth[r] = std::exp(a * mired_step);
    power[r] = std::exp(a * fewest_mireds) / growth[r];
  }
  double best = fewest_mireds;
  double nearest = 0;
  for (int step = 0; step <= mired_steps; ++step) {
    double X = 0;
    double Y = 0;
    double Z = 0;
    for (std::size_t r = 0; r < matching_rows; ++r) {
      const MatchingRow &row = colour_matching[r];
      power[r] *= growth[r];
      const double radiance = 1 / (row.nm * row.nm * row.nm * row.nm * row.nm * (power[r] - 1));
      X += radiance * row.xbar;
      Y += radiance * row.ybar;
      Z += radiance * row.zbar;
    }
    const double d = X + 15 * Y + 3 * Z;
    const double here = squared_distance(target, {4 * X / d, 6 * Y / d});
    if (step == 0 || here < nearest) {
      best = fewest_mireds + step * mired_step;
      nearest = here;
    }
  }
  return best;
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

// What a cut left: the whole body (the plane at most grazes it), a part, or nothing.
enum class Cut { Whole, Part, Nothing };

// Cuts `body` by `plane`.
Cut cut(Body &body, const Plane &plane) {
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
    return Cut::Nothing;
  }
  if (!outside) {
    return Cut::Whole;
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
  return body.count > 0 ? Cut::Part : Cut::Nothing;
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
  Vec3 normal;        // of its plane, as long as twice the area of the triangle it was taken from
  double level = 0;   // normal . X on the plane
  unsigned roots = 0; // bit i: component i is at or above the knee
  double slopes = 0;  // the constant factor of f'x f'y f'z
};

double flux_integrand(const Vec3 &x, const Piece &piece) {
  double product = 1;
  double sum = 3 * piece.level;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((piece.roots >> i & 1u) != 0) {
      product *= component(x, i);
    } else {
      sum += 2 * component(piece.normal, i) * (lab_knee - component(x, i));
    }
  }
  return piece.slopes * (piece.roots != 0 ? inverse_two_thirds(product) : 1) * sum;
}

// Radon's seven-point rule, exact to degree 5 on a triangle: the centroid and two orbits of
// three, in barycentric coordinates; the weights add up to 1, so it gives the mean.
constexpr double root15 = 3.872983346207417;
static_assert(root15 * root15 > 15 - 1e-14 && root15 * root15 < 15 + 1e-14);
constexpr double radon_near1 = (6 - root15) / 21, radon_far1 = (9 + 2 * root15) / 21;
constexpr double radon_near2 = (6 + root15) / 21, radon_far2 = (9 - 2 * root15) / 21;
constexpr double radon_weight1 = (155 - root15) / 1200, radon_weight2 = (155 + root15) / 1200;
constexpr double radon_centre = 9.0 / 40;

double radon_mean(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Piece &piece) {
  const auto at = [&](double p, double q, double r) {
    return flux_integrand(p * a + q * b + r * c, piece);
  };
  constexpr double third = 1.0 / 3;
  constexpr double n1 = radon_near1, f1 = radon_far1, n2 = radon_near2, f2 = radon_far2;
  return radon_centre * at(third, third, third) +
         radon_weight1 * (at(n1, n1, f1) + at(n1, f1, n1) + at(f1, n1, n1)) +
         radon_weight2 * (at(n2, n2, f2) + at(n2, f2, n2) + at(f2, n2, n2));
}

// Triangles are halved until no component above the knee changes along an edge by more than
// this factor: t^(-2/3) is then close enough to a polynomial for the rule. (The volumes of
// the references come within 0.002 % of their limit, from about 200 triangles each.)
constexpr double most_spread = 2.75;

// The largest ratio of a component above the knee between two points (1 for none).
double spread(const Vec3 &p, const Vec3 &q, unsigned roots) {
  double most = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((roots >> i & 1u) != 0) {
      const double x = component(p, i);
      const double y = component(q, i);
      most = std::max(most, std::max(x, y) / std::min(x, y));
    }
  }
  return most;
}

// Bounds the work on any one body, whatever the primaries: the triangles the rule may still
// be used on, and how often a triangle may be halved. Ordinary spaces take a few hundred.
struct Budget {
  std::size_t triangles = 0;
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
// product `piece.normal` is. The edge halved is the one with the largest spread; of edges
// alike but for rounding (two ends on the same knee plane, say), the one with the first
// midpoint by rank, so that the same triangle, however its vertices are listed, is halved the
// same way.
double flux(const Vec3 &a, const Vec3 &b, const Vec3 &c, double share, const Piece &piece,
            Budget &budget, int depth) {
  const std::array<double, 3> spreads{spread(a, b, piece.roots), spread(b, c, piece.roots),
                                      spread(c, a, piece.roots)};
  const double most = std::max({spreads[0], spreads[1], spreads[2]});
  if (!(most > most_spread) || depth >= deepest || budget.triangles < 2) {
    budget.triangles -= budget.triangles > 0 ? 1 : 0;
    // Below the knee in all three, f is linear and the integrand a constant.
    const double mean = piece.roots == 0 ? flux_integrand(a, piece) : radon_mean(a, b, c, piece);
    return share * mean;
  }
  const std::array<Vec3, 3> middles{0.5 * (a + b), 0.5 * (b + c), 0.5 * (c + a)};
  std::size_t halved = 3;
  for (std::size_t e = 0; e < 3; ++e) {
    if (spreads[e] >= most * (1 - 1e-9) &&
        (halved == 3 || rank(middles[e]) < rank(middles[halved]))) {
      halved = e;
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

// Six times the signed volume of the image under f of a convex polygon's piece, in XYZ
// relative to the white, with `roots` its components at or above the knee. Fanned out from
// its first vertex by rank, so that the same piece, however its vertices are listed, gives
// the same triangles (the order of the primaries then does not matter).
double piece_flux(const Polygon &polygon, unsigned roots, Budget &budget) {
  std::size_t first = 0;
  for (std::size_t i = 1; i < polygon.count; ++i) {
    if (rank(polygon.points[i]) < rank(polygon.points[first])) {
      first = i;
    }
  }
  double slopes = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    slopes *= (roots >> i & 1u) != 0 ? 1.0 / 3 : line_slope;
  }
  double sum = 0;
  const Vec3 &a = polygon.points[first];
  for (std::size_t t = 1; t + 1 < polygon.count; ++t) {
    const Vec3 &b = polygon.points[(first + t) % polygon.count];
    const Vec3 &c = polygon.points[(first + t + 1) % polygon.count];
    Piece piece{cross(b - a, c - a), 0, roots, slopes};
    piece.level = dot(piece.normal, a);
    // Through black, but for rounding: the level of such a plane is 0.
    const double reach = std::max({length(a), length(b), length(c)});
    if (std::abs(piece.level) <= 1e-12 * length(piece.normal) * reach) {
      if (roots == 7) {
        continue;
      }
      piece.level = 0;
    }
    sum += flux(a, b, c, 1, piece, budget, 0);
  }
  return sum;
}

// The volume in Lab of the body mapped through `to_relative` (its RGB to XYZ relative to the
// white).
double lab_volume(const Body &body, const Matrix3 &to_relative) {
  Budget budget{most_triangles};
  double flux_sum = 0;
  for (std::size_t f = 0; f < body.count; ++f) {
    const Polygon &face = body.faces[f];
    // The face in XYZ, split at the knee of each component: at most eight pieces.
    std::array<Polygon, 8> pieces{};
    std::array<unsigned, 8> roots{};
    std::size_t count = 1;
    roots[0] = 7;
    for (std::size_t i = 0; i < face.count; ++i) {
      const Vec3 &p = face.points[i];
      const Xyz x = apply_matrix(to_relative, {p.a, p.b, p.c});
      pieces[0].points[pieces[0].count++] = {x.X, x.Y, x.Z};
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t before = count;
      for (std::size_t k = 0; k < before; ++k) {
        const Polygon below = clip_at_knee(pieces[k], axis, false);
        pieces[k] = clip_at_knee(pieces[k], axis, true);
        if (below.count >= 3) {
          pieces[count] = below;
          roots[count++] = roots[k] & ~(1u << axis);
        }
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (pieces[k].count >= 3) {
        flux_sum += piece_flux(pieces[k], roots[k], budget);
      }
    }
  }
  // The rule's means times the parameter triangle's area, 1/2; the volume a third of the flux.
  return std::abs(flux_sum) / 6 * lab_per_f_volume;
}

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

// The volume of a space's RGB cube, relative to the white; nothing where it is not finite.
std::optional<double> cube_volume(const Matrix3 &to_relative) {
  Body cube = unit_cube();
  orient(cube);
  const double volume = lab_volume(cube, to_relative);
  if (!std::isfinite(volume)) {
    return std::nullopt;
  }
  return volume;
}

// The cube of the space whose RGB `into` takes to another's, cut by that other's six planes
// where its RGB is 0 or 1: what is left is the part of the first that the other holds.
std::optional<Body> held_part(const Matrix3 &into, Cut &most) {
  Body body = unit_cube();
  most = Cut::Whole;
  for (std::size_t r = 0; r < 3 && most != Cut::Nothing; ++r) {
    const Vec3 row{into[r * 3], into[r * 3 + 1], into[r * 3 + 2]};
    const double norm = length(row);
    if (!std::isfinite(norm) || !(norm > 0)) {
      return std::nullopt;
    }
    const Vec3 normal = (1 / norm) * row;
    for (const Plane &plane : {Plane{normal, 0}, Plane{-1.0 * normal, 1 / norm}}) {
      if (most != Cut::Nothing) {
        const Cut result = cut(body, plane);
        most = result == Cut::Whole ? most : result;
      }
    }
  }
  return body;
}

// What a coverage needs of the space: its matrices, and its volume once it is known.
struct Space {
  Matrix3 to_xyz{};
  Matrix3 from_xyz{};
  Matrix3 to_relative{};
  std::optional<double> volume;
};

// The share of the reference (its RGB to XYZ, and its volume) that lies inside the space.
// Where one holds the other whole, the share is exact without cutting: 1, or the space's
// volume over the reference's.
std::optional<double> share_held(Space &space, const Matrix3 &reference_to_xyz,
                                 const Matrix3 &reference_to_relative, double reference_volume) {
  const std::optional<Matrix3> from_reference = invert(reference_to_xyz);
  if (!from_reference || !std::isfinite(reference_volume) || !(reference_volume > 0)) {
    return std::nullopt;
  }
  const Matrix3 into_space = multiply(space.from_xyz, reference_to_xyz);
  if (!finite(into_space)) {
    return std::nullopt;
  }
  Cut left = Cut::Whole;
  const std::optional<Body> common = held_part(into_space, left);
  if (!common) {
    return std::nullopt;
  }
  if (left == Cut::Whole) {
    return 1.0;
  }
  if (left == Cut::Nothing) {
    return 0.0;
  }
  double held = 0;
  Cut space_left = Cut::Part;
  const Matrix3 into_reference = multiply(*from_reference, space.to_xyz);
  if (finite(into_reference) && held_part(into_reference, space_left) && space_left == Cut::Whole) {
    if (!space.volume) {
      space.volume = cube_volume(space.to_relative);
    }
    if (!space.volume) {
      return std::nullopt;
    }
    held = *space.volume;
  } else {
    Body part = *common;
    orient(part);
    held = lab_volume(part, reference_to_relative);
  }
  if (!std::isfinite(held)) {
    return std::nullopt;
  }
  return std::clamp(held / reference_volume, 0.0, 1.0);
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
  // Half the squared distance's derivative and second derivative along the locus.
  struct Turn {
    double slope = 0, bend = 0;
  };
  const auto turn_at = [&](double mireds) {
    const LocusPoint p = planckian_point(mireds);
    const double du = p.at.u - target.u;
    const double dv = p.at.v - target.v;
    return Turn{du * p.slope.u + dv * p.slope.v,
                p.slope.u * p.slope.u + p.slope.v * p.slope.v + du * p.bend.u + dv * p.bend.v};
  };
  // A walk along the locus, then Newton's method for where the distance stops falling, kept
  // to a bracket about the nearest step that halves where Newton would leave it.
  const double best = nearest_step(target);
  double low = std::max(best - mired_step, fewest_mireds);
  double high = std::min(best + mired_step, most_mireds);
  // Still falling at the walk's end, or rising from its start: nearest beyond it.
  const Turn at_best = turn_at(best);
  if (at_best.slope < 0) {
    low = best;
    if (high == most_mireds && turn_at(high).slope < 0) {
      return std::nullopt;
    }
  } else {
    high = best;
    if (low == fewest_mireds && turn_at(low).slope > 0) {
      return std::nullopt;
    }
  }
  double mireds = best;
  Turn here = at_best;
  for (int k = 0; k < 60 && here.slope != 0; ++k) {
    const double newton = mireds - here.slope / here.bend;
    const double next = here.bend > 0 && newton > low && newton < high ? newton : (low + high) / 2;
    const double moved = std::abs(next - mireds);
    mireds = next;
    if (moved <= 1e-12 * mireds) {
      break;
    }
    here = turn_at(mireds);
    (here.slope < 0 ? low : high) = mireds;
  }
  // Nearest at the search's end: no black body between 1000 K and 100 000 K is.
  if (!std::isfinite(mireds) || mireds < fewest_mireds + 0.01 || mireds > most_mireds - 0.01) {
    return std::nullopt;
  }
  const Uv locus = planckian_point(mireds).at;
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
  std::optional<Space> found = space_of(space, white);
  if (!found) {
    return std::nullopt;
  }
  return cube_volume(found->to_relative);
}

std::optional<double> gamut_coverage(const RgbPrimaries &space, const RgbPrimaries &reference,
                                     const Xyz &white) {
  std::optional<Space> found = space_of(space, white);
  const Matrix3 reference_to_xyz = columns(reference);
  if (!found || !invert(reference_to_xyz)) {
    return std::nullopt;
  }
  const Matrix3 reference_to_relative = relative_to(reference_to_xyz, white);
  const std::optional<double> total = cube_volume(reference_to_relative);
  if (!total) {
    return std::nullopt;
  }
  return share_held(*found, reference_to_xyz, reference_to_relative, *total);
}

std::optional<GamutFigures> gamut_figures(const RgbPrimaries &space, const Xyz &white) {
  std::optional<Space> found = space_of(space, white);
  if (!found) {
    return std::nullopt;
  }
  found->volume = cube_volume(found->to_relative);
  if (!found->volume) {
    return std::nullopt;
  }
  GamutFigures figures;
  figures.volume = *found->volume;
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
    const Matrix3 reference_to_relative = relative_to(reference_to_xyz, white);
    const std::optional<double> total = cube_volume(reference_to_relative);
    const std::optional<double> held =
        total ? share_held(*found, reference_to_xyz, reference_to_relative, *total) : std::nullopt;
    if (!held) {
      return std::nullopt;
    }
    *share = *held;
  }
  return figures;
}
