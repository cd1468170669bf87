// SPDX-License-Identifier: MIT
#include "stats/contrast.h"

#if defined(TARNEL_X86_KERNELS)

#  include <algorithm>
#  include <cmath>

#  include "core/x86_intrinsics.h"

namespace tarnel::stats {

uint64_t ProductSumSse2(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint64_t sum = 0;
  size_t i = 0;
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
      lanes = _mm_add_epi32(
          lanes, _mm_madd_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)));
      lanes = _mm_add_epi32(
          lanes, _mm_madd_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
    }
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
    sum += static_cast<uint64_t>(part[0]) + part[1] + part[2] + part[3];
  }
  return sum + ProductSumPlain(a + i, b + i, n - i);
}

TARNEL_AVX2_BEGIN

namespace {

// 32 bytes from anywhere.  lddqu rather than loadu: GCC folds a loadu into
// the first instruction that uses it and loads again for the second.
inline __m256i Load32(const uint8_t* p) noexcept {
  return _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sum of the even-byte and odd-byte products of 32 sample pairs, as 32-bit
// lanes: the bytes are split by mask and shift instead of unpacking, and
// each lane receives at most 4 x 65025.
inline __m256i ProductLanes(__m256i a, __m256i b) noexcept {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i even = _mm256_madd_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
  const __m256i odd = _mm256_madd_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
  return _mm256_add_epi32(even, odd);
}

// Adds the eight 32-bit lanes to a 64-bit total.
inline uint64_t SumLanes(__m256i lanes) noexcept {
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(lanes)),
                                        _mm256_cvtepu32_epi64(_mm256_extracti128_si256(lanes, 1)));
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<uint64_t>(_mm_extract_epi64(half, 1));
}

// A 32-bit lane takes at most 4 x 65025 per 32-sample step: flushing every
// 16384 steps keeps it from wrapping.
constexpr size_t kAvx2StepsPerFlush = 16384;

// quotient[level] = trunc(level / divisor) for the levels 0 ... 255, with
// every quotient of 255 or more and every unusable one (NaN, infinite) as
// 255: no sample can exceed it, as none can exceed those in the plain loop.
// The divisions are the plain loop's, eight lanes at a time and each
// correctly rounded.  False when some quotient is -1 or less and so does not
// fit in a byte.
bool ByteQuotients(float divisor, uint8_t* quotient) noexcept {
  const __m256 d = _mm256_set1_ps(divisor);
  const __m256 top = _mm256_set1_ps(255.0f);
  const __m256i eight = _mm256_set1_epi32(8);
  // packus leaves the four quarters of a 32-level block interleaved by dword.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i levels = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256 negative = _mm256_setzero_ps();
  for (int block = 0; block < 256; block += 32) {
    __m256i q[4];
#  pragma GCC unroll 4
    for (__m256i& part : q) {
      // min returns its second operand for a NaN first one, so NaN becomes 255.
      const __m256 x = _mm256_min_ps(_mm256_div_ps(_mm256_cvtepi32_ps(levels), d), top);
      negative = _mm256_or_ps(negative, _mm256_cmp_ps(x, _mm256_set1_ps(-1.0f), _CMP_LE_OQ));
      // Above -1 the quotient truncates to 0 or more; the lanes at -1 or
      // below void the table.
      part = _mm256_cvttps_epi32(_mm256_max_ps(x, _mm256_setzero_ps()));
      levels = _mm256_add_epi32(levels, eight);
    }
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotient + block),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
  return _mm256_movemask_ps(negative) == 0;
}

// A byte quotient table can also be reproduced as
// (((level << 8) x multiplier) >> 16) >> shift, which the vector unit forms
// sixteen levels at a time.  Divisors such as 6, 2 or 7.5 have one; a
// divisor whose rounded quotient reaches an integer that the exact one
// misses, such as 1.0125, may have none.
struct QuotientMultiplier {
  uint16_t multiplier;
  int shift;  // 0 ... 15
};

// Whether the multiplier gives every entry of the table, tried on all 256
// levels at once.
bool Reproduces(const QuotientMultiplier& m, const uint8_t* quotient) noexcept {
  const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(m.multiplier));
  const __m128i shift = _mm_cvtsi32_si128(m.shift);
  const __m256i sixteen = _mm256_set1_epi16(16);
  __m256i levels = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m256i differ = _mm256_setzero_si256();
  for (int block = 0; block < 256; block += 16) {
    const __m256i q =
        _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(levels, 8), factor), shift);
    const __m256i expected =
        _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(quotient + block)));
    differ = _mm256_or_si256(differ, _mm256_xor_si256(q, expected));
    levels = _mm256_add_epi16(levels, sixteen);
  }
  return _mm256_testz_si256(differ, differ) != 0;
}

// Looks for a multiplier for a divisor of 1 or more, whose quotients all lie
// in 0 ... 255.  The shift is the largest that keeps the multiplier in 16
// bits, for the finest step; the candidates are the two multiples of the
// step nearest 1 / divisor from above and below, and the table has the last
// word.
bool FindQuotientMultiplier(float divisor, const uint8_t* quotient,
                            QuotientMultiplier* out) noexcept {
  if (!(divisor >= 1.0f)) return false;
  for (int shift = 15; shift >= 0; --shift) {
    // 2^(shift + 8) / divisor lies in [0, 2^23]: it converts safely.
    const float ideal = std::ceil(static_cast<float>(uint32_t{1} << (shift + 8)) / divisor);
    if (ideal > 65535.0f) continue;
    const auto upper = static_cast<uint16_t>(ideal);
    for (const uint16_t candidate : {upper, static_cast<uint16_t>(upper - 1)}) {
      if (candidate > upper) continue;  // upper was 0
      const QuotientMultiplier m{candidate, shift};
      if (Reproduces(m, quotient)) {
        *out = m;
        return true;
      }
    }
    return false;
  }
  return false;
}

// The sum of step(i), eight 32-bit lanes, over the whole 32-sample steps
// i = 0, 32, ...: the lanes go to 64 bits before they could wrap, and *done
// is where the steps stop.
template <typename Step>
uint64_t SumSteps(size_t n, size_t* done, Step step) noexcept {
  uint64_t sum = 0;
  size_t i = 0;
  while (n - i >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    const size_t steps = std::min((n - i) / 32, kAvx2StepsPerFlush);
    for (size_t s = 0; s < steps; ++s, i += 32) lanes = _mm256_add_epi32(lanes, step(i));
    sum += SumLanes(lanes);
  }
  *done = i;
  return sum;
}

// image - q where that is positive, times the weight, summed; q from the
// multiplier, in 16-bit lanes of the even and of the odd samples.
uint64_t LoweredSumMultiplied(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                              size_t n, const QuotientMultiplier& m, size_t* done) noexcept {
  const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(m.multiplier));
  const __m128i shift = _mm_cvtsi32_si128(m.shift);
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  return SumSteps(n, done, [&](size_t i) {
    const __m256i level = Load32(subtract + i);
    const __m256i value = Load32(image + i);
    const __m256i w = Load32(weight + i);
    // The levels arrive shifted up by 8 as the multiplication wants them.
    const __m256i qEven =
        _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(level, 8), factor), shift);
    const __m256i qOdd =
        _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_and_si256(level, high), factor), shift);
    // Unsigned saturation gives image - q where that is positive and 0 elsewhere.
    const __m256i even = _mm256_subs_epu16(_mm256_and_si256(value, low), qEven);
    const __m256i odd = _mm256_subs_epu16(_mm256_srli_epi16(value, 8), qOdd);
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(w, low), even),
                            _mm256_madd_epi16(_mm256_srli_epi16(w, 8), odd));
  });
}

// The same with q looked up in the byte table, for any divisor.
uint64_t LoweredSumShuffled(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                            size_t n, const uint8_t* quotient, size_t* done) noexcept {
  // Sixteen tables of sixteen quotients, one per high nibble of the level,
  // in both 128-bit halves for the in-lane byte shuffle.
  __m256i table[16];
#  pragma GCC unroll 16
  for (int t = 0; t < 16; ++t) {
    table[t] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(quotient + 16 * t)));
  }
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  return SumSteps(n, done, [&](size_t i) {
    const __m256i level = Load32(subtract + i);
    const __m256i column = _mm256_and_si256(level, lowNibble);
    __m256i pick[16];
#  pragma GCC unroll 16
    for (int t = 0; t < 16; ++t) pick[t] = _mm256_shuffle_epi8(table[t], column);
    // The high nibble chooses among the sixteen lookups one bit at a time:
    // blendv tests the top bit of each byte, so bit b is shifted up to 7.
    // A 16-bit shift is enough, as no bit crosses into the top of a byte.
    const __m256i bit4 = _mm256_slli_epi16(level, 3);
#  pragma GCC unroll 8
    for (int t = 0; t < 8; ++t) pick[t] = _mm256_blendv_epi8(pick[2 * t], pick[2 * t + 1], bit4);
    const __m256i bit5 = _mm256_slli_epi16(level, 2);
#  pragma GCC unroll 4
    for (int t = 0; t < 4; ++t) pick[t] = _mm256_blendv_epi8(pick[2 * t], pick[2 * t + 1], bit5);
    const __m256i bit6 = _mm256_slli_epi16(level, 1);
#  pragma GCC unroll 2
    for (int t = 0; t < 2; ++t) pick[t] = _mm256_blendv_epi8(pick[2 * t], pick[2 * t + 1], bit6);
    const __m256i q = _mm256_blendv_epi8(pick[0], pick[1], level);
    const __m256i lowered = _mm256_subs_epu8(Load32(image + i), q);
    return ProductLanes(Load32(weight + i), lowered);
  });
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

uint64_t ProductSumAvx2(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint64_t sum = 0;
  size_t i = 0;
  while (n - i >= 32) {
    // Two chains, so that the additions do not wait on each other.
    __m256i lanes0 = _mm256_setzero_si256(), lanes1 = _mm256_setzero_si256();
    const size_t steps = std::min((n - i) / 32, kAvx2StepsPerFlush);
    size_t s = 0;
    for (; s + 2 <= steps; s += 2, i += 64) {
      lanes0 = _mm256_add_epi32(lanes0, ProductLanes(Load32(a + i), Load32(b + i)));
      lanes1 = _mm256_add_epi32(lanes1, ProductLanes(Load32(a + i + 32), Load32(b + i + 32)));
    }
    if (s < steps) {
      lanes0 = _mm256_add_epi32(lanes0, ProductLanes(Load32(a + i), Load32(b + i)));
      i += 32;
    }
    sum += SumLanes(lanes0) + SumLanes(lanes1);
  }
  return sum + ProductSumSse2(a + i, b + i, n - i);
}

uint64_t LoweredProductSumAvx2(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                               size_t n, float divisor) noexcept {
  alignas(32) uint8_t quotient[256];
  if (!ByteQuotients(divisor, quotient)) {
    return LoweredProductSumTable(weight, image, subtract, n, divisor);
  }
  QuotientMultiplier m{};
  size_t done = 0;
  const uint64_t sum = FindQuotientMultiplier(divisor, quotient, &m)
                           ? LoweredSumMultiplied(weight, image, subtract, n, m, &done)
                           : LoweredSumShuffled(weight, image, subtract, n, quotient, &done);
  return sum + LoweredSumTail(weight, image, subtract, done, n, quotient);
}

TARNEL_AVX2_END

TARNEL_AVX512_BEGIN

namespace {

// The products of 64 byte pairs by vpdpbusd, which multiplies unsigned
// bytes by signed ones: a x b = a x (b - 128) + 128 a, so `dot` takes
// a x (b - 128), four products to a 32-bit lane, and `level` the sum of
// a, for 128 x level to be added when the lanes are flushed.  A step adds
// at most 4 x 255 x 128 in magnitude to a lane of `dot` (the additions
// wrap, never saturate), 4 x 255 to one of `level`.
struct ProductLanes512 {
  __m512i dot, level;

  ProductLanes512() noexcept : dot(_mm512_setzero_si512()), level(_mm512_setzero_si512()) {}
  void Add(__m512i a, __m512i b) noexcept {
    dot = _mm512_dpbusd_epi32(dot, a, _mm512_xor_si512(b, _mm512_set1_epi8(-128)));
    level = _mm512_dpbusd_epi32(level, a, _mm512_set1_epi8(1));
  }
};

// The eight 32-bit lanes as signed numbers, added.
inline int64_t SumSignedLanes(__m256i lanes) noexcept {
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)),
                                        _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)));
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
  return _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
}

// The sum of the products the lanes hold.
inline uint64_t Total(const ProductLanes512& lanes) noexcept {
  const int64_t dot = SumSignedLanes(_mm512_castsi512_si256(lanes.dot)) +
                      SumSignedLanes(_mm512_extracti64x4_epi64(lanes.dot, 1));
  const uint64_t level = SumLanes(_mm512_castsi512_si256(lanes.level)) +
                         SumLanes(_mm512_extracti64x4_epi64(lanes.level, 1));
  // dot may be negative; the whole is not, and wraps back into range.
  return static_cast<uint64_t>(dot) + 128 * level;
}

// The bytes of the next `count` samples, zero beyond them: the masked load
// reads nothing past the plane.
inline __m512i LoadTail(const uint8_t* p, size_t count) noexcept {
  const __mmask64 lanes = count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
  return _mm512_maskz_loadu_epi8(lanes, p);
}

// Two sets of lanes take the steps in turn, so that no dot product waits on
// the one before; 8192 step pairs give each set at most 2^30 in magnitude,
// and the two together stay inside the signed 32-bit range.
constexpr size_t kAvx512PairsPerFlush = 8192;

// The sum of step(i, lanes) over the whole 64-sample steps from 0 on, and
// then over the last samples, `count` at a time, through masked loads;
// step(i, count, lanes) adds the products of samples i ... i + count - 1.
template <typename Step>
uint64_t SumSteps512(size_t n, Step step) noexcept {
  uint64_t sum = 0;
  size_t i = 0;
  while (n - i >= 128) {
    ProductLanes512 first, second;
    const size_t pairs = std::min((n - i) / 128, kAvx512PairsPerFlush);
    for (size_t s = 0; s < pairs; ++s, i += 128) {
      step(i, 64, &first);
      step(i + 64, 64, &second);
    }
    first.dot = _mm512_add_epi32(first.dot, second.dot);
    first.level = _mm512_add_epi32(first.level, second.level);
    sum += Total(first);
  }
  ProductLanes512 last;
  for (; i < n; i += 64) step(i, std::min<size_t>(n - i, 64), &last);
  return sum + Total(last);
}

// The quotient of each of 64 levels from the byte table held in four
// registers of 64 entries: the low seven bits pick among two of them, the
// top bit between the two pairs.
struct QuotientTable {
  __m512i t[4];

  explicit QuotientTable(const uint8_t* quotient) noexcept {
    for (int k = 0; k < 4; ++k) t[k] = _mm512_loadu_si512(quotient + 64 * k);
  }
  __m512i operator()(__m512i level) const noexcept {
    const __m512i low = _mm512_permutex2var_epi8(t[0], level, t[1]);
    const __m512i high = _mm512_permutex2var_epi8(t[2], level, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(level), low, high);
  }
};

}  // namespace

uint64_t ProductSumAvx512(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  return SumSteps512(n, [&](size_t i, size_t count, ProductLanes512* lanes) {
    // Samples past the plane load as 0 and add nothing.
    lanes->Add(LoadTail(a + i, count), LoadTail(b + i, count));
  });
}

uint64_t LoweredProductSumAvx512(const uint8_t* weight, const uint8_t* image,
                                 const uint8_t* subtract, size_t n, float divisor) noexcept {
  alignas(32) uint8_t quotient[256];
  if (!ByteQuotients(divisor, quotient)) {
    return LoweredProductSumTable(weight, image, subtract, n, divisor);
  }
  const QuotientTable table(quotient);
  return SumSteps512(n, [&](size_t i, size_t count, ProductLanes512* lanes) {
    // Unsigned saturation gives image - q where that is positive and 0
    // elsewhere, as the table's 255 does for every unusable quotient; the
    // weights past the plane load as 0.
    const __m512i q = table(LoadTail(subtract + i, count));
    lanes->Add(LoadTail(weight + i, count), _mm512_subs_epu8(LoadTail(image + i, count), q));
  });
}

TARNEL_AVX512_END

}  // namespace tarnel::stats

#endif  // TARNEL_X86_KERNELS
