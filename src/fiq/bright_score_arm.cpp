// SPDX-License-Identifier: MIT
#include "fiq/bright_score.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

#  include "fiq/ratio_segments.h"

namespace tarnel::fiq {
namespace {

TARNEL_NEON_BEGIN

namespace neon {

// Eight pixels a step: which are taken, and their quotients b / max(a, 1),
// are formed in the vector unit, then kept one by one where the pixel is
// taken.  AArch64 divides four lanes at a time; 32-bit NEON has no IEEE
// division (and flushes subnormals), so there each quotient is divided by
// the scalar unit.  No quotient is subnormal: it is 0 or at least 1 / 255.
class Lanes {
 public:
  static constexpr size_t kCount = 8;

  explicit Lanes(int32_t threshold) noexcept
      : one_(vdup_n_u8(1)), level_(vdup_n_u8(static_cast<uint8_t>(threshold))) {}

  size_t Pack(const uint8_t* a, const uint8_t* b, float* quotients, size_t n) const noexcept {
    const uint8x8_t pixels = vld1_u8(a);
    const uint8x8_t taken = vcgt_u8(pixels, level_);
    const uint16x8_t divisor = vmovl_u8(vmax_u8(pixels, one_));
    const uint16x8_t dividend = vmovl_u8(vld1_u8(b));
    alignas(16) float q[8];
    Divide(vmovl_u16(vget_low_u16(dividend)), vmovl_u16(vget_low_u16(divisor)), q);
    Divide(vmovl_u16(vget_high_u16(dividend)), vmovl_u16(vget_high_u16(divisor)), q + 4);
    alignas(8) uint8_t keep[8];
    vst1_u8(keep, vand_u8(taken, one_));
#  pragma GCC unroll 8
    for (int lane = 0; lane < 8; ++lane) {
      quotients[n] = q[lane];
      n += keep[lane];
    }
    return n;
  }

 private:
  static void Divide(uint32x4_t dividend, uint32x4_t divisor, float* q) noexcept {
    const float32x4_t x = vcvtq_f32_u32(dividend);
    const float32x4_t y = vcvtq_f32_u32(divisor);
#  if defined(__aarch64__)
    vst1q_f32(q, vdivq_f32(x, y));
#  else
    alignas(16) float xs[4];
    alignas(16) float ys[4];
    vst1q_f32(xs, x);
    vst1q_f32(ys, y);
#    pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane) q[lane] = xs[lane] / ys[lane];
#  endif
  }

  uint8x8_t one_, level_;
};

#  include "fiq/ratio_packing_body.h"

}  // namespace neon

TARNEL_NEON_END

}  // namespace

// The segment loop is baseline code; it calls the packer.
RatioSum SumRatiosAboveNeon(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept {
  return SumRatiosBySegments<neon::SegmentPacker>(image, ratioImage, rowStep, region, threshold);
}

}  // namespace tarnel::fiq

#endif  // TARNEL_ARM_KERNELS
