// SPDX-License-Identifier: MIT
#include "stats/contrast.h"

#include "core/arith.h"
#include "core/region.h"

namespace tarnel::stats {
namespace {

// T / width / height as two single-precision divisions, T = sum >> 8.
float ScaleSum(uint64_t sum, int32_t width, int32_t height) noexcept {
  // The low eight bits of the whole sum are lost here, not those of each product: a single sample
  // with product 240 gives 0.
  const uint64_t shifted = sum >> 8;
  // Each division rounds on its own, so merging them into one by width x height could change the
  // last bit of the result.
  return (static_cast<float>(shifted) / static_cast<float>(width)) / static_cast<float>(height);
}

// Below this many samples the division table costs more than it saves.
constexpr size_t kTableMinSamples = 512;

// The same for the byte table of the vector kernels, which is built eight
// divisions at a time.
constexpr size_t kByteTableMinSamples = 64;

}  // namespace

uint64_t ProductSumPlain(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(a[i]) * b[i];
  return sum;
}

// With a divisor of 6, a subtract level of 60 lowers an image level of 100 to 90. A negative
// divisor gives negative quotients, which raise the image level instead.
uint64_t LoweredProductSumPlain(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int32_t q = 0;
    // NaN, infinite or out-of-range quotients add nothing.
    if (!core::TryTruncToInt32(static_cast<float>(subtract[i]) / divisor, &q)) continue;
    // A tiny negative divisor can bring q close to the lowest 32-bit value, where a 32-bit
    // subtraction would overflow.
    const int64_t d = static_cast<int64_t>(image[i]) - q;
    if (d > 0) sum += static_cast<uint64_t>(weight[i]) * static_cast<uint64_t>(d);
  }
  return sum;
}

uint64_t LoweredProductSumTable(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept {
  // An unusable quotient becomes one no sample can exceed, so it adds nothing.
  constexpr int64_t kNever = int64_t{1} << 40;
  // Entries are 64 bits wide to hold kNever, which lies beyond every quotient that fits in 32
  // bits.
  int64_t quotient[256];
  for (int level = 0; level < 256; ++level) {
    int32_t q = 0;
    quotient[level] = core::TryTruncToInt32(static_cast<float>(level) / divisor, &q) ? q : kNever;
  }
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int64_t d = static_cast<int64_t>(image[i]) - quotient[subtract[i]];
    if (d > 0) sum += static_cast<uint64_t>(weight[i]) * static_cast<uint64_t>(d);
  }
  return sum;
}

namespace {

uint64_t ProductSum(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  return TARNEL_DISPATCH_AVX512(ProductSum, a, b, n);
}

uint64_t LoweredProductSum(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                           size_t n, float divisor) noexcept {
  if constexpr (!core::kFastPaths) {
    return LoweredProductSumPlain(weight, image, subtract, n, divisor);
  }
#if defined(TARNEL_X86_KERNELS)
  if (n >= kByteTableMinSamples) {
    if (core::HasAvx512()) return LoweredProductSumAvx512(weight, image, subtract, n, divisor);
    if (core::HasAvx2()) return LoweredProductSumAvx2(weight, image, subtract, n, divisor);
  }
#elif defined(TARNEL_ARM_KERNELS)
  // Its byte table is built one division at a time, as the plain table is.
  if (n >= kTableMinSamples && core::HasNeon()) {
    return LoweredProductSumNeon(weight, image, subtract, n, divisor);
  }
#endif
  return n >= kTableMinSamples ? LoweredProductSumTable(weight, image, subtract, n, divisor)
                               : LoweredProductSumPlain(weight, image, subtract, n, divisor);
}

}  // namespace

// A 2 x 2 plane with all weights 128 and all levels 100 sums to 51200, which shifts to 200 and
// divides to 50.
float PlaneContrast(const uint8_t* weight, const uint8_t* image, int32_t width,
                    int32_t height) noexcept {
  const int64_t n = core::SampleCount(width, height);
  // Returning here keeps a zero dimension out of the divisions and a negative count out of the
  // conversion to size_t.
  if (n <= 0) return 0.0f;
  const size_t count = static_cast<size_t>(n);
  return ScaleSum(ProductSum(weight, image, count), width, height);
}

float PlaneContrastLowered(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                           int32_t width, int32_t height, float divisor) noexcept {
  const int64_t n = core::SampleCount(width, height);
  if (n <= 0) return 0.0f;
  const size_t count = static_cast<size_t>(n);
  return ScaleSum(LoweredProductSum(weight, image, subtract, count, divisor), width, height);
}

}  // namespace tarnel::stats
