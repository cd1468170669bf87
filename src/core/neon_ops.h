// SPDX-License-Identifier: MIT
// Small NEON helpers that AArch64 has as single instructions and 32-bit ARM
// spells from halves, for the files with ARM kernels.  Include only inside
// `#if defined(TARNEL_ARM_KERNELS)`; the helpers are compiled for NEON.
#pragma once

#include <arm_neon.h>

namespace tarnel::core::neon {

TARNEL_NEON_BEGIN

// The products of the high eight byte pairs, as 16-bit lanes.
[[gnu::always_inline]] inline uint16x8_t MulHigh(uint8x16_t a, uint8x16_t b) noexcept {
#if defined(__aarch64__)
  return vmull_high_u8(a, b);
#else
  return vmull_u8(vget_high_u8(a), vget_high_u8(b));
#endif
}

// The products of the low eight byte pairs, as 16-bit lanes.
[[gnu::always_inline]] inline uint16x8_t MulLow(uint8x16_t a, uint8x16_t b) noexcept {
  return vmull_u8(vget_low_u8(a), vget_low_u8(b));
}

// The sum of the two 64-bit lanes.
[[gnu::always_inline]] inline uint64_t Total(uint64x2_t v) noexcept {
  return vgetq_lane_u64(v, 0) + vgetq_lane_u64(v, 1);
}

TARNEL_NEON_END

}  // namespace tarnel::core::neon
