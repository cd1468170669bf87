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
// are formed in the vector unit.  AArch64 divides four lanes at a time and
// permutes the quotients so that the taken ones come first, stores all
// eight and moves the count on by the taken ones, as AVX2 does.  32-bit
// NEON has no IEEE division (and flushes subnormals), so there each
// quotient is divided by the scalar unit and kept one by one where the
// pixel is taken.  No quotient is subnormal: it is 0 or at least 1 / 255.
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
    const float32x4_t x[2] = {vcvtq_f32_u32(vmovl_u16(vget_low_u16(dividend))),
                              vcvtq_f32_u32(vmovl_u16(vget_high_u16(dividend)))};
    const float32x4_t y[2] = {vcvtq_f32_u32(vmovl_u16(vget_low_u16(divisor))),
                              vcvtq_f32_u32(vmovl_u16(vget_high_u16(divisor)))};
#  if defined(__aarch64__)
    const float32x4_t low = vdivq_f32(x[0], y[0]);
    const float32x4_t high = vdivq_f32(x[1], y[1]);
    const uint8x8_t bits = {1, 2, 4, 8, 16, 32, 64, 128};
    const unsigned mask = vaddv_u8(vand_u8(taken, bits));
    // Byte 4 k + j of the output is byte j of quotient order[k]: the lane
    // numbers four times each, times four, plus 0 ... 3.
    const uint8x16_t order = vreinterpretq_u8_u64(vdupq_n_u64(kPackOrder.lanes[mask]));
    const uint8x16_t within = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const uint8x16_t first = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    const uint8x16_t second = {4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};
    const uint8x16x2_t all = {{vreinterpretq_u8_f32(low), vreinterpretq_u8_f32(high)}};
    const auto pick = [&](uint8x16_t lanes) {
      return vqtbl2q_u8(all, vorrq_u8(vshlq_n_u8(vqtbl1q_u8(order, lanes), 2), within));
    };
    vst1q_u8(reinterpret_cast<uint8_t*>(quotients + n), pick(first));
    vst1q_u8(reinterpret_cast<uint8_t*>(quotients + n + 4), pick(second));
    return n + static_cast<size_t>(__builtin_popcount(mask));
#  else
    alignas(16) float xs[8];
    alignas(16) float ys[8];
#    pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      vst1q_f32(xs + 4 * h, x[h]);
      vst1q_f32(ys + 4 * h, y[h]);
    }
    alignas(8) uint8_t keep[8];
    vst1_u8(keep, vand_u8(taken, one_));
#    pragma GCC unroll 8
    for (int lane = 0; lane < 8; ++lane) {
      quotients[n] = xs[lane] / ys[lane];
      n += keep[lane];
    }
    return n;
#  endif
  }

 private:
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
