// SPDX-License-Identifier: MIT
// The bilinear table kernels for processors with AVX2: eight target pixels
// at a time in single precision, each level checked against the bound of
// its rounding error and, where that leaves any doubt, taken from the plain
// code's double arithmetic instead; so their bytes are the plain code's.
#include "ortova_table.h"

#if defined(ORTOVA_X86_KERNELS)

// GCC 12's 512-bit intrinsics pass an unset vector as the merge source of
// their unmasked forms, which -W(maybe-)uninitialized takes for a read of it.
#  if defined(__GNUC__) && !defined(__clang__)
#    pragma GCC diagnostic push
#    pragma GCC diagnostic ignored "-Wuninitialized"
#    pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#  endif
#  include <immintrin.h>
#  if defined(__GNUC__) && !defined(__clang__)
#    pragma GCC diagnostic pop
#  endif

#  include <cstddef>
#  include <cstdint>
#  include <cstring>

#  include "ortova_projection_x86.h"

namespace ortova {

ORTOVA_AVX2_BEGIN

namespace {

// Four bytes per lane from the blocks at pixels + block[0 .. 7] + offset.
// Plain loads rather than gathers: faster on some processors, and visible
// to AddressSanitizer.
ORTOVA_ALWAYS_INLINE __m256i BlockRow(const uint8_t* pixels, const int32_t* block,
                                      ptrdiff_t offset) {
  const uint8_t* const p = pixels + offset;
  __m128i low = _mm_cvtsi32_si128(Word(p + block[0]));
  low = _mm_insert_epi32(low, Word(p + block[1]), 1);
  low = _mm_insert_epi32(low, Word(p + block[2]), 2);
  low = _mm_insert_epi32(low, Word(p + block[3]), 3);
  __m128i high = _mm_cvtsi32_si128(Word(p + block[4]));
  high = _mm_insert_epi32(high, Word(p + block[5]), 1);
  high = _mm_insert_epi32(high, Word(p + block[6]), 2);
  high = _mm_insert_epi32(high, Word(p + block[7]), 3);
  return Join(low, high);
}

// b where the sign bit of the lane's mask is set, a elsewhere.
ORTOVA_ALWAYS_INLINE __m256i Select(__m256i a, __m256i b, __m256i mask) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
}

constexpr int32_t kOne = 1 << 22;  // the fixed-point unit of a level
constexpr int32_t kMargin = 512;   // in units of 2^-22; see FixedLevels

// sampling::Interpolate and sampling::Level in fixed point.  Each pair holds
// two samples as the 16-bit halves of a lane; times the table's weight
// halves and summed, they give A, the exact sum of each sample times its
// weight, in units of 2^-22.  Each weight is the exact bilinear weight that
// the plain code's Lerps amount to, (1 - t1) (1 - t2) and so on, rounded to
// a whole unit: off by at most 1/2 + 2^-30.  So A lies within
// 4 * 255 * (1/2 + 2^-30) < 511 units of the exact blend, which the plain
// code's double arithmetic, one half added, gives within 2^-41 (2^-19
// units) before it truncates.  Where A plus one half lies kMargin units or
// more from a whole multiple of 2^22, no rounding step lies between the two,
// and both give the same level; the lanes where it does not are set in
// *close, for the plain code to decide.  (Where check leaves a colour out,
// its weights and A are exact, and so is its level.)
ORTOVA_ALWAYS_INLINE __m256i FixedLevels(__m256i pair0, __m256i pair1, const BilinearGroup& g,
                                         int colour, int* close) {
  const auto* high = reinterpret_cast<const __m256i*>(g.high[colour]);
  const auto* low = reinterpret_cast<const __m256i*>(g.low[colour]);
  const __m256i highSum = _mm256_add_epi32(_mm256_madd_epi16(pair0, _mm256_load_si256(high)),
                                           _mm256_madd_epi16(pair1, _mm256_load_si256(high + 1)));
  const __m256i lowSum = _mm256_add_epi32(_mm256_madd_epi16(pair0, _mm256_load_si256(low)),
                                          _mm256_madd_epi16(pair1, _mm256_load_si256(low + 1)));
  const __m256i rounded = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(highSum, 8), lowSum),
                                           _mm256_set1_epi32(kOne / 2));
  const __m256i shifted = _mm256_and_si256(_mm256_add_epi32(rounded, _mm256_set1_epi32(kMargin)),
                                           _mm256_set1_epi32(kOne - 1));
  *close = _mm256_movemask_ps(
      _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(2 * kMargin), shifted)));
  return _mm256_srli_epi32(rounded, 22);
}

// Rows 0 .. 3 of the eight blocks of a group, four bytes per lane.
struct Rows {
  __m256i r0, r1, r2, r3;
};

ORTOVA_ALWAYS_INLINE Rows LoadRows(const uint8_t* pixels, int64_t frameWidth,
                                   const BilinearGroup& group) {
  const ptrdiff_t step = static_cast<ptrdiff_t>(frameWidth);
  __m256i row0, row1, row2, row3;
  if ((group.flags & kSegments) != 0) {
    const uint8_t* const low = pixels + group.segment[0];
    const uint8_t* const high = pixels + group.segment[1];
    const __m256i lower = _mm256_load_si256(reinterpret_cast<const __m256i*>(group.lower));
    const __m256i upper = _mm256_load_si256(reinterpret_cast<const __m256i*>(group.upper));
    __m256i s[5];
    for (int k = 0; k < 5; ++k) {
      s[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high + k * step),
                                 reinterpret_cast<const __m128i*>(low + k * step));
    }
    row0 = _mm256_or_si256(_mm256_shuffle_epi8(s[0], lower), _mm256_shuffle_epi8(s[1], upper));
    row1 = _mm256_or_si256(_mm256_shuffle_epi8(s[1], lower), _mm256_shuffle_epi8(s[2], upper));
    row2 = _mm256_or_si256(_mm256_shuffle_epi8(s[2], lower), _mm256_shuffle_epi8(s[3], upper));
    row3 = _mm256_or_si256(_mm256_shuffle_epi8(s[3], lower), _mm256_shuffle_epi8(s[4], upper));
  } else {
    row0 = BlockRow(pixels, group.block, 0);
    row1 = BlockRow(pixels, group.block, step);
    row2 = BlockRow(pixels, group.block, 2 * step);
    row3 = BlockRow(pixels, group.block, 3 * step);
  }
  return Rows{row0, row1, row2, row3};
}

// Picks each colour's samples from the blocks, blends them and stores the
// eight levels of each plane at red, green and blue.
ORTOVA_ALWAYS_INLINE void FinishGroup(const uint8_t* pixels, int64_t frameWidth,
                                      const BilinearGroup& group, const BilinearWeights& exact,
                                      const Rows& rows, uint8_t* red, uint8_t* green,
                                      uint8_t* blue) {
  const __m256i row0 = rows.r0;
  const __m256i row1 = rows.r1;
  const __m256i row2 = rows.r2;
  const __m256i row3 = rows.r3;
  const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(group.pick));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i pairBytes = _mm256_set1_epi32(0x00FF00FF);
  int close[3];

  // Red and blue: rows 0 and 2, or 1 and 3, of the block, shifted so that
  // the cell starts at byte 0: samples at bytes 0 and 2 of both.
  const __m256i redMask = pick;
  const __m256i redShift = _mm256_and_si256(pick, byte);
  const __m256i redLevels = FixedLevels(
      _mm256_and_si256(_mm256_srlv_epi32(Select(row0, row1, redMask), redShift), pairBytes),
      _mm256_and_si256(_mm256_srlv_epi32(Select(row2, row3, redMask), redShift), pairBytes), group,
      kRed, &close[kRed]);
  const __m256i blueMask = _mm256_slli_epi32(pick, 2);
  const __m256i blueShift = _mm256_and_si256(_mm256_srli_epi32(pick, 16), byte);
  const __m256i blueLevels = FixedLevels(
      _mm256_and_si256(_mm256_srlv_epi32(Select(row0, row1, blueMask), blueShift), pairBytes),
      _mm256_and_si256(_mm256_srlv_epi32(Select(row2, row3, blueMask), blueShift), pairBytes),
      group, kBlue, &close[kBlue]);

  // Green: the diamond from (x, y) at byte 0 of the row `here` (rows 1 or
  // 2), (x + 2, y) at byte 2; (x + 1, y - 1) and (x + 1, y + 1) at byte 1 of
  // the rows above and below.
  const __m256i greenMask = _mm256_slli_epi32(pick, 1);
  const __m256i greenShift = _mm256_and_si256(_mm256_srli_epi32(pick, 8), byte);
  const __m256i above = _mm256_srlv_epi32(Select(row0, row1, greenMask), greenShift);
  const __m256i here = _mm256_srlv_epi32(Select(row1, row2, greenMask), greenShift);
  const __m256i below = _mm256_srlv_epi32(Select(row2, row3, greenMask), greenShift);
  const __m256i crossing =
      _mm256_blend_epi16(_mm256_srli_epi32(above, 8), _mm256_slli_epi32(below, 8), 0xAA);
  const __m256i greenLevels =
      FixedLevels(_mm256_and_si256(here, pairBytes), _mm256_and_si256(crossing, pairBytes), group,
                  kGreen, &close[kGreen]);

  // Levels as bytes: red, green in the low half, blue in the high one.
  const __m256i words = _mm256_packus_epi32(redLevels, greenLevels);
  const __m256i bytes = _mm256_packus_epi16(words, _mm256_packus_epi32(blueLevels, blueLevels));
  const __m256i planar =
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  const __m128i redGreen = _mm256_castsi256_si128(planar);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(red), redGreen);
  _mm_storeh_pd(reinterpret_cast<double*>(green), _mm_castsi128_pd(redGreen));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(blue), _mm256_extracti128_si256(planar, 1));

  const uint32_t lanes =
      (static_cast<uint32_t>(close[kRed]) | static_cast<uint32_t>(close[kGreen]) << 8 |
       static_cast<uint32_t>(close[kBlue]) << 16) &
      group.check;
  if (__builtin_expect(lanes != 0, 0)) {
    uint8_t* const planes[3] = {red, green, blue};
    for (int colour = 0; colour < 3; ++colour) {
      const int some = static_cast<int>(lanes >> (8 * colour) & 0xFF);
      if (some != 0) PlainLanes(pixels, frameWidth, group, exact, colour, some, planes[colour]);
    }
  }
}

}  // namespace

void BilinearTableAvx2(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                       const Planes& planes) noexcept {
  const size_t groups = static_cast<size_t>(table.groupsPerRow) * static_cast<size_t>(table.height);
  if (table.width < kLanes) {
    // One group per row, through scratch bytes.
    const auto n = static_cast<size_t>(table.width);
    for (size_t i = 0; i < groups; ++i) {
      const BilinearGroup& group = table.groups[i];
      if ((group.flags & kFromMapping) != 0) continue;
      alignas(16) uint8_t scratch[3][kLanes];
      FinishGroup(pixels, frameWidth, group, table.weights[i], LoadRows(pixels, frameWidth, group),
                  scratch[0], scratch[1], scratch[2]);
      std::memcpy(planes.red + group.target, scratch[0], n);
      std::memcpy(planes.green + group.target, scratch[1], n);
      std::memcpy(planes.blue + group.target, scratch[2], n);
    }
    return;
  }
  auto next = [&](size_t i) {
    while (i < groups && (table.groups[i].flags & kFromMapping) != 0) ++i;
    return i;
  };
  // A group's blocks are loaded while the group before is blended, so that
  // the loads' latency overlaps the arithmetic.
  size_t i = next(0);
  if (i == groups) return;
  Rows rows = LoadRows(pixels, frameWidth, table.groups[i]);
  while (i < groups) {
    const size_t j = next(i + 1);
    Rows ahead = rows;
    if (j < groups) ahead = LoadRows(pixels, frameWidth, table.groups[j]);
    const BilinearGroup& group = table.groups[i];
    FinishGroup(pixels, frameWidth, group, table.weights[i], rows, planes.red + group.target,
                planes.green + group.target, planes.blue + group.target);
    rows = ahead;
    i = j;
  }
}

namespace {

// (first >> 8) | (second >> 8) << 16 and the same of the low bytes: the
// fixed-point weights of a pair as FixedLevels takes them.
ORTOVA_ALWAYS_INLINE void PutPair(__m128i first, __m128i second, int32_t* high, int32_t* low) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(high),
      _mm_or_si128(_mm_srli_epi32(first, 8), _mm_slli_epi32(_mm_srli_epi32(second, 8), 16)));
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(low),
      _mm_or_si128(_mm_and_si128(first, byte), _mm_slli_epi32(_mm_and_si128(second, byte), 16)));
}

// A weight in [0, 1] in units of 2^-22 as the scalar builder's Fixed: w Q +
// 1/2, truncated.
ORTOVA_ALWAYS_INLINE __m128i Fixed(__m256d w) {
  return _mm256_cvttpd_epi32(
      _mm256_add_pd(_mm256_mul_pd(w, _mm256_set1_pd(4194304.0)), _mm256_set1_pd(0.5)));
}

// Whether every lane's t is a multiple of 2^-8, as the scalar Short.
ORTOVA_ALWAYS_INLINE bool Short(__m256d t) {
  const __m256d scaled = _mm256_mul_pd(t, _mm256_set1_pd(256.0));
  const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(scaled));
  return _mm256_movemask_pd(_mm256_cmp_pd(scaled, whole, _CMP_EQ_OQ)) == 0xF;
}

// One colour's cell weights for lanes 4 h .. 4 h + 3: the exact ones, the
// fixed-point bilinear weights of its pairs, and whether it is short.
template <int kColour>
ORTOVA_ALWAYS_INLINE bool PutColour(__m256d t1, __m256d t2, int h, BilinearGroup& g,
                                    BilinearWeights& exact) {
  _mm256_store_pd(exact.t1[kColour] + 4 * h, t1);
  _mm256_store_pd(exact.t2[kColour] + 4 * h, t2);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d a = _mm256_sub_pd(one, t1);
  const __m256d b = _mm256_sub_pd(one, t2);
  const __m128i w0 = Fixed(_mm256_mul_pd(a, b));
  const __m128i w1 = Fixed(_mm256_mul_pd(t1, b));
  const __m128i w2 = Fixed(_mm256_mul_pd(a, t2));
  const __m128i w12 = Fixed(_mm256_mul_pd(t1, t2));
  if constexpr (kColour == kGreen) {
    PutPair(w0, w12, g.high[kColour][0] + 4 * h, g.low[kColour][0] + 4 * h);
    PutPair(w2, w1, g.high[kColour][1] + 4 * h, g.low[kColour][1] + 4 * h);
  } else {
    PutPair(w0, w1, g.high[kColour][0] + 4 * h, g.low[kColour][0] + 4 * h);
    PutPair(w2, w12, g.high[kColour][1] + 4 * h, g.low[kColour][1] + 4 * h);
  }
  return Short(t1) && Short(t2);
}

// Each lane's parities: of ix and of iy (odd and even), and of ix + iy
// (even), as 0 or 1.
struct Parities {
  __m256i oddX, oddY, evenX, evenY, even;
};

template <int kHalf>
ORTOVA_ALWAYS_INLINE __m256d HalfDoubles(__m256i v) {
  return _mm256_cvtepi32_pd(HalfOf<kHalf>(v));
}

// The cells of lanes 4 kHalf .. 4 kHalf + 3 as sampling::RedCell, GreenCell
// and BlueCell give them, put into the group; false in *short* where a
// colour's weights are not all short.  Returns 1 for each lane whose green
// cell starts at (ix, .), 0 where at (ix - 1, .).
template <int kHalf>
ORTOVA_ALWAYS_INLINE __m128i CellsOfHalf(__m256d x, __m256d y, __m256i ix, __m256i iy,
                                         const Parities& p, BilinearGroup& group,
                                         BilinearWeights& exact, bool* shortRed, bool* shortGreen,
                                         bool* shortBlue) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d oneD = _mm256_set1_pd(1.0);
  const __m256d zeroD = _mm256_setzero_pd();
  const __m256d fx = _mm256_sub_pd(x, HalfDoubles<kHalf>(ix));
  const __m256d fy = _mm256_sub_pd(y, HalfDoubles<kHalf>(iy));
  const bool red = PutColour<kRed>(
      _mm256_mul_pd(_mm256_add_pd(fx, HalfDoubles<kHalf>(p.evenX)), half),
      _mm256_mul_pd(_mm256_add_pd(fy, HalfDoubles<kHalf>(p.oddY)), half), kHalf, group, exact);
  const bool blue = PutColour<kBlue>(
      _mm256_mul_pd(_mm256_add_pd(fx, HalfDoubles<kHalf>(p.oddX)), half),
      _mm256_mul_pd(_mm256_add_pd(fy, HalfDoubles<kHalf>(p.evenY)), half), kHalf, group, exact);
  // Green: (sum, diff) + (0, 0) or (0, 2) where ix + iy is even, as
  // diff >= 0 or not; (-1, 1) or (1, 1) where it is odd, as sum >= 1 or
  // not.  Adding +0 changes neither (neither is -0).
  const __m256d sum = _mm256_add_pd(fx, fy);
  const __m256d diff = _mm256_sub_pd(fx, fy);
  const __m256d evenD = _mm256_castsi256_pd(
      _mm256_cvtepi32_epi64(HalfOf<kHalf>(_mm256_sub_epi32(_mm256_setzero_si256(), p.even))));
  const __m256d first = _mm256_blendv_pd(_mm256_cmp_pd(sum, oneD, _CMP_GE_OQ),
                                         _mm256_cmp_pd(diff, zeroD, _CMP_GE_OQ), evenD);
  const __m256d add1 =
      _mm256_blendv_pd(_mm256_blendv_pd(oneD, _mm256_set1_pd(-1.0), first), zeroD, evenD);
  const __m256d add2 =
      _mm256_blendv_pd(oneD, _mm256_blendv_pd(_mm256_set1_pd(2.0), zeroD, first), evenD);
  const bool green =
      PutColour<kGreen>(_mm256_mul_pd(_mm256_add_pd(sum, add1), half),
                        _mm256_mul_pd(_mm256_add_pd(diff, add2), half), kHalf, group, exact);
  *shortRed = *shortRed && red;
  *shortGreen = *shortGreen && green;
  *shortBlue = *shortBlue && blue;
  const __m128i first32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(first), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  return _mm_and_si128(first32, _mm_set1_epi32(1));
}

// The smallest of each half's four lanes, in all four.
ORTOVA_ALWAYS_INLINE __m256i HalfMinimum(__m256i v) {
  const __m256i pairs = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_min_epi32(pairs, _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// FindSegments for blocks at columns cx, rows cy, all inside the frame.
ORTOVA_ALWAYS_INLINE void Segments(const Frame& frame, __m256i cx, __m256i cy, BilinearGroup& g) {
  const __m256i top = HalfMinimum(cy);
  const __m256i left = HalfMinimum(cx);
  const __m256i down = _mm256_sub_epi32(cy, top);
  const __m256i right = _mm256_sub_epi32(cx, left);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i fits = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(2), down),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(13), right));
  if (_mm256_movemask_epi8(fits) != -1) return;
  const int64_t firstLow = static_cast<int64_t>(_mm256_extract_epi32(top, 0)) * frame.width +
                           _mm256_extract_epi32(left, 0);
  const int64_t firstHigh = static_cast<int64_t>(_mm256_extract_epi32(top, 4)) * frame.width +
                            _mm256_extract_epi32(left, 4);
  const int64_t end = frame.width * frame.height;
  if (firstLow + 4 * frame.width + 15 >= end || firstHigh + 4 * frame.width + 15 >= end) return;
  // Bytes right .. right + 3 of the lane's half, or nothing.
  const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(right, _mm256_set1_epi32(0x01010101)),
                                         _mm256_set1_epi32(0x03020100));
  const __m256i nothing = _mm256_set1_epi32(static_cast<int32_t>(0x80808080u));
  const __m256i lowerRow = _mm256_cmpeq_epi32(down, _mm256_setzero_si256());
  const __m256i upperRow = _mm256_cmpeq_epi32(down, one);
  _mm256_store_si256(reinterpret_cast<__m256i*>(g.lower),
                     _mm256_blendv_epi8(nothing, index, lowerRow));
  _mm256_store_si256(reinterpret_cast<__m256i*>(g.upper),
                     _mm256_blendv_epi8(nothing, index, upperRow));
  g.segment[0] = static_cast<int32_t>(firstLow);
  g.segment[1] = static_cast<int32_t>(firstHigh);
  g.flags |= kSegments;
}

}  // namespace

void FillBilinearAvx2(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                      int32_t groupsPerRow, BilinearGroup* groups,
                      BilinearWeights* weights) noexcept {
  const Projection projection = ProjectionOf(frame, map);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i rowStep = _mm256_set1_epi32(static_cast<int32_t>(frame.width));
  for (int32_t v = 0; v < height; ++v) {
    const RowTerms row = RowTermsOf(map, static_cast<double>(v));
    const RowLanes rowLanes = RowLanesOf(row);
    for (int32_t k = 0; k < groupsPerRow; ++k) {
      const size_t index =
          static_cast<size_t>(v) * static_cast<size_t>(groupsPerRow) + static_cast<size_t>(k);
      BilinearGroup& group = groups[index];
      BilinearWeights& exact = weights[index];
      const int32_t u0 = FirstColumn(k, width);
      group.target = v * width + u0;
      group.segment[0] = 0;
      group.segment[1] = 0;
      // The lanes' target columns, the last one repeated past the row.
      const __m256i u = _mm256_min_epi32(
          _mm256_add_epi32(_mm256_set1_epi32(u0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
          _mm256_set1_epi32(width - 1));
      const __m256d du[2] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(u)),
                             _mm256_cvtepi32_pd(_mm256_extracti128_si256(u, 1))};
      const EightPoints e = MapEight(projection, rowLanes, du);
      const __m256i ix = e.ix;
      const __m256i iy = e.iy;
      const __m256i cx = _mm256_sub_epi32(ix, one);
      const __m256i cy = _mm256_sub_epi32(iy, one);
      if (!AllLanes(e.inside)) {
        group.flags = kFromMapping;
        group.check = 0;
        continue;
      }
      _mm256_store_si256(reinterpret_cast<__m256i*>(group.block),
                         _mm256_add_epi32(_mm256_mullo_epi32(cy, rowStep), cx));

      // The cells as sampling::RedCell, GreenCell and BlueCell give them;
      // where each starts in the block (see BilinearGroup::pick).
      const __m256i oddX = _mm256_and_si256(ix, one);
      const __m256i oddY = _mm256_and_si256(iy, one);
      const __m256i evenX = _mm256_xor_si256(oddX, one);
      const __m256i evenY = _mm256_xor_si256(oddY, one);
      const __m256i even = _mm256_xor_si256(_mm256_and_si256(_mm256_add_epi32(ix, iy), one), one);
      bool shortRed = true;
      bool shortGreen = true;
      bool shortBlue = true;
      const Parities p{oddX, oddY, evenX, evenY, even};
      const __m256i greenFirst = Join(CellsOfHalf<0>(e.x[0], e.y[0], ix, iy, p, group, exact,
                                                     &shortRed, &shortGreen, &shortBlue),
                                      CellsOfHalf<1>(e.x[1], e.y[1], ix, iy, p, group, exact,
                                                     &shortRed, &shortGreen, &shortBlue));
      // Red at column oddX, row 1 where iy is even; blue at column evenX,
      // row 1 where iy is odd; green at column `first`, row 2 where
      // `first` and `even` differ.
      __m256i pick = _mm256_slli_epi32(oddX, 3);
      pick = _mm256_or_si256(pick, _mm256_slli_epi32(greenFirst, 3 + 8));
      pick = _mm256_or_si256(pick, _mm256_slli_epi32(evenX, 3 + 16));
      pick = _mm256_or_si256(pick, _mm256_slli_epi32(evenY, 31 - kRed));
      pick =
          _mm256_or_si256(pick, _mm256_slli_epi32(_mm256_xor_si256(greenFirst, even), 31 - kGreen));
      pick = _mm256_or_si256(pick, _mm256_slli_epi32(oddY, 31 - kBlue));
      _mm256_store_si256(reinterpret_cast<__m256i*>(group.pick), pick);
      group.flags = 0;
      group.check = (shortRed ? 0u : 0xFFu << (8 * kRed)) |
                    (shortGreen ? 0u : 0xFFu << (8 * kGreen)) |
                    (shortBlue ? 0u : 0xFFu << (8 * kBlue));
      Segments(frame, cx, cy, group);
    }
  }
}

ORTOVA_AVX2_END

ORTOVA_AVX512_BEGIN

namespace {

// Two groups side by side: the first group's eight lanes in the low half,
// the second's in the high one.
ORTOVA_ALWAYS_INLINE __m512i Pair(__m256i first, __m256i second) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
}

ORTOVA_ALWAYS_INLINE __m512i PairAt(const void* first, const void* second) {
  return Pair(_mm256_load_si256(static_cast<const __m256i*>(first)),
              _mm256_load_si256(static_cast<const __m256i*>(second)));
}

// Four 16-byte rows as the quarters of one vector.
ORTOVA_ALWAYS_INLINE __m512i Quarters(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                      const uint8_t* d) {
  const __m256i low =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b), reinterpret_cast<const __m128i*>(a));
  const __m256i high =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(d), reinterpret_cast<const __m128i*>(c));
  return Pair(low, high);
}

struct WideRows {
  __m512i r0, r1, r2, r3;
};

// LoadRows of both groups, the segments of both in one go where both have
// them.
ORTOVA_ALWAYS_INLINE WideRows LoadPairRows(const uint8_t* pixels, int64_t frameWidth,
                                           const BilinearGroup& first,
                                           const BilinearGroup& second) {
  if ((first.flags & second.flags & kSegments) != 0) {
    const ptrdiff_t step = static_cast<ptrdiff_t>(frameWidth);
    const uint8_t* const a = pixels + first.segment[0];
    const uint8_t* const b = pixels + first.segment[1];
    const uint8_t* const c = pixels + second.segment[0];
    const uint8_t* const d = pixels + second.segment[1];
    const __m512i lower = PairAt(first.lower, second.lower);
    const __m512i upper = PairAt(first.upper, second.upper);
    __m512i s[5];
    for (int k = 0; k < 5; ++k) {
      s[k] = Quarters(a + k * step, b + k * step, c + k * step, d + k * step);
    }
    __m512i r[4];
    for (int k = 0; k < 4; ++k) {
      r[k] =
          _mm512_or_si512(_mm512_shuffle_epi8(s[k], lower), _mm512_shuffle_epi8(s[k + 1], upper));
    }
    return WideRows{r[0], r[1], r[2], r[3]};
  }
  const Rows low = LoadRows(pixels, frameWidth, first);
  const Rows high = LoadRows(pixels, frameWidth, second);
  return WideRows{Pair(low.r0, high.r0), Pair(low.r1, high.r1), Pair(low.r2, high.r2),
                  Pair(low.r3, high.r3)};
}

// FixedLevels for sixteen lanes, the products summed by vpdpwssd; the lanes
// close to a rounding step are set in *close.
ORTOVA_ALWAYS_INLINE __m512i FixedLevels16(__m512i pair0, __m512i pair1, const BilinearGroup& a,
                                           const BilinearGroup& b, int colour, __mmask16* close) {
  const __m512i high0 = PairAt(a.high[colour][0], b.high[colour][0]);
  const __m512i high1 = PairAt(a.high[colour][1], b.high[colour][1]);
  const __m512i low0 = PairAt(a.low[colour][0], b.low[colour][0]);
  const __m512i low1 = PairAt(a.low[colour][1], b.low[colour][1]);
  // ((one half >> 8) + high sum) << 8, then the low products added to it:
  // the same 32-bit sum as FixedLevels's.
  const __m512i highSum = _mm512_dpwssd_epi32(
      _mm512_dpwssd_epi32(_mm512_set1_epi32((kOne / 2) >> 8), pair0, high0), pair1, high1);
  const __m512i rounded = _mm512_dpwssd_epi32(
      _mm512_dpwssd_epi32(_mm512_slli_epi32(highSum, 8), pair0, low0), pair1, low1);
  const __m512i shifted = _mm512_and_si512(_mm512_add_epi32(rounded, _mm512_set1_epi32(kMargin)),
                                           _mm512_set1_epi32(kOne - 1));
  *close = _mm512_cmplt_epi32_mask(shifted, _mm512_set1_epi32(2 * kMargin));
  return _mm512_srli_epi32(rounded, 22);
}

// b where the lane has `bit` of pick set, a elsewhere.
ORTOVA_ALWAYS_INLINE __m512i Choose(__m512i a, __m512i b, __m512i pick, uint32_t bit) {
  return _mm512_mask_blend_epi32(
      _mm512_test_epi32_mask(pick, _mm512_set1_epi32(static_cast<int32_t>(bit))), a, b);
}

// A colour of the corner cells (red or blue): rows 0 and 2, or 1 and 3, of
// each block as pick's bit for the colour says, shifted so that the cell
// starts at byte 0; its sixteen levels, the lanes close to a rounding step
// set in *close.
ORTOVA_ALWAYS_INLINE __m512i CornerLevels(const WideRows& rows, __m512i pick, __m512i shift,
                                          const BilinearGroup& a, const BilinearGroup& b,
                                          int colour, __mmask16* close) {
  const uint32_t bit = 1u << (31 - colour);
  const __m512i pairBytes = _mm512_set1_epi32(0x00FF00FF);
  const __m512i upper = _mm512_srlv_epi32(Choose(rows.r0, rows.r1, pick, bit), shift);
  const __m512i lower = _mm512_srlv_epi32(Choose(rows.r2, rows.r3, pick, bit), shift);
  return FixedLevels16(_mm512_and_si512(upper, pairBytes), _mm512_and_si512(lower, pairBytes), a, b,
                       colour, close);
}

// FinishGroup for two groups at once.
ORTOVA_ALWAYS_INLINE void FinishPair(const uint8_t* pixels, int64_t frameWidth,
                                     const BilinearTableView& table, const Planes& planes, size_t i,
                                     size_t j, const WideRows& rows) {
  const BilinearGroup& a = table.groups[i];
  const BilinearGroup& b = table.groups[j];
  const __m512i pick = PairAt(a.pick, b.pick);
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i pairBytes = _mm512_set1_epi32(0x00FF00FF);
  __mmask16 close[3];

  // Red and blue as FinishGroup takes them.
  const __m512i redLevels =
      CornerLevels(rows, pick, _mm512_and_si512(pick, byte), a, b, kRed, &close[kRed]);
  const __m512i blueLevels = CornerLevels(
      rows, pick, _mm512_and_si512(_mm512_srli_epi32(pick, 16), byte), a, b, kBlue, &close[kBlue]);

  // Green as FinishGroup takes it.
  const __m512i greenShift = _mm512_and_si512(_mm512_srli_epi32(pick, 8), byte);
  const uint32_t greenBit = 1u << (31 - kGreen);
  const __m512i above = _mm512_srlv_epi32(Choose(rows.r0, rows.r1, pick, greenBit), greenShift);
  const __m512i here = _mm512_srlv_epi32(Choose(rows.r1, rows.r2, pick, greenBit), greenShift);
  const __m512i below = _mm512_srlv_epi32(Choose(rows.r2, rows.r3, pick, greenBit), greenShift);
  const __m512i crossing = _mm512_mask_blend_epi16(0xAAAAAAAAu, _mm512_srli_epi32(above, 8),
                                                   _mm512_slli_epi32(below, 8));
  const __m512i greenLevels =
      FixedLevels16(_mm512_and_si512(here, pairBytes), _mm512_and_si512(crossing, pairBytes), a, b,
                    kGreen, &close[kGreen]);

  // Byte 0 of each lane: red's 16 then green's 16, and blue's 16.
  const __m512i lowBytes =
      _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 84, 80, 76,
                      72, 68, 64, 60, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0);
  const __m512i redGreen = _mm512_permutex2var_epi8(redLevels, lowBytes, greenLevels);
  const __m128i r = _mm512_castsi512_si128(redGreen);
  const __m128i g = _mm512_extracti32x4_epi32(redGreen, 1);
  const __m128i bl = _mm512_castsi512_si128(_mm512_permutexvar_epi8(lowBytes, blueLevels));
  const int32_t ta = a.target;
  const int32_t tb = b.target;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(planes.red + ta), r);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(planes.green + ta), g);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(planes.blue + ta), bl);
  _mm_storeh_pd(reinterpret_cast<double*>(planes.red + tb), _mm_castsi128_pd(r));
  _mm_storeh_pd(reinterpret_cast<double*>(planes.green + tb), _mm_castsi128_pd(g));
  _mm_storeh_pd(reinterpret_cast<double*>(planes.blue + tb), _mm_castsi128_pd(bl));

  const uint32_t closeLanes = static_cast<uint32_t>(close[kRed]) & 0xFFu;
  const uint32_t lanesA = (closeLanes | (static_cast<uint32_t>(close[kGreen]) & 0xFFu) << 8 |
                           (static_cast<uint32_t>(close[kBlue]) & 0xFFu) << 16) &
                          a.check;
  const uint32_t lanesB =
      (static_cast<uint32_t>(close[kRed]) >> 8 | (static_cast<uint32_t>(close[kGreen]) >> 8) << 8 |
       (static_cast<uint32_t>(close[kBlue]) >> 8) << 16) &
      b.check;
  if (__builtin_expect((lanesA | lanesB) != 0, 0)) {
    const size_t index[2] = {i, j};
    const uint32_t lanes[2] = {lanesA, lanesB};
    for (int k = 0; k < 2; ++k) {
      const BilinearGroup& group = table.groups[index[k]];
      uint8_t* const out[3] = {planes.red + group.target, planes.green + group.target,
                               planes.blue + group.target};
      for (int colour = 0; colour < 3; ++colour) {
        const auto some = static_cast<int>(lanes[k] >> (8 * colour) & 0xFFu);
        if (some != 0) {
          PlainLanes(pixels, frameWidth, group, table.weights[index[k]], colour, some, out[colour]);
        }
      }
    }
  }
}

}  // namespace

void BilinearTableAvx512(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                         const Planes& planes) noexcept {
  // Rows narrower than a group go through scratch bytes one group at a time.
  if (table.width < kLanes) {
    BilinearTableAvx2(pixels, frameWidth, table, planes);
    return;
  }
  const size_t groups = static_cast<size_t>(table.groupsPerRow) * static_cast<size_t>(table.height);
  auto next = [&](size_t i) {
    while (i < groups && (table.groups[i].flags & kFromMapping) != 0) ++i;
    return i;
  };
  // Two groups at a time; a last one alone takes both halves.
  size_t i = next(0);
  while (i < groups) {
    size_t j = next(i + 1);
    const size_t after = j < groups ? next(j + 1) : groups;
    if (j == groups) j = i;
    const WideRows rows = LoadPairRows(pixels, frameWidth, table.groups[i], table.groups[j]);
    FinishPair(pixels, frameWidth, table, planes, i, j, rows);
    i = after;
  }
}

ORTOVA_AVX512_END

}  // namespace ortova

#endif  // ORTOVA_X86_KERNELS
