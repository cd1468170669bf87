// SPDX-License-Identifier: MIT
// The projective mapping of a handle: target points onto frame points.
#pragma once

#include <cstdint>

namespace ortova {

// The grid as ortova_grid takes it: pivot, end of the width edge, end of the
// height edge, far corner.
struct Grid {
  int32_t x[4];
  int32_t y[4];
};

// A projective mapping of (u, v), relative to the pivot (x0, y0):
//   X = x0 + (ax u + bx v) / (g u + h v + 1),  Y = y0 + (ay u + by v) / (...).
// Keeping the pivot apart keeps the coefficients small and exact for grids
// far from the frame origin.
struct ProjectiveMap {
  double x0, y0;
  double ax, bx, ay, by;
  double g, h;
};

// Terms of one target row; a row of pixels shares them.
struct RowTerms {
  double x, y, w;
};

struct Point {
  double x, y;
};

// Builds the mapping of the unit square onto the grid.  Only a strictly
// convex grid has a projective mapping from a rectangle that stays finite over
// it; anything else (collinear points, a crossed or dented quadrilateral) is
// refused with false.
bool MakeSquareMap(const Grid& grid, ProjectiveMap* out);

// The mapping over target points (u, v) = (s width, t height) of a target
// of width x height pixels (both positive).
ProjectiveMap ScaleToTarget(const ProjectiveMap& square, int32_t width, int32_t height);

inline RowTerms RowTermsOf(const ProjectiveMap& map, double v) {
  return RowTerms{map.bx * v, map.by * v, map.h * v + 1.0};
}

// Denominator of the mapping at target column u of a row; the target point
// lies beyond the mapping's horizon unless it is positive.
inline double DenominatorAt(const ProjectiveMap& map, const RowTerms& row, double u) {
  return map.g * u + row.w;
}

// Every caller maps through this one expression, so rectification and point
// look-up agree to the bit.
inline Point MapAt(const ProjectiveMap& map, const RowTerms& row, double u, double w) {
  return Point{map.x0 + (map.ax * u + row.x) / w, map.y0 + (map.ay * u + row.y) / w};
}

// MapAt for a mapping with g = h = 0, whose denominator is exactly 1.
inline Point MapAffineAt(const ProjectiveMap& map, const RowTerms& row, double u) {
  return Point{map.x0 + (map.ax * u + row.x), map.y0 + (map.ay * u + row.y)};
}

}  // namespace ortova
