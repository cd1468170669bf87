// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

#if defined(TARNEL_X86_KERNELS)

#  include <immintrin.h>

namespace tarnel::bayer {
namespace {

// The row kernels the row loops run, SSE2: 8 targets or cells a step.
struct Sse2 {
  // row[first + 2j], j < count, becomes the truncated mean of up, down, left
  // and right of it.  Those four are green and never written, so reads after
  // earlier writes still see the frame as it was on entry.
  static void SmoothRow(uint8_t* row, const uint8_t* up, const uint8_t* down, size_t first,
                        size_t count) noexcept {
    size_t j = 0;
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
    for (; j < count; ++j) {
      const size_t c = first + 2 * j;
      const uint32_t sum = static_cast<uint32_t>(up[c]) + down[c] + row[c - 1] + row[c + 1];
      row[c] = static_cast<uint8_t>(sum / 4);
    }
  }

  // Fills `cells` cells of one cell row with their blue pixel.
  static void FillCellRow(uint8_t* top, uint8_t* bottom, size_t cells) noexcept {
    size_t j = 0;
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (; j + 8 <= cells; j += 8) {
      const __m128i cellsBelow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * j));
      const __m128i blue = _mm_and_si128(cellsBelow, lowBytes);
      const __m128i doubled = _mm_or_si128(blue, _mm_slli_epi16(blue, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * j), doubled);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * j), doubled);
    }
    for (; j < cells; ++j) {
      const uint8_t v = bottom[2 * j];
      top[2 * j + 1] = v;
      top[2 * j] = v;
      bottom[2 * j + 1] = v;
    }
  }
};

// Kernels::SmoothRow(row, up, down, first, count) for every row that has targets.
template <typename Kernels>
void SmoothRows(uint8_t* image, int32_t width, int32_t height) noexcept {
  const int32_t lastRow = 2 * ((height - 4) / 2 + 1);
  const size_t count = static_cast<size_t>((width - 4) / 2 + 1);
  const ptrdiff_t step = width;
  uint8_t* row = image + step;
  // Blue rows 1, 3, ... from column 2; red rows 2, 4, ... from column 1.
  for (int32_t r = 1; r <= lastRow; ++r, row += step) {
    Kernels::SmoothRow(row, row - step, row + step, r % 2 == 1 ? 2 : 1, count);
  }
}

// Kernels::FillCellRow(top, bottom, cells) for every whole cell row.
template <typename Kernels>
void FillCellRows(uint8_t* image, int32_t width, int32_t height) noexcept {
  const size_t cells = static_cast<size_t>(width / 2);
  const ptrdiff_t step = width;
  uint8_t* top = image;
  for (int32_t k = 0; k < height / 2; ++k, top += 2 * step)
    Kernels::FillCellRow(top, top + step, cells);
}

}  // namespace

void SmoothGreenOnlySse2(uint8_t* image, int32_t width, int32_t height) noexcept {
  SmoothRows<Sse2>(image, width, height);
}

void SmoothBlueOnlySse2(uint8_t* image, int32_t width, int32_t height) noexcept {
  FillCellRows<Sse2>(image, width, height);
}

TARNEL_AVX2_BEGIN

namespace {

inline __m256i LoadAvx2(const uint8_t* p) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void StoreAvx2(uint8_t* p, __m256i v) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// row[s ... s + 31] with the 16 targets at its even offsets replaced by their
// truncated means; reads row[s - 1 ... s + 31].
inline __m256i SmoothedAtEvenAvx2(const uint8_t* row, const uint8_t* up, const uint8_t* down,
                                  size_t s) noexcept {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i centre = LoadAvx2(row + s);
  const __m256i vertical = _mm256_add_epi16(_mm256_and_si256(LoadAvx2(up + s), lowBytes),
                                            _mm256_and_si256(LoadAvx2(down + s), lowBytes));
  const __m256i horizontal = _mm256_add_epi16(_mm256_and_si256(LoadAvx2(row + s - 1), lowBytes),
                                              _mm256_srli_epi16(centre, 8));
  const __m256i mean = _mm256_srli_epi16(_mm256_add_epi16(vertical, horizontal), 2);
  return _mm256_blendv_epi8(centre, mean, lowBytes);
}

// The same for 16 targets at the odd offsets; reads row[s ... s + 33].
inline __m256i SmoothedAtOddAvx2(const uint8_t* row, const uint8_t* up, const uint8_t* down,
                                 size_t s) noexcept {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i centre = LoadAvx2(row + s);
  const __m256i vertical = _mm256_add_epi16(_mm256_srli_epi16(LoadAvx2(up + s), 8),
                                            _mm256_srli_epi16(LoadAvx2(down + s), 8));
  const __m256i horizontal = _mm256_add_epi16(_mm256_and_si256(centre, lowBytes),
                                              _mm256_and_si256(LoadAvx2(row + s + 2), lowBytes));
  // The sum is below 1024, so bits 8 ... 15 of 64 x sum are sum / 4.
  const __m256i mean = _mm256_slli_epi16(_mm256_add_epi16(vertical, horizontal), 6);
  return _mm256_blendv_epi8(mean, centre, lowBytes);
}

struct PendingStore {
  uint8_t* at;
  __m256i bytes;
};

// 16 targets per 32-byte store.  Between the row's first and last 32 bytes,
// which take one store each, the stores are aligned: a store across two
// cache lines costs about as much as the rest of the step.  Rows whose
// aligned addresses fall on odd offsets from the first target take the odd
// form.  Every store writes the greens it loaded and fresh means, so the
// stores may come in any order; they are ordered so that no load overlaps a
// store still waiting in the buffer, which it would have to wait for: the
// even form reads a byte left of its store and goes right to left, the odd
// form two bytes right and goes left to right, and the two edge stores of a
// row wait until the next row's aligned stores are done.
void SmoothGreenOnlyRowsAvx2(uint8_t* image, int32_t width, int32_t height) noexcept {
  const int32_t lastRow = 2 * ((height - 4) / 2 + 1);
  const size_t count = static_cast<size_t>((width - 4) / 2 + 1);
  const ptrdiff_t step = width;
  PendingStore pending[2] = {{nullptr, _mm256_setzero_si256()}, {nullptr, _mm256_setzero_si256()}};
  uint8_t* row = image + step;
  for (int32_t r = 1; r <= lastRow; ++r, row += step) {
    const uint8_t* up = row - step;
    const uint8_t* down = row + step;
    // Blue rows 1, 3, ... from column 2; red rows 2, 4, ... from column 1.
    const size_t first = r % 2 == 1 ? 2 : 1;
    const size_t last = first + 2 * (count - 16);
    const __m256i head = SmoothedAtEvenAvx2(row, up, down, first);
    const __m256i tail = SmoothedAtEvenAvx2(row, up, down, last);
    const size_t aligned = first + (32 - reinterpret_cast<uintptr_t>(row + first) % 32) % 32;
    if ((aligned - first) % 2 == 0) {
      if (aligned <= last) {
        for (size_t s = aligned + (last - aligned) / 32 * 32;; s -= 32) {
          StoreAvx2(row + s, SmoothedAtEvenAvx2(row, up, down, s));
          if (s == aligned) break;
        }
      }
    } else {
      // An odd step reads up to s + 33, here at most last + 31: the last
      // target's right neighbour.
      for (size_t s = aligned; s + 2 <= last; s += 32) {
        StoreAvx2(row + s, SmoothedAtOddAvx2(row, up, down, s));
      }
    }
    for (const PendingStore& p : pending) {
      if (p.at != nullptr) StoreAvx2(p.at, p.bytes);
    }
    pending[0] = {row + first, head};
    pending[1] = {row + last, tail};
  }
  for (const PendingStore& p : pending) {
    if (p.at != nullptr) StoreAvx2(p.at, p.bytes);
  }
}

// 16 cells per step.  A row that does not end on a whole step ends with one
// that overlaps the previous.  Its blue pixels are loaded first, as they
// keep their values and a load after the overlapping stores would wait.
// The cell-row kernel FillCellRows runs, AVX2: 16 cells a step.
struct Avx2 {
  static void FillCellRow(uint8_t* top, uint8_t* bottom, size_t cells) noexcept {
    if (cells < 16) {
      Sse2::FillCellRow(top, bottom, cells);
      return;
    }
    // Copies the even bytes of each 16-byte lane over the odd ones.
    const __m256i doubleEven =
        _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0, 2, 2, 4, 4, 6,
                         6, 8, 8, 10, 10, 12, 12, 14, 14);
    const size_t last = 2 * (cells - 16);
    const __m256i lastCells = LoadAvx2(bottom + last);
    size_t j = 0;
    for (; j + 16 <= cells; j += 16) {
      const __m256i blue = _mm256_shuffle_epi8(LoadAvx2(bottom + 2 * j), doubleEven);
      StoreAvx2(top + 2 * j, blue);
      StoreAvx2(bottom + 2 * j, blue);
    }
    if (j < cells) {
      const __m256i blue = _mm256_shuffle_epi8(lastCells, doubleEven);
      StoreAvx2(top + last, blue);
      StoreAvx2(bottom + last, blue);
    }
  }
};

}  // namespace

void SmoothGreenOnlyAvx2(uint8_t* image, int32_t width, int32_t height) noexcept {
  // Fewer than 16 targets a row do not fill one step.
  if ((width - 4) / 2 + 1 >= 16) return SmoothGreenOnlyRowsAvx2(image, width, height);
  SmoothGreenOnlySse2(image, width, height);
}

void SmoothBlueOnlyAvx2(uint8_t* image, int32_t width, int32_t height) noexcept {
  FillCellRows<Avx2>(image, width, height);
}

TARNEL_AVX2_END

}  // namespace tarnel::bayer

#endif  // TARNEL_X86_KERNELS
