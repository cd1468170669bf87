// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

namespace tarnel::bayer {

TARNEL_NEON_BEGIN

// 16 cells a step: the de-interleaving loads split each row into its even
// and odd columns.
void SplitRegionNeon(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept {
  const size_t cells = static_cast<size_t>(region.width / 2);
  const int32_t cellRows = region.height / 2;
  // A region less than two pixels wide or high halves to zero cells and leaves the planes
  // untouched.
  if (cells == 0 || cellRows <= 0) return;
  const ptrdiff_t step = rowStep;
  const uint8_t* top = image + core::PixelOffset(region.x, region.y, rowStep);
  // Plane rows are packed with no padding: a region 6 wide has 3 cells, so row k starts at byte 3k
  // of each plane.
  size_t out = 0;
  for (int32_t k = 0; k < cellRows; ++k, top += 2 * step, out += cells) {
    const uint8_t* bottom = top + step;
    uint8_t* const red = planes.red + out;
    uint8_t* const greenRed = planes.greenRedRow + out;
    uint8_t* const greenBlue = planes.greenBlueRow + out;
    uint8_t* const blue = planes.blue + out;
    size_t j = 0;
    // Each step reads columns 2j to 2j + 31, inside the region while j + 16 <= cells. With 40
    // cells, two steps take 0 to 31 and the loop below 32 to 39.
    for (; j + 16 <= cells; j += 16) {
      const uint8x16x2_t t = vld2q_u8(top + 2 * j);
      const uint8x16x2_t b = vld2q_u8(bottom + 2 * j);
      // Odd columns are red here only because the region starts on an even row and column.
      vst1q_u8(red + j, t.val[1]);
      vst1q_u8(greenRed + j, t.val[0]);
      vst1q_u8(greenBlue + j, b.val[1]);
      vst1q_u8(blue + j, b.val[0]);
    }
    for (; j < cells; ++j) {
      red[j] = top[2 * j + 1];
      greenRed[j] = top[2 * j];
      greenBlue[j] = bottom[2 * j + 1];
      blue[j] = bottom[2 * j];
    }
  }
}

TARNEL_NEON_END

}  // namespace tarnel::bayer

#endif  // TARNEL_ARM_KERNELS
