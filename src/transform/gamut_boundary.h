// The boundary of a gamut's solid as the views draw it, from samples of its surface: the
// farthest meeting of rays from CIELAB (50, 0, 0) with the surface's triangles (at the centres
// of a latitude-longitude grid of directions), the cuts at three L* and the outline on the
// chromaticity diagram.
#pragma once

#include "colour/colour.h"
#include "record/record.h"
#include "transform/transform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using LabPoint = std::array<double, 3>;

inline constexpr std::uint32_t boundary_rows = 19;    // 10 degrees from pole to pole
inline constexpr std::uint32_t boundary_columns = 36; // 10 degrees of hue
inline constexpr std::size_t slice_hues = 90;         // 4 degrees
inline constexpr std::size_t outline_angles = 180;    // 2 degrees round the white
inline constexpr std::size_t boundary_rays = std::size_t{boundary_rows} * boundary_columns;
inline constexpr std::array<double, 3> slice_levels = {25, 50, 75};
// Grid steps along a side of the device cube's faces that the boundary samples: enough for
// the views (a slice's chroma within 0.3 of the exact one on a matrix profile).
inline constexpr std::uint32_t boundary_steps = 8;
inline constexpr std::uint32_t boundary_most_steps = 256;

template <std::size_t n> constexpr std::array<double, n> no_reach() {
  std::array<double, n> reach{};
  reach.fill(-1);
  return reach;
}

// What was found so far (-1: nothing yet): the farthest meeting of each ray of the surface's
// grid and of each slice's, the farthest sample in each of the grid's bins (for a surface no
// ray meets: one of no area), and the farthest chromaticity in each bin round the white.
struct BoundaryBins {
  std::array<double, boundary_rays> rays = no_reach<boundary_rays>();
  std::array<double, boundary_rays> samples = no_reach<boundary_rays>();
  std::array<std::array<double, slice_hues>, 3> slices = {
      no_reach<slice_hues>(), no_reach<slice_hues>(), no_reach<slice_hues>()};
  std::array<double, outline_angles> outline = no_reach<outline_angles>(); // squared, in xy
  std::array<Chromaticity, outline_angles> outline_at{};
};

// A sample of the surface (CIELAB D50, relative to the PCS white) as the bins take it:
// clamped to L* -100 .. 200 and a*, b* -1000 .. 1000, with its direction from the centre (in
// turns); none where it is not finite.
struct BoundarySample {
  LabPoint lab{};
  double from_pole = 0, hue = 0; // from the darkest pole, 0 .. 0.5; of a*, b*, 0 .. 1
  bool finite = false;
};
BoundarySample boundary_sample(const LabPoint &p);

// A sample into the bins of the grid and of the outline; a triangle of the surface into the
// rays it meets, the surface's and each slice's. A sample that is not finite is left out, and
// so is a triangle with such a corner.
void add_boundary_point(BoundaryBins &bins, const BoundarySample &sample);
void add_boundary_triangle(BoundaryBins &bins, const BoundarySample &a, const BoundarySample &b,
                           const BoundarySample &c);

// The boundary of what was added; nothing when no sample was. The outline only where asked.
std::optional<GamutBoundary> boundary_of(const BoundaryBins &bins, bool outline);

// A square face of the device's cube sampled (steps + 1) x (steps + 1) by `at(i, j)`: each
// sample into the bins once, and the face's triangles.
template <typename At>
void add_boundary_face(BoundaryBins &bins, const At &at, std::uint32_t steps) {
  std::vector<BoundarySample> below(steps + 1);
  std::vector<BoundarySample> above(steps + 1);
  for (std::uint32_t j = 0; j <= steps; ++j) {
    below[j] = boundary_sample(at(0, j));
    add_boundary_point(bins, below[j]);
  }
  for (std::uint32_t i = 1; i <= steps; ++i) {
    for (std::uint32_t j = 0; j <= steps; ++j) {
      above[j] = boundary_sample(at(i, j));
      add_boundary_point(bins, above[j]);
    }
    for (std::uint32_t j = 0; j < steps; ++j) {
      add_boundary_triangle(bins, below[j], above[j], above[j + 1]);
      add_boundary_triangle(bins, below[j], above[j + 1], below[j + 1]);
    }
    std::swap(below, above);
  }
}

// The boundary of the image of the unit cube under `lab` (3 device values to CIELAB), its
// faces sampled `steps` x `steps`.
template <typename Map>
std::optional<GamutBoundary> cube_boundary(const Map &lab, std::uint32_t steps, bool outline) {
  BoundaryBins bins;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    for (std::size_t level = 0; level < 2; ++level) {
      const auto at = [&](std::uint32_t i, std::uint32_t j) {
        std::array<double, 3> p{};
        p[axis] = static_cast<double>(level);
        p[(axis + 1) % 3] = static_cast<double>(i) / steps;
        p[(axis + 2) % 3] = static_cast<double>(j) / steps;
        return lab(p);
      };
      add_boundary_face(bins, at, steps);
    }
  }
  return boundary_of(bins, outline);
}

// The boundary of the image of the 4-cube (CMYK, every ink combination) under `lab`, which
// takes the indices 0 .. steps of a grid of the four channels (every `stride`th taken): the
// solid is the union of its 3-faces' images, each bounded by the images of its square faces,
// so the union's boundary lies on the images of the 4-cube's 24 squares, each taken once.
template <typename Map>
std::optional<GamutBoundary> hypercube_boundary(const Map &grid_lab, std::uint32_t steps,
                                                std::uint32_t stride) {
  BoundaryBins bins;
  const auto lab = [&](std::array<std::uint32_t, 4> index) {
    std::transform(index.begin(), index.end(), index.begin(),
                   [&](std::uint32_t i) { return i * stride; });
    return grid_lab(index);
  };
  steps /= stride;
  for (std::size_t first = 0; first < 4; ++first) {
    for (std::size_t second = first + 1; second < 4; ++second) {
      std::array<std::size_t, 2> free{};
      for (std::size_t k = 0, n = 0; k < 4; ++k) {
        if (k != first && k != second) {
          free[n++] = k;
        }
      }
      for (std::uint32_t levels = 0; levels < 4; ++levels) {
        const auto at = [&](std::uint32_t i, std::uint32_t j) {
          std::array<std::uint32_t, 4> index{};
          index[first] = (levels & 1) * steps;
          index[second] = (levels >> 1) * steps;
          index[free[0]] = i;
          index[free[1]] = j;
          return lab(index);
        };
        add_boundary_face(bins, at, steps);
      }
    }
  }
  return boundary_of(bins, true);
}

// A 3-input transform's: its device cube's, sampled `steps` (1 .. boundary_most_steps) along
// each side of a face.
std::optional<GamutBoundary> transform_boundary(const Transform &transform,
                                                std::uint32_t steps = boundary_steps);

// A reference's cube, relative colorimetric to D50 with Bradford as the coverage takes it
// (slices and surface; the page has its primaries).
std::optional<GamutBoundary> reference_boundary(Reference which);
