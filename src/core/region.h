// SPDX-License-Identifier: MIT
// Region and line bounds tests.  Sums are formed in 64 bits so that a region
// whose end lies beyond the int32 range is refused rather than wrapped.
#pragma once

#include <cstddef>
#include <cstdint>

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
  return r.x >= 0 && r.y >= 0 &&
         static_cast<int64_t>(r.x) + r.width <= imageWidth &&
         static_cast<int64_t>(r.y) + r.height <= imageHeight;
}

// Region with every number rounded toward zero to an even value, so that it
// consists of whole 2 x 2 mosaic cells.
constexpr Region EvenRegion(const Region& r) noexcept {
  return {(r.x / 2) * 2, (r.y / 2) * 2, (r.width / 2) * 2, (r.height / 2) * 2};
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
