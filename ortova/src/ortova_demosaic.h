// SPDX-License-Identifier: MIT
// Reading the colour mosaic of a frame through a mapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ortova_cpu_features.h"
#include "ortova_mapping.h"

namespace ortova {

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

// Calls fill(row terms, red row, green row, blue row) for each target row.
template <typename Fill>
void ForEachRow(const ProjectiveMap& map, int32_t width, int32_t height, const Planes& planes,
                Fill fill) {
  for (int32_t v = 0; v < height; ++v) {
    const auto start = static_cast<ptrdiff_t>(static_cast<int64_t>(v) * width);
    fill(RowTermsOf(map, static_cast<double>(v)), planes.red + start, planes.green + start,
         planes.blue + start);
  }
}

// Fills width x height pixels of each plane (row step width); target pixel
// (u, v) is read at the frame point that the mapping gives for (u, v).  The
// mapping must stay finite over the target (MakeSquareMap sees to it).  The
// fastest kernel the processor and the frame allow.
void RectifyToPlanes(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, const Planes& planes);
// The plain scalar code, the reference for the kernel below.
void RectifyToPlanesPlain(const Frame& frame, const ProjectiveMap& map, int32_t width,
                          int32_t height, Interpolation mode, const Planes& planes);

#if defined(ORTOVA_X86_KERNELS)
// Whether the AVX2 kernels run on this processor and can index the frame
// with 32-bit offsets.
inline bool Avx2Suits(const Frame& frame) {
  return frame.width * frame.height <= INT32_MAX && HasAvx2();
}

// RectifyToPlanes in bilinear mode, eight target pixels at a time, with the
// plain code's operations in the plain code's order, so its bytes are the
// plain code's.  Only where Avx2Suits said yes.
void RectifyBilinearAvx2(const Frame& frame, const ProjectiveMap& map, int32_t width,
                         int32_t height, const Planes& planes);
#endif

#if defined(ORTOVA_ARM_KERNELS)
// Whether the NEON kernels run on this processor and can index the frame
// with 32-bit offsets.
inline bool NeonSuits(const Frame& frame) {
  return frame.width * frame.height <= INT32_MAX && HasNeon();
}
#endif

#if defined(ORTOVA_ARM_KERNELS) && defined(__aarch64__)
// RectifyBilinearAvx2 for AArch64's NEON, eight target pixels a step in
// double lanes; its bytes are the plain code's.  Only where NeonSuits said
// yes.  (32-bit NEON has no double lanes: armhf has no such kernel.)
void RectifyBilinearNeon(const Frame& frame, const ProjectiveMap& map, int32_t width,
                         int32_t height, const Planes& planes);
#endif

}  // namespace ortova
