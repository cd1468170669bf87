// SPDX-License-Identifier: MIT
#include "ortova_mapping.h"

#include <cmath>

#include "ortova_wide.h"

namespace ortova {
namespace {

// Grid coordinates differ by up to 2^32 and their cross products reach 2^65:
// the convexity test is exact only in 128 bits.
Wide Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return WideDifference(WideProduct(ax, by), WideProduct(ay, bx));
}

bool StrictlyConvex(const int64_t (&x)[4], const int64_t (&y)[4]) {
  // Around the outline the grid points come in the order 0, 1, 3, 2.
  constexpr int kOutline[4] = {0, 1, 3, 2};
  int positive = 0;
  int negative = 0;
  for (int k = 0; k < 4; ++k) {
    const int a = kOutline[k];
    const int b = kOutline[(k + 1) % 4];
    const int c = kOutline[(k + 2) % 4];
    const int turn = WideSign(Cross(x[b] - x[a], y[b] - y[a], x[c] - x[b], y[c] - y[b]));
    positive += turn > 0 ? 1 : 0;
    negative += turn < 0 ? 1 : 0;
  }
  return positive == 4 || negative == 4;
}

}  // namespace

bool MakeSquareMap(const Grid& grid, ProjectiveMap* out) {
  // Coordinates relative to the pivot.
  int64_t x[4];
  int64_t y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = static_cast<int64_t>(grid.x[k]) - grid.x[0];
    y[k] = static_cast<int64_t>(grid.y[k]) - grid.y[0];
  }
  if (!StrictlyConvex(x, y)) return false;

  // Square corners (0,0), (1,0), (0,1), (1,1) onto points 0, 1, 2, 3.  The
  // sums vanish exactly for a parallelogram, whose mapping is affine.
  const int64_t sx = x[3] - x[1] - x[2];
  const int64_t sy = y[3] - y[1] - y[2];
  double g = 0.0;
  double h = 0.0;
  if (sx != 0 || sy != 0) {
    const int64_t dx1 = x[1] - x[3];
    const int64_t dx2 = x[2] - x[3];
    const int64_t dy1 = y[1] - y[3];
    const int64_t dy2 = y[2] - y[3];
    // Twice the area of triangle 1, 3, 2: never zero for a convex grid.
    const double den = WideToDouble(Cross(dx1, dy1, dx2, dy2));
    g = WideToDouble(Cross(sx, sy, dx2, dy2)) / den;
    h = WideToDouble(Cross(dx1, dy1, sx, sy)) / den;
  }
  ProjectiveMap map{};
  map.x0 = static_cast<double>(grid.x[0]);
  map.y0 = static_cast<double>(grid.y[0]);
  map.ax = static_cast<double>(x[1]) * (1.0 + g);
  map.ay = static_cast<double>(y[1]) * (1.0 + g);
  map.bx = static_cast<double>(x[2]) * (1.0 + h);
  map.by = static_cast<double>(y[2]) * (1.0 + h);
  map.g = g;
  map.h = h;

  // The denominator is affine, so positive corners keep it positive over the
  // whole square; a convex grid guarantees that, rounding must not undo it.
  const double corners[3] = {1.0 + g, 1.0 + h, 1.0 + g + h};
  for (const double w : corners) {
    if (!(w > 0.0) || !std::isfinite(w)) return false;
  }
  const double coefficients[4] = {map.ax, map.ay, map.bx, map.by};
  for (const double c : coefficients) {
    if (!std::isfinite(c)) return false;
  }
  *out = map;
  return true;
}

ProjectiveMap ScaleToTarget(const ProjectiveMap& square, int32_t width, int32_t height) {
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  ProjectiveMap map = square;
  map.ax = square.ax / w;
  map.ay = square.ay / w;
  map.g = square.g / w;
  map.bx = square.bx / h;
  map.by = square.by / h;
  map.h = square.h / h;
  return map;
}

}  // namespace ortova
