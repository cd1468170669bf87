// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

namespace tarnel::bayer {

// The region must start on an even row and column, or the colours land in the wrong planes. Bounds
// are not checked here.
void SplitRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      const Planes& planes) noexcept {
  const int32_t cellsWide = region.width / 2;
  for (int32_t k = 0; k < region.height / 2; ++k) {
    for (int32_t j = 0; j < cellsWide; ++j) {
      const int32_t r = region.y + 2 * k;
      const int32_t c = region.x + 2 * j;
      // Planes are packed without row padding: with 3 cells a row, k = 1 and j = 2 give index 5.
      // Widening k first keeps the product from overflowing int32.
      const ptrdiff_t i = static_cast<ptrdiff_t>(k) * cellsWide + j;
      planes.red[i] = image[core::PixelOffset(c + 1, r, rowStep)];
      planes.greenRedRow[i] = image[core::PixelOffset(c, r, rowStep)];
      planes.greenBlueRow[i] = image[core::PixelOffset(c + 1, r + 1, rowStep)];
      planes.blue[i] = image[core::PixelOffset(c, r + 1, rowStep)];
    }
  }
}

void SplitRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 const Planes& planes) noexcept {
  return TARNEL_DISPATCH(SplitRegion, image, rowStep, region, planes);
}

}  // namespace tarnel::bayer
