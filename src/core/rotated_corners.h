// SPDX-License-Identifier: MIT
// Corners of a rectangle turned about its pivot corner.  The exported
// ComputeRotatingCoordinate and the anti-fake region set-up both use this one
// computation, so the grid the rectifier receives always matches the export.
#pragma once

#include <cstdint>

namespace tarnel::core {

struct Corners {
  // Pivot, end of the width edge, end of the height edge, far corner.
  int32_t x[4];
  int32_t y[4];
};

Corners RotatedCorners(int32_t originX, int32_t originY, int32_t rectWidth, int32_t rectHeight,
                       float angleDegrees) noexcept;

}  // namespace tarnel::core
