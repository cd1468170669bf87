// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

namespace tarnel::bayer {

TARNEL_NEON_BEGIN

namespace {

// row[first + 2j], j < count, becomes the truncated mean of up, down, left
// and right of it.  Those four are green and never written, so reads after
// earlier writes still see the frame as it was on entry.  16 targets a
// step: the de-interleaving loads of the 32 bytes from s = first + 2j put
// the targets in val[0] and their right neighbours in val[1]; those from
// s - 1 put the left ones in val[0].  The step ends at s + 31, at most the
// last target's right neighbour, and stores the greens it loaded unchanged.
void SmoothRow(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t first,
               size_t count) noexcept {
  size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const size_t s = first + 2 * j;
    uint8x16x2_t centre = vld2q_u8(row + s);
    const uint8x16_t left = vld2q_u8(row + s - 1).val[0];
    const uint8x16_t above = vld2q_u8(up + s).val[0];
    const uint8x16_t below = vld2q_u8(down + s).val[0];
    const uint16x8_t low = vaddq_u16(vaddl_u8(vget_low_u8(above), vget_low_u8(below)),
                                     vaddl_u8(vget_low_u8(left), vget_low_u8(centre.val[1])));
    const uint16x8_t high = vaddq_u16(vaddl_u8(vget_high_u8(above), vget_high_u8(below)),
                                      vaddl_u8(vget_high_u8(left), vget_high_u8(centre.val[1])));
    centre.val[0] = vcombine_u8(vshrn_n_u16(low, 2), vshrn_n_u16(high, 2));
    vst2q_u8(row + s, centre);
  }
  for (; j < count; ++j) {
    const size_t c = first + 2 * j;
    const uint32_t sum = static_cast<uint32_t>(up[c]) + down[c] + row[c - 1] + row[c + 1];
    row[c] = static_cast<uint8_t>(sum / 4);
  }
}

// Fills `cells` cells of one cell row with their blue pixel, 16 a step.
void FillCellRow(uint8_t* top, uint8_t* bottom, size_t cells) noexcept {
  size_t j = 0;
  for (; j + 16 <= cells; j += 16) {
    const uint8x16_t blue = vld2q_u8(bottom + 2 * j).val[0];
    const uint8x16x2_t doubled = {{blue, blue}};
    vst2q_u8(top + 2 * j, doubled);
    vst2q_u8(bottom + 2 * j, doubled);
  }
  for (; j < cells; ++j) {
    const uint8_t v = bottom[2 * j];
    top[2 * j + 1] = v;
    top[2 * j] = v;
    bottom[2 * j + 1] = v;
  }
}

}  // namespace

void SmoothGreenOnlyNeon(uint8_t* image, int32_t width, int32_t height) noexcept {
  const int32_t lastRow = 2 * ((height - 4) / 2 + 1);
  const size_t count = static_cast<size_t>((width - 4) / 2 + 1);
  const ptrdiff_t step = width;
  uint8_t* row = image + step;
  // Blue rows 1, 3, ... from column 2; red rows 2, 4, ... from column 1.
  for (int32_t r = 1; r <= lastRow; ++r, row += step) {
    SmoothRow(row, row - step, row + step, r % 2 == 1 ? 2 : 1, count);
  }
}

void SmoothBlueOnlyNeon(uint8_t* image, int32_t width, int32_t height) noexcept {
  const size_t cells = static_cast<size_t>(width / 2);
  const ptrdiff_t step = width;
  uint8_t* top = image;
  for (int32_t k = 0; k < height / 2; ++k, top += 2 * step) FillCellRow(top, top + step, cells);
}

TARNEL_NEON_END

}  // namespace tarnel::bayer

#endif  // TARNEL_ARM_KERNELS
