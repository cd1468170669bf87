// SPDX-License-Identifier: MIT
// Region and line bounds tests.  Sums are formed in 64 bits so that a region
// whose end lies beyond the int32 range is refused rather than wrapped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnel.h"

namespace tarnel::core {

struct Region {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The plain test: the region starts at a non-negative position and ends at or
// before the frame's right and bottom edges.  Zero or negative sizes pass.
constexpr bool RegionFits(const Region& r, int32_t imageWidth, int32_t imageHeight) noexcept {
  return TARNEL_REGION_FITS(r.x, r.y, r.width, r.height, imageWidth, imageHeight);
}

// Region with every number rounded toward zero to an even value, so that it
// consists of whole 2 x 2 mosaic cells.
constexpr Region EvenRegion(const Region& r) noexcept {
  return {TARNEL_EVEN(r.x), TARNEL_EVEN(r.y), TARNEL_EVEN(r.width), TARNEL_EVEN(r.height)};
}

// Byte offset of pixel (x, y) in a frame of the given row step.
constexpr ptrdiff_t PixelOffset(int32_t x, int32_t y, int32_t rowStep) noexcept {
  return static_cast<ptrdiff_t>(y) * rowStep + x;
}

// Number of samples of a width x height plane, without int32 overflow.
constexpr int64_t SampleCount(int32_t width, int32_t height) noexcept {
  return static_cast<int64_t>(width) * height;
}

}  // namespace tarnel::core
