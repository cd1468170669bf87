// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

#if defined(TARNEL_X86_KERNELS)

#  include <immintrin.h>

namespace tarnel::bayer {
namespace {

// The four planes' rows of one cell row.
struct CellRow {
  const uint8_t* top;     // even row
  const uint8_t* bottom;  // odd row
  uint8_t* red;
  uint8_t* greenRed;
  uint8_t* greenBlue;
  uint8_t* blue;
};

// Cells j = from ... cells - 1, one at a time.
void SplitCells(const CellRow& row, size_t from, size_t cells) noexcept {
  for (size_t j = from; j < cells; ++j) {
    row.red[j] = row.top[2 * j + 1];
    row.greenRed[j] = row.top[2 * j];
    row.greenBlue[j] = row.bottom[2 * j + 1];
    row.blue[j] = row.bottom[2 * j];
  }
}

// Runs Kernels::SplitCellRow(cellRow, cells) over every cell row of the
// region.
template <typename Kernels>
void SplitRows(const uint8_t* image, int32_t rowStep, const core::Region& region,
               const Planes& planes) noexcept {
  const size_t cells = static_cast<size_t>(region.width / 2);
  const int32_t cellRows = region.height / 2;
  if (cells == 0 || cellRows <= 0) return;
  const ptrdiff_t step = rowStep;
  const uint8_t* top = image + core::PixelOffset(region.x, region.y, rowStep);
  size_t out = 0;
  for (int32_t k = 0; k < cellRows; ++k, top += 2 * step, out += cells) {
    Kernels::SplitCellRow({top, top + step, planes.red + out, planes.greenRedRow + out,
                           planes.greenBlueRow + out, planes.blue + out},
                          cells);
  }
}

// The cell-row kernel the row loop runs, SSE2: 16 cells a step.
struct Sse2 {
  static void SplitCellRow(const CellRow& row, size_t cells) noexcept {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const auto evenBytes = [&](__m128i a, __m128i b) {
      return _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
    };
    const auto oddBytes = [](__m128i a, __m128i b) {
      return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    };
    const auto load = [](const uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const auto store = [](uint8_t* p, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    size_t j = 0;
    for (; j + 16 <= cells; j += 16) {
      const __m128i t0 = load(row.top + 2 * j);
      const __m128i t1 = load(row.top + 2 * j + 16);
      const __m128i b0 = load(row.bottom + 2 * j);
      const __m128i b1 = load(row.bottom + 2 * j + 16);
      store(row.red + j, oddBytes(t0, t1));
      store(row.greenRed + j, evenBytes(t0, t1));
      store(row.greenBlue + j, oddBytes(b0, b1));
      store(row.blue + j, evenBytes(b0, b1));
    }
    SplitCells(row, j, cells);
  }
};

}  // namespace

void SplitRegionSse2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept {
  SplitRows<Sse2>(image, rowStep, region, planes);
}

TARNEL_AVX2_BEGIN

namespace {

// Packs the low (even) or high (odd) bytes of the 16-bit lanes of a and b,
// a's first: the in-lane pack leaves the 8-byte quarters in the order a0 b0
// a1 b1, which the permutation puts right.
inline __m256i EvenBytesAvx2(__m256i a, __m256i b) noexcept {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  return _mm256_permute4x64_epi64(
      _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes)), 0xD8);
}

inline __m256i OddBytesAvx2(__m256i a, __m256i b) noexcept {
  return _mm256_permute4x64_epi64(
      _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8);
}

// Cells j ... j + 31.
inline void Split32CellsAvx2(const CellRow& row, size_t j) noexcept {
  const auto* top = reinterpret_cast<const __m256i*>(row.top + 2 * j);
  const auto* bottom = reinterpret_cast<const __m256i*>(row.bottom + 2 * j);
  const __m256i t0 = _mm256_loadu_si256(top);
  const __m256i t1 = _mm256_loadu_si256(top + 1);
  const __m256i b0 = _mm256_loadu_si256(bottom);
  const __m256i b1 = _mm256_loadu_si256(bottom + 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.red + j), OddBytesAvx2(t0, t1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.greenRed + j), EvenBytesAvx2(t0, t1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.greenBlue + j), OddBytesAvx2(b0, b1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.blue + j), EvenBytesAvx2(b0, b1));
}

// A row that does not end on a whole step ends with one that overlaps the
// previous: it stores the same bytes again, in the same order of planes.
// The cell-row kernel the row loop runs, AVX2: 32 cells a step.
struct Avx2 {
  static void SplitCellRow(const CellRow& row, size_t cells) noexcept {
    if (cells < 32) {
      Sse2::SplitCellRow(row, cells);
      return;
    }
    size_t j = 0;
    for (; j + 32 <= cells; j += 32) Split32CellsAvx2(row, j);
    if (j < cells) Split32CellsAvx2(row, cells - 32);
  }
};

}  // namespace

void SplitRegionAvx2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept {
  SplitRows<Avx2>(image, rowStep, region, planes);
}

TARNEL_AVX2_END

}  // namespace tarnel::bayer

#endif  // TARNEL_X86_KERNELS
