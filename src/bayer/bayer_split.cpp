#include "bayer/bayer.h"

#include "core/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::bayer {
namespace {

// Splits `cells` cells of one cell row, given its even and its odd row.
void SplitCellRow(const uint8_t* top, const uint8_t* bottom, size_t cells, uint8_t* red,
                  uint8_t* greenRed, uint8_t* greenBlue, uint8_t* blue) noexcept {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const auto evenBytes = [&](__m128i a, __m128i b) {
    return _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
  };
  const auto oddBytes = [](__m128i a, __m128i b) {
    return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  };
  for (; j + 16 <= cells; j += 16) {
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * j));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * j + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * j));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * j + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + j), oddBytes(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(greenRed + j), evenBytes(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(greenBlue + j), oddBytes(b0, b1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + j), evenBytes(b0, b1));
  }
#endif
  for (; j < cells; ++j) {
    red[j] = top[2 * j + 1];
    greenRed[j] = top[2 * j];
    greenBlue[j] = bottom[2 * j + 1];
    blue[j] = bottom[2 * j];
  }
}

}  // namespace

void SplitRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      const Planes& planes) noexcept {
  const int32_t cellsWide = region.width / 2;
  for (int32_t k = 0; k < region.height / 2; ++k) {
    for (int32_t j = 0; j < cellsWide; ++j) {
      const int32_t r = region.y + 2 * k;
      const int32_t c = region.x + 2 * j;
      const ptrdiff_t i = static_cast<ptrdiff_t>(k) * cellsWide + j;
      planes.red[i] = image[core::PixelOffset(c + 1, r, rowStep)];
      planes.greenRedRow[i] = image[core::PixelOffset(c, r, rowStep)];
      planes.greenBlueRow[i] = image[core::PixelOffset(c + 1, r + 1, rowStep)];
      planes.blue[i] = image[core::PixelOffset(c, r + 1, rowStep)];
    }
  }
}

void SplitRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 const Planes& planes) noexcept {
  if constexpr (!core::kFastPaths) return SplitRegionPlain(image, rowStep, region, planes);
  const size_t cells = static_cast<size_t>(region.width / 2);
  const int32_t cellRows = region.height / 2;
  if (cells == 0 || cellRows <= 0) return;
  const ptrdiff_t step = rowStep;
  const uint8_t* top = image + core::PixelOffset(region.x, region.y, rowStep);
  ptrdiff_t out = 0;
  for (int32_t k = 0; k < cellRows; ++k, top += 2 * step, out += static_cast<ptrdiff_t>(cells)) {
    SplitCellRow(top, top + step, cells, planes.red + out, planes.greenRedRow + out,
                 planes.greenBlueRow + out, planes.blue + out);
  }
}

}  // namespace tarnel::bayer
