// SPDX-License-Identifier: MIT
// The first step of both AVX2 kernels, for eight target pixels of a row:
// their frame points, their pixel squares, and whether the 4 x 4 pixel block
// of each lies inside the frame.
#pragma once

#include "ortova_cpu_features.h"
#include "ortova_demosaic.h"
#include "ortova_mapping.h"

#if defined(ORTOVA_X86_KERNELS)

#  include <immintrin.h>

#  include <cstdint>
#  include <cstring>

ORTOVA_AVX2_BEGIN

namespace ortova {

// A mapping and a frame's last block corner, in every lane.
struct Projection {
  __m256d g, ax, ay, x0, y0;
  __m256i lastColumn, lastRow;  // frame width - 4, height - 4
};

ORTOVA_ALWAYS_INLINE Projection ProjectionOf(const Frame& frame, const ProjectiveMap& map) {
  return Projection{_mm256_set1_pd(map.g),
                    _mm256_set1_pd(map.ax),
                    _mm256_set1_pd(map.ay),
                    _mm256_set1_pd(map.x0),
                    _mm256_set1_pd(map.y0),
                    _mm256_set1_epi32(static_cast<int32_t>(frame.width - 4)),
                    _mm256_set1_epi32(static_cast<int32_t>(frame.height - 4))};
}

// One target row's terms, in every lane.
struct RowLanes {
  __m256d x, y, w;
};

ORTOVA_ALWAYS_INLINE RowLanes RowLanesOf(const RowTerms& row) {
  return RowLanes{_mm256_set1_pd(row.x), _mm256_set1_pd(row.y), _mm256_set1_pd(row.w)};
}

// Eight pixels' frame points (x, y), doubles in two halves for pixels
// 0 .. 3 and 4 .. 7, and their pixel squares (ix, iy).  `inside` is all
// ones in the lanes whose block from (ix - 1, iy - 1) lies inside the frame,
// 1 <= ix <= width - 3 and 1 <= iy <= height - 3.
struct EightPoints {
  __m256d x[2];
  __m256d y[2];
  __m256i ix, iy;
  __m256i inside;
};

// Vectors of eight 32-bit lanes from two halves, and back.
ORTOVA_ALWAYS_INLINE __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

template <int kHalf>
ORTOVA_ALWAYS_INLINE __m128i HalfOf(__m256i v) {
  if constexpr (kHalf == 0) {
    return _mm256_castsi256_si128(v);
  } else {
    return _mm256_extracti128_si256(v, 1);
  }
}

// Four frame bytes from anywhere, as one lane.
ORTOVA_ALWAYS_INLINE int32_t Word(const uint8_t* p) {
  int32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// sampling::PixelPoint at target columns du without the affine shortcut:
// for an affine map the denominator is exactly 1 and the division changes
// no bit.  Nor is there the clamp: it changes nothing for points whose
// block lies inside, and the kernels take the others the plain way.
ORTOVA_ALWAYS_INLINE EightPoints MapEight(const Projection& p, const RowLanes& row,
                                          const __m256d (&du)[2]) {
  EightPoints e;
  for (int h = 0; h < 2; ++h) {
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(p.g, du[h]), row.w);
    e.x[h] =
        _mm256_add_pd(p.x0, _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(p.ax, du[h]), row.x), w));
    e.y[h] =
        _mm256_add_pd(p.y0, _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(p.ay, du[h]), row.y), w));
  }
  // Truncation gives INT32_MIN for NaN and for points far outside, and is
  // SpotOf's for the others.
  e.ix = Join(_mm256_cvttpd_epi32(e.x[0]), _mm256_cvttpd_epi32(e.x[1]));
  e.iy = Join(_mm256_cvttpd_epi32(e.y[0]), _mm256_cvttpd_epi32(e.y[1]));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i cx = _mm256_sub_epi32(e.ix, one);
  const __m256i cy = _mm256_sub_epi32(e.iy, one);
  e.inside = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(cx, p.lastColumn), cx),
                              _mm256_cmpeq_epi32(_mm256_min_epu32(cy, p.lastRow), cy));
  return e;
}

ORTOVA_ALWAYS_INLINE bool AllLanes(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

}  // namespace ortova

ORTOVA_AVX2_END

#endif  // ORTOVA_X86_KERNELS
