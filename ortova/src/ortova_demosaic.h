// SPDX-License-Identifier: MIT
// Reading the colour mosaic of a frame through a mapping.
#pragma once

#include <cstdint>

#include "ortova_mapping.h"

namespace ortova {

// A build with TARNEL_FORCE_PLAIN takes the plain code only (no vector
// kernel, no mapping tables), so that every test can run on it too.
#if defined(TARNEL_FORCE_PLAIN)
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

// A raw frame: width x height bytes, row step width, both at least 2 so that
// every colour has a sample.
struct Frame {
  const uint8_t* pixels;
  int64_t width;
  int64_t height;
};

enum class Interpolation : int32_t {
  kBilinear = 0,  // bilinear in each colour's own lattice
  kNearest = 1,   // nearest sample of each colour
};

struct Planes {
  uint8_t* red;
  uint8_t* green;
  uint8_t* blue;
};

// The nearest point of the frame: columns 0 .. width - 1, rows
// 0 .. height - 1.  NaN goes to 0.
inline Point ClampToFrame(const Frame& frame, Point p) {
  const double right = static_cast<double>(frame.width - 1);
  const double bottom = static_cast<double>(frame.height - 1);
  // Written so that NaN fails every comparison and lands on 0.
  const double x = p.x > 0.0 ? (p.x < right ? p.x : right) : 0.0;
  const double y = p.y > 0.0 ? (p.y < bottom ? p.y : bottom) : 0.0;
  return Point{x, y};
}

// kPlain forces the plain scalar code, so that tests can hold the vector
// kernel to it byte for byte.
enum class Kernel { kPlain, kFastest };

// Fills width x height pixels of each plane (row step width); target pixel
// (u, v) is read at the frame point that the mapping gives for (u, v).  The
// mapping must stay finite over the target (MakeSquareMap sees to it).
void RectifyToPlanes(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, const Planes& planes, Kernel kernel = Kernel::kFastest);

}  // namespace ortova
