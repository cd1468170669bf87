// SPDX-License-Identifier: MIT
// The row-pair sums 16 (SSE2) and 32 (AVX2) pixels at a time, both from
// row_pair_sums_body.h.
#include "antifake/raw_block.h"

#if defined(TARNEL_X86_KERNELS)

#  include <immintrin.h>

#  include "antifake/row_pair_totals.h"

namespace tarnel::antifake {

namespace sse2 {

// The 16-byte operations for the shared body, which is included below inside this same namespace.
// The struct has to come first, and the namespace keeps this copy of the templates apart from the
// AVX2 one.
struct Ops {
  using V = __m128i;
  static constexpr size_t kBytes = 16;
  static V Zero() noexcept { return _mm_setzero_si128(); }
  static V Words(int16_t w) noexcept { return _mm_set1_epi16(w); }
  // Unaligned, because a block may start at any even column and rows lie any step apart.
  static V Load(const uint8_t* p) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static V And(V a, V b) noexcept { return _mm_and_si128(a, b); }
  // Brings the odd-offset byte of each lane down and clears the rest. Bytes 10, 20 load as the
  // word 0x140A: And with 0x00FF gives 10, this gives 20.
  static V High8(V a) noexcept { return _mm_srli_epi16(a, 8); }
  static V Add16(V a, V b) noexcept { return _mm_add_epi16(a, b); }
  static V Add32(V a, V b) noexcept { return _mm_add_epi32(a, b); }
  static V Add64(V a, V b) noexcept { return _mm_add_epi64(a, b); }
  // Adds neighbouring 32-bit products. With ones as the second factor it only widens the sums;
  // with a vector and itself it gives squares.
  static V MulAdd16(V a, V b) noexcept { return _mm_madd_epi16(a, b); }
  // Interleaving with zero extends each lane unsigned to 64 bits: lanes 1, 2, 3, 4 become (1, 2)
  // and (3, 4), added to (4, 6).
  static V Widen(V lanes32) noexcept {
    const V zero = _mm_setzero_si128();
    return _mm_add_epi64(_mm_unpacklo_epi32(lanes32, zero), _mm_unpackhi_epi32(lanes32, zero));
  }
  static uint64_t Total(V lanes64) noexcept {
    // The aligned store below needs this alignment.
    alignas(16) uint64_t part[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes64);
    return part[0] + part[1];
  }
};

#  include "antifake/row_pair_sums_body.h"

}  // namespace sse2

PairSums SumRowPairsSse2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  return sse2::SumRowPairsBy<sse2::Ops>(top, step, count, pairs);
}

TARNEL_AVX2_BEGIN

namespace avx2 {

struct Ops {
  using V = __m256i;
  static constexpr size_t kBytes = 32;
  static V Zero() noexcept { return _mm256_setzero_si256(); }
  static V Words(int16_t w) noexcept { return _mm256_set1_epi16(w); }
  static V Load(const uint8_t* p) noexcept {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static V And(V a, V b) noexcept { return _mm256_and_si256(a, b); }
  static V High8(V a) noexcept { return _mm256_srli_epi16(a, 8); }
  static V Add16(V a, V b) noexcept { return _mm256_add_epi16(a, b); }
  static V Add32(V a, V b) noexcept { return _mm256_add_epi32(a, b); }
  static V Add64(V a, V b) noexcept { return _mm256_add_epi64(a, b); }
  static V MulAdd16(V a, V b) noexcept { return _mm256_madd_epi16(a, b); }
  // The unpacks work within each 128-bit half, so lane 0 is added to lane 2 and lane 1 to lane 3.
  // Which lanes meet does not matter, since Total adds all four results.
  static V Widen(V lanes32) noexcept {
    const V zero = _mm256_setzero_si256();
    return _mm256_add_epi64(_mm256_unpacklo_epi32(lanes32, zero),
                            _mm256_unpackhi_epi32(lanes32, zero));
  }
  static uint64_t Total(V lanes64) noexcept {
    alignas(32) uint64_t part[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(part), lanes64);
    return part[0] + part[1] + part[2] + part[3];
  }
};

#  include "antifake/row_pair_sums_body.h"

}  // namespace avx2

PairSums SumRowPairsAvx2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  // A row of 40 pixels is one vector here and two with SSE2; either way the last 8 go through
  // AddPixels.
  return avx2::SumRowPairsBy<avx2::Ops>(top, step, count, pairs);
}

TARNEL_AVX2_END

}  // namespace tarnel::antifake

#endif  // TARNEL_X86_KERNELS
