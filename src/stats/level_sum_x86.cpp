// SPDX-License-Identifier: MIT
#include "stats/level_sum.h"

#if defined(TARNEL_X86_KERNELS)

#  include "core/x86_intrinsics.h"

namespace tarnel::stats {

namespace sse2 {

struct Ops {
  using V = __m128i;
  static constexpr size_t kBytes = 16;
  static V Zero() noexcept { return _mm_setzero_si128(); }
  static V Load(const uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static V AddBytes(V sums, V v) noexcept {
    // Against zero, the sum of absolute differences is simply the sum of the bytes. Eight bytes of
    // 200 add 1600 to their lane.
    return _mm_add_epi64(sums, _mm_sad_epu8(v, _mm_setzero_si128()));
  }
  static uint64_t Total(V sums) noexcept {
    // Only the low lane can be moved out directly, so unpackhi first brings the high lane down.
    return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};

#  include "stats/level_sum_body.h"

}  // namespace sse2

uint64_t SumLevelsSse2(const uint8_t* samples, size_t n) noexcept {
  return sse2::SumLevelsBy(samples, n);
}

TARNEL_AVX2_BEGIN

namespace avx2 {

struct Ops {
  using V = __m256i;
  // The step also fixes the remainder: for 70 samples, two steps cover 64 and the plain loop adds
  // the last 6.
  static constexpr size_t kBytes = 32;
  static V Zero() noexcept { return _mm256_setzero_si256(); }
  static V Load(const uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static V AddBytes(V sums, V v) noexcept {
    return _mm256_add_epi64(sums, _mm256_sad_epu8(v, _mm256_setzero_si256()));
  }
  static uint64_t Total(V sums) noexcept {
    // Adding the upper half to the lower leaves two 64-bit lanes, which the SSE2 version already
    // knows how to total. The sse2 namespace must therefore come first.
    return sse2::Ops::Total(
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
  }
};

#  include "stats/level_sum_body.h"

}  // namespace avx2

uint64_t SumLevelsAvx2(const uint8_t* samples, size_t n) noexcept {
  return avx2::SumLevelsBy(samples, n);
}

TARNEL_AVX2_END

TARNEL_AVX512_BEGIN

uint64_t SumLevelsAvx512(const uint8_t* samples, size_t n) noexcept {
  const __m512i zero = _mm512_setzero_si512();
  // Two sums, so that consecutive additions do not wait on each other.
  __m512i lanes[2] = {zero, zero};
  size_t i = 0;
  // i advances only when that many samples remain, so the unsigned n - i cannot wrap below zero.
  for (; n - i >= 128; i += 128) {
    const __m512i a = _mm512_loadu_si512(samples + i);
    const __m512i b = _mm512_loadu_si512(samples + i + 64);
    lanes[0] = _mm512_add_epi64(lanes[0], _mm512_sad_epu8(a, zero));
    lanes[1] = _mm512_add_epi64(lanes[1], _mm512_sad_epu8(b, zero));
  }
  // Fewer than 128 samples are left, so this runs at most once.
  for (; n - i >= 64; i += 64) {
    lanes[0] = _mm512_add_epi64(lanes[0], _mm512_sad_epu8(_mm512_loadu_si512(samples + i), zero));
  }
  // This test keeps the shift below 64, as a shift by the full width is undefined. For n = 200,
  // the loops take 128 and 64 samples; the last 8 give a shift by 56 and a mask of 0xFF.
  if (n > i) {
    // The bytes past the end are neither read nor counted.
    const __mmask64 tail = ~0ull >> (64 - (n - i));
    lanes[1] = _mm512_add_epi64(lanes[1],
                                _mm512_sad_epu8(_mm512_maskz_loadu_epi8(tail, samples + i), zero));
  }
  return static_cast<uint64_t>(_mm512_reduce_add_epi64(_mm512_add_epi64(lanes[0], lanes[1])));
}

TARNEL_AVX512_END

}  // namespace tarnel::stats

#endif  // TARNEL_X86_KERNELS
