#include "stats/contrast.h"

#include <algorithm>

#include "core/arith.h"
#include "core/fast_paths.h"
#include "core/region.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::stats {
namespace {

// T / width / height as two single-precision divisions, T = sum >> 8.
float ScaleSum(uint64_t sum, int32_t width, int32_t height) noexcept {
  const uint64_t shifted = sum >> 8;
  return (static_cast<float>(shifted) / static_cast<float>(width)) / static_cast<float>(height);
}

// Below this many samples the division table costs more than it saves.
constexpr size_t kTableMinSamples = 512;

}  // namespace

uint64_t ProductSumPlain(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(a[i]) * b[i];
  return sum;
}

uint64_t ProductSumVector(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Each 16-byte step adds at most 2 x 2 x 65025 to a 32-bit lane; flushing
  // to 64 bits every 16384 steps keeps the lanes from wrapping.
  constexpr size_t kStepsPerFlush = 16384;
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    const size_t steps = std::min((n - i) / 16, kStepsPerFlush);
    for (size_t s = 0; s < steps; ++s, i += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpacklo_epi8(va, zero),
                                                  _mm_unpacklo_epi8(vb, zero)));
      lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpackhi_epi8(va, zero),
                                                  _mm_unpackhi_epi8(vb, zero)));
    }
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
    sum += static_cast<uint64_t>(part[0]) + part[1] + part[2] + part[3];
  }
#endif
  return sum + ProductSumPlain(a + i, b + i, n - i);
}

uint64_t LoweredProductSumPlain(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int32_t q = 0;
    // NaN, infinite or out-of-range quotients add nothing.
    if (!core::TryTruncToInt32(static_cast<float>(subtract[i]) / divisor, &q)) continue;
    const int64_t d = static_cast<int64_t>(image[i]) - q;
    if (d > 0) sum += static_cast<uint64_t>(weight[i]) * static_cast<uint64_t>(d);
  }
  return sum;
}

uint64_t LoweredProductSumTable(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept {
  // An unusable quotient becomes one no sample can exceed, so it adds nothing.
  constexpr int64_t kNever = int64_t{1} << 40;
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

float PlaneContrast(const uint8_t* weight, const uint8_t* image, int32_t width,
                    int32_t height) noexcept {
  const int64_t n = core::SampleCount(width, height);
  if (n <= 0) return 0.0f;
  const size_t count = static_cast<size_t>(n);
  const uint64_t sum = core::kFastPaths ? ProductSumVector(weight, image, count)
                                        : ProductSumPlain(weight, image, count);
  return ScaleSum(sum, width, height);
}

float PlaneContrastLowered(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                           int32_t width, int32_t height, float divisor) noexcept {
  const int64_t n = core::SampleCount(width, height);
  if (n <= 0) return 0.0f;
  const size_t count = static_cast<size_t>(n);
  const uint64_t sum = core::kFastPaths && count >= kTableMinSamples
                           ? LoweredProductSumTable(weight, image, subtract, count, divisor)
                           : LoweredProductSumPlain(weight, image, subtract, count, divisor);
  return ScaleSum(sum, width, height);
}

}  // namespace tarnel::stats
