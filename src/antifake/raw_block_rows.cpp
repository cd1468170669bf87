// SPDX-License-Identifier: MIT
#include "antifake/raw_block.h"

#include "core/cpu_features.h"
#include "core/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TARNEL_HAVE_X86_KERNELS)
#include <immintrin.h>
#endif

namespace tarnel::antifake {
namespace {

// Sums of one row's pixels at even and odd offsets, and of their squares.
struct RowTotals {
  uint64_t even;
  uint64_t odd;
  uint64_t squares;
};

// Adds the pixels row[from] ... row[count - 1]; `from` is even, so every
// offset keeps its parity.
void AddPixels(const uint8_t* row, size_t from, size_t count, RowTotals* t) noexcept {
  for (size_t i = from; i < count; ++i) {
    const uint32_t p = row[i];
    if (i % 2 == 0) {
      t->even += p;
    } else {
      t->odd += p;
    }
    t->squares += p * p;
  }
}

void AddToPair(const RowTotals& even, const RowTotals& odd, PairSums* s) noexcept {
  s->greenRed += even.even;
  s->red += even.odd;
  s->blue += odd.even;
  s->greenBlue += odd.odd;
  s->squares += even.squares + odd.squares;
}

// Both kernels count the pixels of a vector in 16-bit lanes, one lane per
// even and one per odd offset, and their squares in 32-bit lanes.  A 16-bit
// lane takes 128 pixels of at most 255 before it would pass 2^15 (the
// widening multiply-add reads it as signed); the squares reach at most
// 128 x 4 x 255^2 per 32-bit lane by then.
constexpr size_t kVectorsPerFlush = 128;

}  // namespace

PairSums SumRowPairsPlain(const uint8_t* top, ptrdiff_t step, size_t count,
                          int32_t pairs) noexcept {
  PairSums s{0, 0, 0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    RowTotals even{0, 0, 0};
    RowTotals odd{0, 0, 0};
    AddPixels(top, 0, count, &even);
    AddPixels(top + step, 0, count, &odd);
    AddToPair(even, odd, &s);
  }
  return s;
}

#if defined(__SSE2__)

namespace {

// Four 32-bit lanes added pairwise into two 64-bit lanes.
inline __m128i Widen(__m128i lanes32) noexcept {
  const __m128i zero = _mm_setzero_si128();
  return _mm_add_epi64(_mm_unpacklo_epi32(lanes32, zero), _mm_unpackhi_epi32(lanes32, zero));
}

// Adds the first 16 x vectors pixels of a row to two 64-bit lanes each.
void AddVectorsSse2(const uint8_t* row, size_t vectors, __m128i* even, __m128i* odd,
                    __m128i* squares) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i ones = _mm_set1_epi16(1);
  size_t v = 0;
  while (v < vectors) {
    const size_t end = vectors - v < kVectorsPerFlush ? vectors : v + kVectorsPerFlush;
    __m128i e16 = zero;
    __m128i o16 = zero;
    __m128i sq32 = zero;
    for (; v + 2 <= end; v += 2) {
      const auto* at = reinterpret_cast<const __m128i*>(row + 16 * v);
      const __m128i p = _mm_loadu_si128(at);
      const __m128i q = _mm_loadu_si128(at + 1);
      const __m128i pe = _mm_and_si128(p, lowBytes);
      const __m128i po = _mm_srli_epi16(p, 8);
      const __m128i qe = _mm_and_si128(q, lowBytes);
      const __m128i qo = _mm_srli_epi16(q, 8);
      e16 = _mm_add_epi16(e16, _mm_add_epi16(pe, qe));
      o16 = _mm_add_epi16(o16, _mm_add_epi16(po, qo));
      const __m128i pSquares = _mm_add_epi32(_mm_madd_epi16(pe, pe), _mm_madd_epi16(po, po));
      const __m128i qSquares = _mm_add_epi32(_mm_madd_epi16(qe, qe), _mm_madd_epi16(qo, qo));
      sq32 = _mm_add_epi32(sq32, _mm_add_epi32(pSquares, qSquares));
    }
    if (v < end) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * v));
      const __m128i e = _mm_and_si128(p, lowBytes);
      const __m128i o = _mm_srli_epi16(p, 8);
      e16 = _mm_add_epi16(e16, e);
      o16 = _mm_add_epi16(o16, o);
      sq32 = _mm_add_epi32(sq32, _mm_add_epi32(_mm_madd_epi16(e, e), _mm_madd_epi16(o, o)));
      ++v;
    }
    *even = _mm_add_epi64(*even, Widen(_mm_madd_epi16(e16, ones)));
    *odd = _mm_add_epi64(*odd, Widen(_mm_madd_epi16(o16, ones)));
    *squares = _mm_add_epi64(*squares, Widen(sq32));
  }
}

uint64_t LaneSum(__m128i lanes64) noexcept {
  alignas(16) uint64_t part[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes64);
  return part[0] + part[1];
}

}  // namespace

PairSums SumRowPairsSse2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  const size_t vectors = count / 16;
  const __m128i zero = _mm_setzero_si128();
  __m128i greenRed = zero, red = zero, blue = zero, greenBlue = zero, squares = zero;
  RowTotals even{0, 0, 0};
  RowTotals odd{0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    AddVectorsSse2(top, vectors, &greenRed, &red, &squares);
    AddVectorsSse2(top + step, vectors, &blue, &greenBlue, &squares);
    AddPixels(top, 16 * vectors, count, &even);
    AddPixels(top + step, 16 * vectors, count, &odd);
  }
  PairSums s{LaneSum(greenRed), LaneSum(red), LaneSum(blue), LaneSum(greenBlue), LaneSum(squares)};
  AddToPair(even, odd, &s);
  return s;
}

#else

PairSums SumRowPairsSse2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  return SumRowPairsPlain(top, step, count, pairs);
}

#endif

#if defined(TARNEL_HAVE_X86_KERNELS)

namespace {

// Eight 32-bit lanes added pairwise into four 64-bit lanes.
TARNEL_AVX2 inline __m256i Widen(__m256i lanes32) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_add_epi64(_mm256_unpacklo_epi32(lanes32, zero),
                          _mm256_unpackhi_epi32(lanes32, zero));
}

// Adds the first 32 x vectors pixels of a row to four 64-bit lanes each.
TARNEL_AVX2 void AddVectorsAvx2(const uint8_t* row, size_t vectors, __m256i* even, __m256i* odd,
                                __m256i* squares) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i ones = _mm256_set1_epi16(1);
  size_t v = 0;
  while (v < vectors) {
    const size_t end = vectors - v < kVectorsPerFlush ? vectors : v + kVectorsPerFlush;
    __m256i e16 = zero;
    __m256i o16 = zero;
    __m256i sq32 = zero;
    // Two vectors a step: the loop's own instructions are a fair part of a
    // one-vector step.
    for (; v + 2 <= end; v += 2) {
      const auto* at = reinterpret_cast<const __m256i*>(row + 32 * v);
      const __m256i p = _mm256_loadu_si256(at);
      const __m256i q = _mm256_loadu_si256(at + 1);
      const __m256i pe = _mm256_and_si256(p, lowBytes);
      const __m256i po = _mm256_srli_epi16(p, 8);
      const __m256i qe = _mm256_and_si256(q, lowBytes);
      const __m256i qo = _mm256_srli_epi16(q, 8);
      e16 = _mm256_add_epi16(e16, _mm256_add_epi16(pe, qe));
      o16 = _mm256_add_epi16(o16, _mm256_add_epi16(po, qo));
      const __m256i pSquares =
          _mm256_add_epi32(_mm256_madd_epi16(pe, pe), _mm256_madd_epi16(po, po));
      const __m256i qSquares =
          _mm256_add_epi32(_mm256_madd_epi16(qe, qe), _mm256_madd_epi16(qo, qo));
      sq32 = _mm256_add_epi32(sq32, _mm256_add_epi32(pSquares, qSquares));
    }
    if (v < end) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * v));
      const __m256i e = _mm256_and_si256(p, lowBytes);
      const __m256i o = _mm256_srli_epi16(p, 8);
      e16 = _mm256_add_epi16(e16, e);
      o16 = _mm256_add_epi16(o16, o);
      sq32 = _mm256_add_epi32(sq32,
                              _mm256_add_epi32(_mm256_madd_epi16(e, e), _mm256_madd_epi16(o, o)));
      ++v;
    }
    *even = _mm256_add_epi64(*even, Widen(_mm256_madd_epi16(e16, ones)));
    *odd = _mm256_add_epi64(*odd, Widen(_mm256_madd_epi16(o16, ones)));
    *squares = _mm256_add_epi64(*squares, Widen(sq32));
  }
}

TARNEL_AVX2 uint64_t LaneSum(__m256i lanes64) noexcept {
  alignas(32) uint64_t part[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(part), lanes64);
  return part[0] + part[1] + part[2] + part[3];
}

}  // namespace

TARNEL_AVX2 PairSums SumRowPairsAvx2(const uint8_t* top, ptrdiff_t step, size_t count,
                                     int32_t pairs) noexcept {
  const size_t vectors = count / 32;
  const __m256i zero = _mm256_setzero_si256();
  __m256i greenRed = zero, red = zero, blue = zero, greenBlue = zero, squares = zero;
  RowTotals even{0, 0, 0};
  RowTotals odd{0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    AddVectorsAvx2(top, vectors, &greenRed, &red, &squares);
    AddVectorsAvx2(top + step, vectors, &blue, &greenBlue, &squares);
    AddPixels(top, 32 * vectors, count, &even);
    AddPixels(top + step, 32 * vectors, count, &odd);
  }
  PairSums s{LaneSum(greenRed), LaneSum(red), LaneSum(blue), LaneSum(greenBlue), LaneSum(squares)};
  AddToPair(even, odd, &s);
  return s;
}

#else

PairSums SumRowPairsAvx2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  return SumRowPairsSse2(top, step, count, pairs);
}

#endif

PairSums SumRowPairs(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  if constexpr (!core::kFastPaths) return SumRowPairsPlain(top, step, count, pairs);
  if (core::HasAvx2()) return SumRowPairsAvx2(top, step, count, pairs);
  return SumRowPairsSse2(top, step, count, pairs);
}

}  // namespace tarnel::antifake
