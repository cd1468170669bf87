// SPDX-License-Identifier: MIT
// The row-pair sums 32 pixels at a time with NEON.
#include "antifake/raw_block.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

#  include "antifake/row_pair_totals.h"
#  include "core/neon_ops.h"

namespace tarnel::antifake {

TARNEL_NEON_BEGIN

namespace {

// The 32 pixels of a step arrive split into even and odd offsets.  Each
// 16-bit lane of a parity's sum takes two pixels a step, at most 510, so 128
// steps fit before the lanes go to 64 bits; the squares reach at most
// 128 x 8 x 255^2 per 32-bit lane by then.
constexpr size_t kStepsPerFlush = 128;

// Adds the first 32 x steps pixels of a row to the 64-bit lanes of even,
// odd and squares.
void AddSteps(const uint8_t* row, size_t steps, uint64x2_t* even, uint64x2_t* odd,
              uint64x2_t* squares) noexcept {
  size_t v = 0;
  while (v < steps) {
    const size_t end = steps - v < kStepsPerFlush ? steps : v + kStepsPerFlush;
    uint16x8_t e16 = vdupq_n_u16(0);
    uint16x8_t o16 = vdupq_n_u16(0);
    uint32x4_t sq32 = vdupq_n_u32(0);
    for (; v < end; ++v) {
      const uint8x16x2_t p = vld2q_u8(row + 32 * v);
      e16 = vpadalq_u8(e16, p.val[0]);
      o16 = vpadalq_u8(o16, p.val[1]);
      sq32 = vpadalq_u16(sq32, core::neon::MulLow(p.val[0], p.val[0]));
      sq32 = vpadalq_u16(sq32, core::neon::MulHigh(p.val[0], p.val[0]));
      sq32 = vpadalq_u16(sq32, core::neon::MulLow(p.val[1], p.val[1]));
      sq32 = vpadalq_u16(sq32, core::neon::MulHigh(p.val[1], p.val[1]));
    }
    *even = vpadalq_u32(*even, vpaddlq_u16(e16));
    *odd = vpadalq_u32(*odd, vpaddlq_u16(o16));
    *squares = vpadalq_u32(*squares, sq32);
  }
}

}  // namespace

// SumRowPairsPlain's sums: whole steps through the lanes, the rest of each
// row pixel by pixel.
PairSums SumRowPairsNeon(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  const size_t steps = count / 32;
  const uint64x2_t zero = vdupq_n_u64(0);
  uint64x2_t greenRed = zero, red = zero, blue = zero, greenBlue = zero, squares = zero;
  RowTotals even{0, 0, 0};
  RowTotals odd{0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    AddSteps(top, steps, &greenRed, &red, &squares);
    AddSteps(top + step, steps, &blue, &greenBlue, &squares);
    AddPixels(top, 32 * steps, count, &even);
    AddPixels(top + step, 32 * steps, count, &odd);
  }
  PairSums s{core::neon::Total(greenRed), core::neon::Total(red), core::neon::Total(blue),
             core::neon::Total(greenBlue), core::neon::Total(squares)};
  AddToPair(even, odd, &s);
  return s;
}

TARNEL_NEON_END

}  // namespace tarnel::antifake

#endif  // TARNEL_ARM_KERNELS
