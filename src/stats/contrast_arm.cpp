// SPDX-License-Identifier: MIT
#include "stats/contrast.h"

#if defined(TARNEL_ARM_KERNELS)

#  include <arm_neon.h>

#  include "core/arith.h"
#  include "core/neon_ops.h"

namespace tarnel::stats {
namespace {

// A 32-bit lane takes at most 4 x 65025 per 16-sample step: flushing every
// 16384 steps keeps it from wrapping.
constexpr size_t kStepsPerFlush = 16384;

// quotient[level] = trunc(level / divisor) for the levels 0 ... 255, with
// every quotient of 255 or more and every unusable one (NaN, infinite) as
// 255: no sample can exceed it, as none can exceed those in the plain loop.
// The divisions are the plain loop's, one at a time in the scalar unit.
// False when some quotient is -1 or less and so does not fit in a byte.
bool ByteQuotients(float divisor, uint8_t* quotient) noexcept {
  for (int level = 0; level < 256; ++level) {
    const float x = static_cast<float>(level) / divisor;
    if (x <= -1.0f) return false;
    int32_t q = 255;
    // Above -1 the quotient truncates to 0 or more.
    if (x < 255.0f && !core::TryTruncToInt32(x, &q)) q = 255;
    quotient[level] = static_cast<uint8_t>(q < 255 ? q : 255);
  }
  return true;
}

// The samples from `from` on, one at a time through the byte table.
uint64_t LoweredSumTail(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                        size_t from, size_t n, const uint8_t* quotient) noexcept {
  uint64_t sum = 0;
  for (size_t i = from; i < n; ++i) {
    const uint32_t q = quotient[subtract[i]];
    if (image[i] > q) sum += static_cast<uint64_t>(weight[i]) * (image[i] - q);
  }
  return sum;
}

}  // namespace

TARNEL_NEON_BEGIN

namespace {

// The products of 16 sample pairs added to four 32-bit lanes, each taking
// at most 4 x 65025.
[[gnu::always_inline]] inline uint32x4_t AddProducts(uint32x4_t lanes, uint8x16_t a,
                                                     uint8x16_t b) noexcept {
  lanes = vpadalq_u16(lanes, core::neon::MulLow(a, b));
  return vpadalq_u16(lanes, core::neon::MulHigh(a, b));
}

// The sum of step(i, lanes) over the whole 16-sample steps i = 0, 16, ...:
// the lanes go to 64 bits before they could wrap, and *done is where the
// steps stop.
template <typename Step>
[[gnu::always_inline]] inline uint64_t SumSteps(size_t n, size_t* done, Step step) noexcept {
  uint64x2_t sum = vdupq_n_u64(0);
  size_t i = 0;
  while (n - i >= 16) {
    uint32x4_t lanes = vdupq_n_u32(0);
    const size_t steps = (n - i) / 16 < kStepsPerFlush ? (n - i) / 16 : kStepsPerFlush;
    for (size_t s = 0; s < steps; ++s, i += 16) lanes = step(i, lanes);
    sum = vpadalq_u32(sum, lanes);
  }
  *done = i;
  return core::neon::Total(sum);
}

// The 256-entry byte table, looked up 16 levels at a time.
class QuotientTable {
 public:
  explicit QuotientTable(const uint8_t* quotient) noexcept {
#  if defined(__aarch64__)
    for (int k = 0; k < 4; ++k) t_[k] = vld1q_u8_x4(quotient + 64 * k);
#  else
    for (int k = 0; k < 8; ++k) {
      t_[k] = {{vld1_u8(quotient + 32 * k), vld1_u8(quotient + 32 * k + 8),
                vld1_u8(quotient + 32 * k + 16), vld1_u8(quotient + 32 * k + 24)}};
    }
#  endif
  }

  // Each part of the table answers the levels of its range; a lookup
  // outside its range leaves the byte as it is.
  uint8x16_t operator()(uint8x16_t level) const noexcept {
#  if defined(__aarch64__)
    const uint8x16_t step = vdupq_n_u8(64);
    uint8x16_t q = vqtbl4q_u8(t_[0], level);
    level = vsubq_u8(level, step);
    q = vqtbx4q_u8(q, t_[1], level);
    level = vsubq_u8(level, step);
    q = vqtbx4q_u8(q, t_[2], level);
    level = vsubq_u8(level, step);
    return vqtbx4q_u8(q, t_[3], level);
#  else
    return vcombine_u8(Half(vget_low_u8(level)), Half(vget_high_u8(level)));
#  endif
  }

 private:
#  if defined(__aarch64__)
  uint8x16x4_t t_[4];
#  else
  uint8x8_t Half(uint8x8_t level) const noexcept {
    const uint8x8_t step = vdup_n_u8(32);
    uint8x8_t q = vtbl4_u8(t_[0], level);
#    pragma GCC unroll 7
    for (int k = 1; k < 8; ++k) {
      level = vsub_u8(level, step);
      q = vtbx4_u8(q, t_[k], level);
    }
    return q;
  }
  uint8x8x4_t t_[8];
#  endif
};

}  // namespace

uint64_t ProductSumNeon(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  size_t done = 0;
  const uint64_t sum = SumSteps(n, &done, [&](size_t i, uint32x4_t lanes) {
    return AddProducts(lanes, vld1q_u8(a + i), vld1q_u8(b + i));
  });
  return sum + ProductSumPlain(a + done, b + done, n - done);
}

uint64_t LoweredProductSumNeon(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                               size_t n, float divisor) noexcept {
  alignas(16) uint8_t quotient[256];
  if (!ByteQuotients(divisor, quotient)) {
    return LoweredProductSumTable(weight, image, subtract, n, divisor);
  }
  const QuotientTable table(quotient);
  size_t done = 0;
  const uint64_t sum = SumSteps(n, &done, [&](size_t i, uint32x4_t lanes) {
    // Unsigned saturation gives image - q where that is positive and 0
    // elsewhere, as the table's 255 does for every unusable quotient.
    const uint8x16_t q = table(vld1q_u8(subtract + i));
    return AddProducts(lanes, vld1q_u8(weight + i), vqsubq_u8(vld1q_u8(image + i), q));
  });
  return sum + LoweredSumTail(weight, image, subtract, done, n, quotient);
}

TARNEL_NEON_END

}  // namespace tarnel::stats

#endif  // TARNEL_ARM_KERNELS
