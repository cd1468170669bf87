// SPDX-License-Identifier: MIT
#include "stats/level_sum.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

namespace tarnel::stats {

TARNEL_NEON_BEGIN

uint64_t SumLevelsNeon(const uint8_t* samples, size_t n) noexcept {
  // Two 16-bit sums of byte pairs, for two vectors a step; a lane takes at
  // most 2 x 255 a vector, so 128 vectors fit before it goes to the 64-bit
  // lanes.
  constexpr size_t kVectorsPerFlush = 128;
  uint64x2_t total = vdupq_n_u64(0);
  size_t i = 0;
  while (n - i >= 32) {
    uint16x8_t pairs0 = vdupq_n_u16(0);
    uint16x8_t pairs1 = vdupq_n_u16(0);
    const size_t steps = (n - i) / 32 < kVectorsPerFlush ? (n - i) / 32 : kVectorsPerFlush;
    for (size_t s = 0; s < steps; ++s, i += 32) {
      pairs0 = vpadalq_u8(pairs0, vld1q_u8(samples + i));
      pairs1 = vpadalq_u8(pairs1, vld1q_u8(samples + i + 16));
    }
    total = vpadalq_u32(total, vpaddlq_u16(pairs0));
    total = vpadalq_u32(total, vpaddlq_u16(pairs1));
  }
  if (n - i >= 16) {
    total = vpadalq_u32(total, vpaddlq_u16(vpaddlq_u8(vld1q_u8(samples + i))));
    i += 16;
  }
  return vgetq_lane_u64(total, 0) + vgetq_lane_u64(total, 1) + SumLevelsPlain(samples + i, n - i);
}

TARNEL_NEON_END

}  // namespace tarnel::stats

#endif  // TARNEL_ARM_KERNELS
