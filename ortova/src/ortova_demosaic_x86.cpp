// SPDX-License-Identifier: MIT
// The bilinear kernel for processors with AVX2: eight target pixels at a
// time, with the plain code's operations in the plain code's order, so its
// bytes are the plain code's.
#include "ortova_demosaic.h"

#if defined(ORTOVA_X86_KERNELS)

#  include <immintrin.h>

#  include <cstddef>
#  include <cstdint>
#  include <cstring>

#  include "ortova_projection_x86.h"
#  include "ortova_sampling.h"

namespace ortova {
namespace {

// Pixels near the border go the plain way.
[[gnu::noinline]] void PlainPixels(const Frame& frame, const ProjectiveMap& map,
                                   const RowTerms& row, int32_t begin, int32_t end, uint8_t* red,
                                   uint8_t* green, uint8_t* blue) {
  for (int32_t i = begin; i < end; ++i) {
    const sampling::Spot s =
        sampling::SpotOf(sampling::PixelPoint<false>(frame, map, row, static_cast<double>(i)));
    red[i] = sampling::Bilinear::Red<true>(frame, s);
    green[i] = sampling::Bilinear::Green<true>(frame, s);
    blue[i] = sampling::Bilinear::Blue<true>(frame, s);
  }
}

}  // namespace

ORTOVA_AVX2_BEGIN

namespace {

// Eight target pixels per step.  Integers (columns, rows, sample bytes) sit in
// the eight 32-bit lanes of an __m256i; doubles in two __m256d halves, pixels
// 0 .. 3 and 4 .. 7.

template <int kHalf>
ORTOVA_ALWAYS_INLINE __m256d Doubles(__m256i v) {
  return _mm256_cvtepi32_pd(HalfOf<kHalf>(v));
}

template <int kHalf>
ORTOVA_ALWAYS_INLINE __m256d WideMask(__m256i mask) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(HalfOf<kHalf>(mask)));
}

ORTOVA_ALWAYS_INLINE __m128i NarrowMask(__m256d mask) {
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), pick));
}

// Four bytes per lane from the pixel blocks at corner[0 .. 7] + offset.
// Plain loads rather than gathers: faster on some processors, and visible
// to AddressSanitizer.
ORTOVA_ALWAYS_INLINE __m256i BlockRow(const uint8_t* const (&corner)[8], ptrdiff_t offset) {
  __m128i low = _mm_cvtsi32_si128(Word(corner[0] + offset));
  low = _mm_insert_epi32(low, Word(corner[1] + offset), 1);
  low = _mm_insert_epi32(low, Word(corner[2] + offset), 2);
  low = _mm_insert_epi32(low, Word(corner[3] + offset), 3);
  __m128i high = _mm_cvtsi32_si128(Word(corner[4] + offset));
  high = _mm_insert_epi32(high, Word(corner[5] + offset), 1);
  high = _mm_insert_epi32(high, Word(corner[6] + offset), 2);
  high = _mm_insert_epi32(high, Word(corner[7] + offset), 3);
  return Join(low, high);
}

// The four samples of one colour's cell as the Lerps take them: the first
// sample of each pair and the pair's difference (exact in integers, as in
// doubles), with the pixels' places in their cells per half.
struct Cells {
  __m256i s0, d01, s2, d212;
  __m256d t1[2], t2[2];
};

// From a row of four bytes per lane: byte k as a sample and byte k + 2 minus
// it, given shift = 8 k.
ORTOVA_ALWAYS_INLINE void Pair(__m256i row, __m256i shift, __m256i* first, __m256i* difference) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i shifted = _mm256_srlv_epi32(row, shift);
  *first = _mm256_and_si256(shifted, byte);
  *difference = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(shifted, 16), byte), *first);
}

// Weights (f + offset) * 0.5, offset 0 or 1 per pixel, as RedCell and
// BlueCell form them.
ORTOVA_ALWAYS_INLINE void Weight(const __m256d (&f)[2], __m256i offset, __m256d (&t)[2]) {
  const __m256d half = _mm256_set1_pd(0.5);
  t[0] = _mm256_mul_pd(_mm256_add_pd(f[0], Doubles<0>(offset)), half);
  t[1] = _mm256_mul_pd(_mm256_add_pd(f[1], Doubles<1>(offset)), half);
}

// A red or blue cell, whose samples lie at bytes k and k + 2 of two rows of
// the block: `upper` and `lower`, rows 0 and 2 or 1 and 3, as the first
// sample's row is even or odd; column (0 or 1) gives k; the weights are
// (f + offset) * 0.5.
ORTOVA_ALWAYS_INLINE Cells CornerCells(__m256i upper, __m256i lower, __m256i column,
                                       const __m256d (&fx)[2], const __m256d (&fy)[2],
                                       __m256i offsetX, __m256i offsetY) {
  Cells c;
  const __m256i shift = _mm256_slli_epi32(column, 3);
  Pair(upper, shift, &c.s0, &c.d01);
  Pair(lower, shift, &c.s2, &c.d212);
  Weight(fx, offsetX, c.t1);
  Weight(fy, offsetY, c.t2);
  return c;
}

// sampling::Interpolate and sampling::Level for one half: Lerp(a, b, t) is
// a + t * (b - a), and b - a is exact.  Every weight is in [0, 1], so each
// Lerp stays between its two ends and the level between 0 and 255: the plain
// code's bounds never act and are left out here.
template <int kHalf>
ORTOVA_ALWAYS_INLINE __m128i Levels(const Cells& c) {
  const __m256d t1 = c.t1[kHalf];
  const __m256d top = _mm256_add_pd(Doubles<kHalf>(c.s0), _mm256_mul_pd(t1, Doubles<kHalf>(c.d01)));
  const __m256d bottom =
      _mm256_add_pd(Doubles<kHalf>(c.s2), _mm256_mul_pd(t1, Doubles<kHalf>(c.d212)));
  const __m256d v = _mm256_add_pd(top, _mm256_mul_pd(c.t2[kHalf], _mm256_sub_pd(bottom, top)));
  return _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_set1_pd(0.5)));
}

// Eight levels as 16-bit lanes.
ORTOVA_ALWAYS_INLINE __m128i Levels16(const Cells& c) {
  return _mm_packus_epi32(Levels<0>(c), Levels<1>(c));
}

// sampling::Bilinear for eight pixels whose frame points (x, y) lie in
// pixel squares (ix, iy) with 1 <= ix <= width - 3 and 1 <= iy <= height - 3.
// Every sample any colour needs then lies in the 4 x 4 pixels from
// (ix - 1, iy - 1), inside the frame: the kernel loads those four rows of
// four bytes per pixel and picks the samples by the parities, as RedCell,
// GreenCell and BlueCell do.
ORTOVA_ALWAYS_INLINE void FillEight(const uint8_t* pixels, ptrdiff_t width, const __m256d (&x)[2],
                                    const __m256d (&y)[2], __m256i ix, __m256i iy, uint8_t* red,
                                    uint8_t* green, uint8_t* blue) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d oneD = _mm256_set1_pd(1.0);
  const __m256d zeroD = _mm256_setzero_pd();
  const __m256d fx[2] = {_mm256_sub_pd(x[0], Doubles<0>(ix)), _mm256_sub_pd(x[1], Doubles<1>(ix))};
  const __m256d fy[2] = {_mm256_sub_pd(y[0], Doubles<0>(iy)), _mm256_sub_pd(y[1], Doubles<1>(iy))};

  // Block corners as addresses: offsets in 32 bits (the frame has fewer
  // than 2^31 bytes), widened before the base is added.
  const __m256i at = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_sub_epi32(iy, one), _mm256_set1_epi32(static_cast<int32_t>(width))),
      _mm256_sub_epi32(ix, one));
  const __m256i base =
      _mm256_set1_epi64x(static_cast<int64_t>(reinterpret_cast<uintptr_t>(pixels)));
  alignas(32) const uint8_t* corner[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(corner),
                     _mm256_add_epi64(base, _mm256_cvtepi32_epi64(HalfOf<0>(at))));
  _mm256_store_si256(reinterpret_cast<__m256i*>(corner + 4),
                     _mm256_add_epi64(base, _mm256_cvtepi32_epi64(HalfOf<1>(at))));
  const __m256i row0 = BlockRow(corner, 0);
  const __m256i row1 = BlockRow(corner, width);
  const __m256i row2 = BlockRow(corner, 2 * width);
  const __m256i row3 = BlockRow(corner, 3 * width);

  const __m256i oddX = _mm256_and_si256(ix, one);
  const __m256i oddY = _mm256_and_si256(iy, one);
  const __m256i evenX = _mm256_xor_si256(oddX, one);
  const __m256i evenY = _mm256_xor_si256(oddY, one);
  const __m256i oddYMask = _mm256_cmpeq_epi32(oddY, one);

  // Red: first sample (ix - 1 + oddX, iy - oddY), block column oddX.
  const Cells redCells =
      CornerCells(_mm256_blendv_epi8(row1, row0, oddYMask),
                  _mm256_blendv_epi8(row3, row2, oddYMask), oddX, fx, fy, evenX, oddY);
  // Blue: first sample (ix - oddX, iy - 1 + oddY), block column 1 - oddX.
  const Cells blueCells =
      CornerCells(_mm256_blendv_epi8(row0, row1, oddYMask),
                  _mm256_blendv_epi8(row2, row3, oddYMask), evenX, fx, fy, oddX, evenY);
  Cells greenCells;
  {  // Green: first sample (ix - 1 or ix, iy or iy + 1).
    const __m256i even =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_add_epi32(ix, iy), one), _mm256_setzero_si256());
    const __m256d evenD[2] = {WideMask<0>(even), WideMask<1>(even)};
    __m256d first[2];
    for (int h = 0; h < 2; ++h) {
      const __m256d sum = _mm256_add_pd(fx[h], fy[h]);
      const __m256d diff = _mm256_sub_pd(fx[h], fy[h]);
      // Whether the first sample is (ix, iy) (even) or (ix, iy + 1) (odd).
      first[h] = _mm256_blendv_pd(_mm256_cmp_pd(sum, oneD, _CMP_GE_OQ),
                                  _mm256_cmp_pd(diff, zeroD, _CMP_GE_OQ), evenD[h]);
      // GreenCell's weights (sum + 0, -1 or 1) * 0.5 and (diff + 0, 2 or 1)
      // * 0.5; adding +0 changes neither sum nor diff (neither is -0).
      const __m256d add1 =
          _mm256_blendv_pd(_mm256_blendv_pd(oneD, _mm256_set1_pd(-1.0), first[h]), zeroD, evenD[h]);
      const __m256d add2 =
          _mm256_blendv_pd(oneD, _mm256_blendv_pd(_mm256_set1_pd(2.0), zeroD, first[h]), evenD[h]);
      greenCells.t1[h] = _mm256_mul_pd(_mm256_add_pd(sum, add1), half);
      greenCells.t2[h] = _mm256_mul_pd(_mm256_add_pd(diff, add2), half);
    }
    const __m256i first32 = Join(NarrowMask(first[0]), NarrowMask(first[1]));
    const __m256i shift = _mm256_and_si256(first32, _mm256_set1_epi32(8));  // column from ix - 1
    const __m256i down = _mm256_xor_si256(even, first32);                   // row iy + 1, not iy
    const __m256i here = _mm256_srlv_epi32(_mm256_blendv_epi8(row1, row2, down), shift);
    greenCells.s0 = _mm256_and_si256(here, byte);
    const __m256i s12 = _mm256_and_si256(_mm256_srli_epi32(here, 16), byte);
    // The diamond's samples (x, y), (x + 1, y + 1), (x + 1, y - 1), (x + 2, y)
    // as Interpolate pairs them: the first with the one below, the one above
    // with the last.
    const __m256i nextShift = _mm256_add_epi32(shift, _mm256_set1_epi32(8));
    const __m256i s1 =
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_blendv_epi8(row2, row3, down), nextShift), byte);
    greenCells.s2 =
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_blendv_epi8(row0, row1, down), nextShift), byte);
    greenCells.d01 = _mm256_sub_epi32(s1, greenCells.s0);
    greenCells.d212 = _mm256_sub_epi32(s12, greenCells.s2);
  }

  const __m128i redGreen = _mm_packus_epi16(Levels16(redCells), Levels16(greenCells));
  const __m128i blues = Levels16(blueCells);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(red), redGreen);
  _mm_storeh_pd(reinterpret_cast<double*>(green), _mm_castsi128_pd(redGreen));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(blue), _mm_packus_epi16(blues, blues));
}

// Fills target pixels 0 .. width - 1 of one row of each plane.
void BilinearRowAvx2(const Frame& frame, const ProjectiveMap& map, const Projection& projection,
                     const RowTerms& row, int32_t width, uint8_t* red, uint8_t* green,
                     uint8_t* blue) {
  // Frames narrower or lower than 4 pixels have no blocks inside.
  if (width < 8 || frame.width < 4 || frame.height < 4) {
    PlainPixels(frame, map, row, 0, width, red, green, blue);
    return;
  }
  const uint8_t* const pixels = frame.pixels;
  const ptrdiff_t frameWidth = static_cast<ptrdiff_t>(frame.width);
  const RowLanes rowLanes = RowLanesOf(row);
  // Eight target pixels u .. u + 7 per step.  The last step ends at the
  // row's end, writing some pixels again with the same bytes.
  for (int32_t u = 0;; u += 8) {
    if (u > width - 8) u = width - 8;
    const __m256d du[2] = {
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(u)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)),
        _mm256_add_pd(_mm256_set1_pd(static_cast<double>(u + 4)),
                      _mm256_setr_pd(0.0, 1.0, 2.0, 3.0))};
    const EightPoints e = MapEight(projection, rowLanes, du);
    if (AllLanes(e.inside)) {
      FillEight(pixels, frameWidth, e.x, e.y, e.ix, e.iy, red + u, green + u, blue + u);
    } else {
      PlainPixels(frame, map, row, u, u + 8, red, green, blue);
    }
    if (u == width - 8) break;
  }
}

}  // namespace

void RectifyBilinearAvx2(const Frame& frame, const ProjectiveMap& map, int32_t width,
                         int32_t height, const Planes& planes) {
  const Projection projection = ProjectionOf(frame, map);
  ForEachRow(map, width, height, planes,
             [&](const RowTerms& row, uint8_t* r, uint8_t* g, uint8_t* b) {
               BilinearRowAvx2(frame, map, projection, row, width, r, g, b);
             });
}

ORTOVA_AVX2_END

}  // namespace ortova

#endif  // ORTOVA_X86_KERNELS
