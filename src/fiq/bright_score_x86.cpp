// SPDX-License-Identifier: MIT
#include "fiq/bright_score.h"

#if defined(TARNEL_X86_KERNELS)

#  include <immintrin.h>

#  include <cstring>

#  include "fiq/ratio_segments.h"

namespace tarnel::fiq {
namespace {

namespace sse2 {

// Four pixels a step: their quotients stored, then kept one by one where
// the pixel is taken.
class Lanes {
 public:
  static constexpr size_t kCount = 4;

  explicit Lanes(int32_t threshold) noexcept
      : zero_(_mm_setzero_si128()), one_(_mm_set1_epi32(1)), level_(_mm_set1_epi32(threshold)) {}

  size_t Pack(const uint8_t* a, const uint8_t* b, float* quotients, size_t n) const noexcept {
    const __m128i pixels = Widen(a);
    const int taken = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(pixels, level_)));
    const __m128i divisor = _mm_max_epi16(pixels, one_);
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(_mm_cvtepi32_ps(Widen(b)), _mm_cvtepi32_ps(divisor)));
    for (int lane = 0; lane < 4; ++lane) {
      quotients[n] = q[lane];
      n += static_cast<size_t>((taken >> lane) & 1);
    }
    return n;
  }

 private:
  __m128i Widen(const uint8_t* p) const noexcept {
    uint32_t four = 0;
    std::memcpy(&four, p, sizeof four);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero_),
                              zero_);
  }

  __m128i zero_, one_, level_;
};

#  include "fiq/ratio_packing_body.h"

}  // namespace sse2

TARNEL_AVX2_BEGIN

namespace avx2 {

// Eight pixels a step: their quotients permuted so that the taken ones come
// first, all eight stored, and the count moved on by the taken ones.
class Lanes {
 public:
  static constexpr size_t kCount = 8;

  explicit Lanes(int32_t threshold) noexcept
      : one_(_mm_set1_epi8(1)), level_(_mm256_set1_epi32(threshold)) {}

  size_t Pack(const uint8_t* a, const uint8_t* b, float* quotients, size_t n) const noexcept {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    const __m256i pixels = _mm256_cvtepu8_epi32(eight);
    const auto taken = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pixels, level_))));
    const __m256 divisor = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_max_epu8(eight, one_)));
    const __m256 dividend = _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPackOrder.lanes[taken])));
    _mm256_storeu_ps(quotients + n,
                     _mm256_permutevar8x32_ps(_mm256_div_ps(dividend, divisor), order));
    return n + static_cast<size_t>(__builtin_popcount(taken));
  }

 private:
  __m128i one_;
  __m256i level_;
};

#  include "fiq/ratio_packing_body.h"

}  // namespace avx2

}  // namespace

TARNEL_AVX2_END

// The segment loop is baseline code; it calls the packer of each width.
RatioSum SumRatiosAboveSse2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept {
  return SumRatiosBySegments<sse2::SegmentPacker>(image, ratioImage, rowStep, region, threshold);
}

RatioSum SumRatiosAboveAvx2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept {
  return SumRatiosBySegments<avx2::SegmentPacker>(image, ratioImage, rowStep, region, threshold);
}

}  // namespace tarnel::fiq

#endif  // TARNEL_X86_KERNELS
