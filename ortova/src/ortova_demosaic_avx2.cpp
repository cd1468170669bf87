#include "ortova_demosaic_avx2.h"

#include <cstring>

#include "ortova_sampling.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORTOVA_HAVE_AVX2_KERNEL 1
#include <immintrin.h>
#endif

namespace ortova {

#if defined(ORTOVA_HAVE_AVX2_KERNEL)

#define ORTOVA_AVX2 __attribute__((target("avx2")))

namespace {

// Four lanes: doubles in __m256d, integers (columns, rows, bytes) in
// __m128i.

ORTOVA_AVX2 inline __m128i NarrowMask(__m256d mask) {
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), pick));
}

ORTOVA_AVX2 inline __m256d WidenMask(__m128i mask) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(mask));
}

ORTOVA_AVX2 inline __m256d Lerp(__m256d a, __m256d b, __m256d t) {
  return _mm256_add_pd(a, _mm256_mul_pd(t, _mm256_sub_pd(b, a)));
}

// Byte k (0 .. 3, per lane) of a row of four bytes, as a double.
ORTOVA_AVX2 inline __m256d Byte(__m128i row, __m128i k) {
  const __m128i shifted = _mm_srlv_epi32(row, _mm_slli_epi32(k, 3));
  return _mm256_cvtepi32_pd(_mm_and_si128(shifted, _mm_set1_epi32(0xFF)));
}

ORTOVA_AVX2 inline __m256d Interpolate(__m256d s0, __m256d s1, __m256d s2, __m256d s12, __m256d t1,
                                       __m256d t2) {
  return Lerp(Lerp(s0, s1, t1), Lerp(s2, s12, t1), t2);
}

ORTOVA_AVX2 inline void StoreLevels(__m256d v, uint8_t* out) {
  const __m256d bounded =
      _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  const __m128i levels = _mm256_cvttpd_epi32(_mm256_add_pd(bounded, _mm256_set1_pd(0.5)));
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(levels, levels), levels);
  const int32_t four = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &four, sizeof four);
}

// sampling::Bilinear for four pixels away from the border.  Every sample any
// colour needs lies in the 4 x 4 pixels from (ix - 1, iy - 1), inside the
// frame there: the kernel loads those four rows of four bytes per pixel and
// picks the samples by the parities, as RedCell, GreenCell and BlueCell do.
struct FourPixels {
  const uint8_t* pixels;
  int32_t width;

  ORTOVA_AVX2 void Fill(__m256d x, __m256d y, uint8_t* red, uint8_t* green, uint8_t* blue) const {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i two = _mm_set1_epi32(2);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d oneD = _mm256_set1_pd(1.0);
    const __m128i ix = _mm256_cvttpd_epi32(x);
    const __m128i iy = _mm256_cvttpd_epi32(y);
    const __m256d fx = _mm256_sub_pd(x, _mm256_cvtepi32_pd(ix));
    const __m256d fy = _mm256_sub_pd(y, _mm256_cvtepi32_pd(iy));

    // Plain loads rather than gathers: as fast here, and visible to
    // AddressSanitizer.
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(iy, one), _mm_set1_epi32(width)),
                                  _mm_sub_epi32(ix, one)));
    alignas(16) int32_t rows[4][4];
    for (int lane = 0; lane < 4; ++lane) {
      const uint8_t* const corner = pixels + at[lane];
      for (int r = 0; r < 4; ++r) {
        std::memcpy(&rows[r][lane], corner + static_cast<ptrdiff_t>(r) * width, 4);
      }
    }
    const __m128i row0 = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[0]));
    const __m128i row1 = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[1]));
    const __m128i row2 = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[2]));
    const __m128i row3 = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[3]));

    const __m128i oddX = _mm_and_si128(ix, one);
    const __m128i oddY = _mm_and_si128(iy, one);
    const __m128i oddYMask = _mm_cmpeq_epi32(oddY, one);
    const __m256d oddXd = _mm256_cvtepi32_pd(oddX);
    const __m256d oddYd = _mm256_cvtepi32_pd(oddY);
    const __m256d evenXd = _mm256_cvtepi32_pd(_mm_sub_epi32(one, oddX));
    const __m256d evenYd = _mm256_cvtepi32_pd(_mm_sub_epi32(one, oddY));

    {  // Red: first sample (ix - 1 + oddX, iy - oddY).
      const __m128i top = _mm_blendv_epi8(row1, row0, oddYMask);
      const __m128i bottom = _mm_blendv_epi8(row3, row2, oddYMask);
      const __m128i k = oddX;
      const __m128i k2 = _mm_add_epi32(k, two);
      StoreLevels(Interpolate(Byte(top, k), Byte(top, k2), Byte(bottom, k), Byte(bottom, k2),
                              _mm256_mul_pd(_mm256_add_pd(fx, evenXd), half),
                              _mm256_mul_pd(_mm256_add_pd(fy, oddYd), half)),
                  red);
    }
    {  // Green: first sample (ix - 1 or ix, iy or iy + 1).
      const __m256d sum = _mm256_add_pd(fx, fy);
      const __m256d diff = _mm256_sub_pd(fx, fy);
      const __m128i even =
          _mm_cmpeq_epi32(_mm_and_si128(_mm_add_epi32(ix, iy), one), _mm_setzero_si128());
      const __m256d evenD = WidenMask(even);
      // Whether the first sample is (ix, iy) (even) or (ix, iy + 1) (odd).
      const __m256d first =
          _mm256_blendv_pd(_mm256_cmp_pd(sum, oneD, _CMP_GE_OQ),
                           _mm256_cmp_pd(diff, _mm256_setzero_pd(), _CMP_GE_OQ), evenD);
      const __m128i first32 = NarrowMask(first);
      const __m128i k = _mm_and_si128(first32, one);      // column from ix - 1
      const __m128i down = _mm_xor_si128(even, first32);  // row iy + 1, not iy
      const __m128i here = _mm_blendv_epi8(row1, row2, down);
      const __m128i below = _mm_blendv_epi8(row2, row3, down);
      const __m128i above = _mm_blendv_epi8(row0, row1, down);
      const __m128i k1 = _mm_add_epi32(k, one);
      const __m256d oddT1 = _mm256_blendv_pd(_mm256_mul_pd(_mm256_add_pd(sum, oneD), half),
                                             _mm256_mul_pd(_mm256_sub_pd(sum, oneD), half), first);
      const __m256d evenT2 =
          _mm256_blendv_pd(_mm256_mul_pd(_mm256_add_pd(diff, _mm256_set1_pd(2.0)), half),
                           _mm256_mul_pd(diff, half), first);
      StoreLevels(
          Interpolate(
              Byte(here, k), Byte(below, k1), Byte(above, k1), Byte(here, _mm_add_epi32(k, two)),
              _mm256_blendv_pd(oddT1, _mm256_mul_pd(sum, half), evenD),
              _mm256_blendv_pd(_mm256_mul_pd(_mm256_add_pd(diff, oneD), half), evenT2, evenD)),
          green);
    }
    {  // Blue: first sample (ix - oddX, iy - 1 + oddY).
      const __m128i top = _mm_blendv_epi8(row0, row1, oddYMask);
      const __m128i bottom = _mm_blendv_epi8(row2, row3, oddYMask);
      const __m128i k = _mm_sub_epi32(one, oddX);
      const __m128i k2 = _mm_add_epi32(k, two);
      StoreLevels(Interpolate(Byte(top, k), Byte(top, k2), Byte(bottom, k), Byte(bottom, k2),
                              _mm256_mul_pd(_mm256_add_pd(fx, oddXd), half),
                              _mm256_mul_pd(_mm256_add_pd(fy, evenYd), half)),
                  blue);
    }
  }
};

}  // namespace

bool Avx2Suits(const Frame& frame) {
  return frame.width * frame.height <= INT32_MAX && __builtin_cpu_supports("avx2");
}

ORTOVA_AVX2 void BilinearRowAvx2(const Frame& frame, const ProjectiveMap& map, const RowTerms& row,
                                 int32_t width, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const Frame f = frame;
  const int32_t frameWidth = static_cast<int32_t>(f.width);
  const FourPixels four{f.pixels, frameWidth};
  const __m256d lane = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  const __m256d g = _mm256_set1_pd(map.g);
  const __m256d ax = _mm256_set1_pd(map.ax);
  const __m256d ay = _mm256_set1_pd(map.ay);
  const __m256d x0 = _mm256_set1_pd(map.x0);
  const __m256d y0 = _mm256_set1_pd(map.y0);
  const __m256d rowX = _mm256_set1_pd(row.x);
  const __m256d rowY = _mm256_set1_pd(row.y);
  const __m256d rowW = _mm256_set1_pd(row.w);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d right = _mm256_set1_pd(static_cast<double>(f.width - 1));
  const __m256d bottom = _mm256_set1_pd(static_cast<double>(f.height - 1));
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d innerRight = _mm256_set1_pd(static_cast<double>(f.width - 3));
  const __m256d innerBottom = _mm256_set1_pd(static_cast<double>(f.height - 3));

  // Pixels near the border, and the last few of a row, go the plain way.
  auto plain = [&](int32_t i) {
    const sampling::Spot s =
        sampling::SpotOf(sampling::PixelPoint<false>(f, map, row, static_cast<double>(i)));
    red[i] = sampling::Bilinear::Red<true>(f, s);
    green[i] = sampling::Bilinear::Green<true>(f, s);
    blue[i] = sampling::Bilinear::Blue<true>(f, s);
  };

  int32_t u = 0;
  for (; u + 4 <= width; u += 4) {
    // sampling::PixelPoint without the affine shortcut: for an affine map
    // the denominator is exactly 1 and the division changes no bit.
    const __m256d du = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(u)), lane);
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(g, du), rowW);
    const __m256d mx =
        _mm256_add_pd(x0, _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(ax, du), rowX), w));
    const __m256d my =
        _mm256_add_pd(y0, _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(ay, du), rowY), w));
    // ClampToFrame: max and min take the second operand for NaN, as the
    // plain comparisons do.
    const __m256d x = _mm256_min_pd(_mm256_max_pd(mx, zero), right);
    const __m256d y = _mm256_min_pd(_mm256_max_pd(my, zero), bottom);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, two, _CMP_GE_OQ), _mm256_cmp_pd(y, two, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(x, innerRight, _CMP_LE_OQ),
                      _mm256_cmp_pd(y, innerBottom, _CMP_LE_OQ)));
    if (_mm256_movemask_pd(inside) == 0xF) {
      four.Fill(x, y, red + u, green + u, blue + u);
    } else {
      for (int32_t i = u; i < u + 4; ++i) plain(i);
    }
  }
  for (; u < width; ++u) plain(u);
}

#else  // no vector kernel on this target

bool Avx2Suits(const Frame&) { return false; }

void BilinearRowAvx2(const Frame&, const ProjectiveMap&, const RowTerms&, int32_t, uint8_t*,
                     uint8_t*, uint8_t*) {}

#endif

}  // namespace ortova
