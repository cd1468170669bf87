#include "bayer/bayer.h"

#include "core/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::bayer {
namespace {

// row[first + 2j], j < count, becomes the truncated mean of up, down, left
// and right of it.  Those four are green and never written, so reads after
// earlier writes still see the frame as it was on entry.
void SmoothRow(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t first,
               size_t count) noexcept {
  size_t j = 0;
#if defined(__SSE2__)
  // Eight targets per step, at the even offsets of the 16 bytes from s =
  // first + 2j, which end at most at column 2J + 1 <= width - 1.  The left
  // neighbours are taken from the previous step's bytes in a register: a
  // load overlapping the step's own store would stall on it.
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  if (count >= 8) {
    // Lane 7 holds row[first - 1], the first target's left neighbour.
    __m128i previousRight = _mm_slli_si128(_mm_cvtsi32_si128(row[first - 1]), 14);
    for (; j + 8 <= count; j += 8) {
      uint8_t* s = row + first + 2 * j;
      const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + first + 2 * j));
      const __m128i below =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + first + 2 * j));
      // 16-bit lane t: right = row[s + 2t + 1], left = row[s + 2t - 1].
      const __m128i right = _mm_srli_epi16(centre, 8);
      const __m128i left =
          _mm_or_si128(_mm_slli_si128(right, 2), _mm_srli_si128(previousRight, 14));
      const __m128i sum = _mm_add_epi16(
          _mm_add_epi16(_mm_and_si128(above, lowBytes), _mm_and_si128(below, lowBytes)),
          _mm_add_epi16(left, right));
      const __m128i mean = _mm_srli_epi16(sum, 2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s),
                       _mm_or_si128(_mm_andnot_si128(lowBytes, centre), mean));
      previousRight = right;
    }
  }
#endif
  for (; j < count; ++j) {
    const size_t c = first + 2 * j;
    const uint32_t sum = static_cast<uint32_t>(up[c]) + down[c] + row[c - 1] + row[c + 1];
    row[c] = static_cast<uint8_t>(sum / 4);
  }
}

// Fills `cells` cells of one cell row with their blue pixel.
void FillCellRow(uint8_t* top, uint8_t* bottom, size_t cells) noexcept {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (; j + 8 <= cells; j += 8) {
    const __m128i cellsBelow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * j));
    const __m128i blue = _mm_and_si128(cellsBelow, lowBytes);
    const __m128i doubled = _mm_or_si128(blue, _mm_slli_epi16(blue, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * j), doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * j), doubled);
  }
#endif
  for (; j < cells; ++j) {
    const uint8_t v = bottom[2 * j];
    top[2 * j + 1] = v;
    top[2 * j] = v;
    bottom[2 * j + 1] = v;
  }
}

}  // namespace

void SmoothGreenOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept {
  const int32_t pairs = (height - 4) / 2 + 1;
  const int32_t cells = (width - 4) / 2 + 1;
  const auto p = [&](int32_t r, int32_t c) -> uint8_t& {
    return image[core::PixelOffset(c, r, width)];
  };
  for (int32_t k = 0; k < pairs; ++k) {
    for (int32_t j = 0; j < cells; ++j) {
      p(2 * k + 1, 2 * j + 2) = static_cast<uint8_t>(
          (p(2 * k, 2 * j + 2) + p(2 * k + 2, 2 * j + 2) + p(2 * k + 1, 2 * j + 1) +
           p(2 * k + 1, 2 * j + 3)) / 4);
      p(2 * k + 2, 2 * j + 1) = static_cast<uint8_t>(
          (p(2 * k + 1, 2 * j + 1) + p(2 * k + 3, 2 * j + 1) + p(2 * k + 2, 2 * j) +
           p(2 * k + 2, 2 * j + 2)) / 4);
    }
  }
}

void SmoothGreenOnly(uint8_t* image, int32_t width, int32_t height) noexcept {
  if constexpr (!core::kFastPaths) return SmoothGreenOnlyPlain(image, width, height);
  const int32_t lastRow = 2 * ((height - 4) / 2 + 1);
  const size_t count = static_cast<size_t>((width - 4) / 2 + 1);
  const ptrdiff_t step = width;
  uint8_t* row = image + step;
  // Blue rows 1, 3, ... from column 2; red rows 2, 4, ... from column 1.
  for (int32_t r = 1; r <= lastRow; ++r, row += step) {
    SmoothRow(row, row - step, row + step, r % 2 == 1 ? 2 : 1, count);
  }
}

void SmoothBlueOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept {
  const auto p = [&](int32_t r, int32_t c) -> uint8_t& {
    return image[core::PixelOffset(c, r, width)];
  };
  for (int32_t k = 0; k < height / 2; ++k) {
    for (int32_t j = 0; j < width / 2; ++j) {
      const uint8_t v = p(2 * k + 1, 2 * j);
      p(2 * k, 2 * j + 1) = v;
      p(2 * k, 2 * j) = v;
      p(2 * k + 1, 2 * j + 1) = v;
    }
  }
}

void SmoothBlueOnly(uint8_t* image, int32_t width, int32_t height) noexcept {
  if constexpr (!core::kFastPaths) return SmoothBlueOnlyPlain(image, width, height);
  const size_t cells = static_cast<size_t>(width / 2);
  const ptrdiff_t step = width;
  uint8_t* top = image;
  for (int32_t k = 0; k < height / 2; ++k, top += 2 * step) FillCellRow(top, top + step, cells);
}

}  // namespace tarnel::bayer
