// SPDX-License-Identifier: MIT
#include <cstring>

#include "stats/histogram.h"

#if defined(TARNEL_X86_KERNELS)

#  include "core/x86_intrinsics.h"

namespace tarnel::stats {

namespace sse2 {

// The names `Ops` and CountPairsBy recur in three namespaces, so each inclusion of the body binds
// to the width defined just before it and the copies do not collide.
struct Ops {
  static constexpr size_t kBytes = 16;
  static bool AllEqual(const uint8_t* p) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i first = _mm_set1_epi8(static_cast<char>(p[0]));
    // movemask yields one bit a byte, so sixteen equal bytes give 0xFFFF and a single differing
    // byte clears its bit.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) == 0xFFFF;
  }
  // The baseline has no popcnt: the bytes of the equal pairs, 1 each, summed
  // by psadbw.
  static size_t EqualPairs(const uint8_t* p) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Lane i of next holds pair i + 1, so one compare tests eight neighbouring pairs. Two bytes
    // past the block are read, hence RepeatsPairs goes on only while kBytes + 2 samples remain.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    // An equal pair keeps a 1 in both of its bytes, which makes the double count: three equal
    // pairs sum to 6.
    const __m128i ones = _mm_and_si128(_mm_cmpeq_epi16(v, next), _mm_set1_epi8(1));
    const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};

#  include "stats/histogram_pairs_body.h"

}  // namespace sse2

void CountRegionPairsSse2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                          int32_t* counts) noexcept {
  sse2::CountPairsBy(image, rowStep, region, counts);
}

TARNEL_AVX2_BEGIN

namespace avx2 {

struct Ops {
  static constexpr size_t kBytes = 32;
  static bool AllEqual(const uint8_t* p) noexcept {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i first = _mm256_set1_epi8(static_cast<char>(p[0]));
    // The 32 mask bits come back as an int, so all of them set reads as -1.
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, first)) == -1;
  }
  static size_t EqualPairs(const uint8_t* p) noexcept {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    // The mask has two bits for a 16-bit lane, so the popcount is already doubled.
    return static_cast<size_t>(__builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, next)))));
  }
};

#  include "stats/histogram_pairs_body.h"

}  // namespace avx2

// Runs AVX2 instructions, so the processor must have them before this is called.
void CountRegionPairsAvx2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                          int32_t* counts) noexcept {
  avx2::CountPairsBy(image, rowStep, region, counts);
}

TARNEL_AVX2_END

TARNEL_AVX512_BEGIN

namespace avx512 {

struct Ops {
  static constexpr size_t kBytes = 64;
  static bool AllEqual(const uint8_t* p) noexcept {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i first = _mm512_set1_epi8(static_cast<char>(p[0]));
    // A set bit marks a byte that differs from p[0], so an empty mask means a run.
    return _mm512_cmpneq_epi8_mask(v, first) == 0;
  }
  static size_t EqualPairs(const uint8_t* p) noexcept {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i next = _mm512_loadu_si512(p + 2);
    // One bit a pair: doubled, as the narrower kernels count.
    return 2 * static_cast<size_t>(__builtin_popcount(_mm512_cmpeq_epi16_mask(v, next)));
  }
};

#  include "stats/histogram_pairs_body.h"

}  // namespace avx512

// The byte and word compares into masks need AVX-512BW, not just the foundation set.
void CountRegionPairsAvx512(const uint8_t* image, int32_t rowStep, const core::Region& region,
                            int32_t* counts) noexcept {
  avx512::CountPairsBy(image, rowStep, region, counts);
}

TARNEL_AVX512_END

}  // namespace tarnel::stats

#endif  // TARNEL_X86_KERNELS
