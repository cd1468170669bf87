// SPDX-License-Identifier: MIT
#include "core/rotated_corners.h"
#include "tarnel.h"

// Gives C callers the corners of a rectangle turned about its origin, computed by value first and
// then stored through eight pointers, which must all be valid.
extern "C" TARNEL_API void ComputeRotatingCoordinate(int32_t originX, int32_t originY,
                                                     int32_t rectWidth, int32_t rectHeight,
                                                     float angle, int32_t* x0, int32_t* y0,
                                                     int32_t* x1, int32_t* y1, int32_t* x2,
                                                     int32_t* y2, int32_t* x3,
                                                     int32_t* y3) noexcept {
  // Angle 0, origin (100, 200) and size 10 x 20 give (100, 200), (110, 200), (100, 220), (110,
  // 220), so the order is not a walk round the outline.
  const tarnel::core::Corners k =
      tarnel::core::RotatedCorners(originX, originY, rectWidth, rectHeight, angle);
  *x0 = k.x[0];
  *y0 = k.y[0];
  *x1 = k.x[1];
  *y1 = k.y[1];
  *x2 = k.x[2];
  *y2 = k.y[2];
  *x3 = k.x[3];
  *y3 = k.y[3];
}
