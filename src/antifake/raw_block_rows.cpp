#include <algorithm>

#include "antifake/raw_block.h"

#include "core/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::antifake {

RowSums SumRowPlain(const uint8_t* row, size_t count) noexcept {
  RowSums sums{0, 0, 0};
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = row[i];
    if (i % 2 == 0) {
      sums.even += p;
    } else {
      sums.odd += p;
    }
    sums.squares += p * p;
  }
  return sums;
}

RowSums SumRow(const uint8_t* row, size_t count) noexcept {
  if constexpr (!core::kFastPaths) return SumRowPlain(row, count);
  RowSums sums{0, 0, 0};
  size_t i = 0;
#if defined(__SSE2__)
  // A 16-pixel step adds at most 4 x 255^2 to a 32-bit lane of squares;
  // flushing every 8192 steps keeps the lanes below 2^31.
  constexpr size_t kStepsPerFlush = 8192;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  __m128i even = zero;  // two 64-bit lanes each
  __m128i odd = zero;
  while (count - i >= 16) {
    __m128i squares = zero;
    const size_t steps = std::min((count - i) / 16, kStepsPerFlush);
    for (size_t s = 0; s < steps; ++s, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i e = _mm_and_si128(v, lowBytes);  // even offsets, 16-bit lanes
      const __m128i o = _mm_srli_epi16(v, 8);        // odd offsets
      even = _mm_add_epi64(even, _mm_sad_epu8(e, zero));
      odd = _mm_add_epi64(odd, _mm_sad_epu8(o, zero));
      squares = _mm_add_epi32(squares,
                              _mm_add_epi32(_mm_madd_epi16(e, e), _mm_madd_epi16(o, o)));
    }
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), squares);
    sums.squares += static_cast<uint64_t>(part[0]) + part[1] + part[2] + part[3];
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), even);
  sums.even += lanes[0] + lanes[1];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), odd);
  sums.odd += lanes[0] + lanes[1];
#endif
  // i is a multiple of 16, so the tail keeps the parity of the offsets.
  const RowSums tail = SumRowPlain(row + i, count - i);
  sums.even += tail.even;
  sums.odd += tail.odd;
  sums.squares += tail.squares;
  return sums;
}

}  // namespace tarnel::antifake
