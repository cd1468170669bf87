// SPDX-License-Identifier: MIT
#include "fiq/line_score.h"

#include <cmath>
#include <cstddef>

#include "core/arith.h"
#include "core/region.h"

namespace tarnel::fiq {
namespace {

using core::EvenTowardZero;

// The line must lie inside the frame along both axes.  Only its direction of
// travel is bounded by its end; the other axis, which the line never moves
// along, must hold a row (or column) of the frame, or the first sample would
// already lie outside it.
bool LineFits(int32_t x, int32_t y, int32_t length, bool horizontal, int32_t imageWidth,
              int32_t imageHeight) noexcept {
  // The published rule, once per direction (the branch as it always was).
  if (horizontal) return TARNEL_LINE_FITS(x, y, length, 1, imageWidth, imageHeight);
  return TARNEL_LINE_FITS(x, y, length, 0, imageWidth, imageHeight);
}

}  // namespace

int32_t LineScore(const uint8_t* image, int32_t imageWidth, int32_t imageHeight, int32_t startX,
                  int32_t startY, int32_t length, bool horizontal, int32_t maxScore) noexcept {
  if (image == nullptr) return 0;
  const int32_t x = EvenTowardZero(startX);
  const int32_t y = EvenTowardZero(startY);
  const int32_t rounded = EvenTowardZero(length);
  if (!LineFits(x, y, rounded, horizontal, imageWidth, imageHeight)) return 0;

  // One sample (no divisor) or none: the spread counts as 0.
  const int64_t n = rounded / 2;
  if (n < 2) return maxScore < 0 ? maxScore : 0;

  // A horizontal line may be as long as a row of any width, so the sums are
  // held in 64 bits; for lines of the sensor's sizes they equal the int32 sums.
  const ptrdiff_t step = horizontal ? 2 : 2 * static_cast<ptrdiff_t>(imageWidth);
  const uint8_t* const first = image + core::PixelOffset(x, y, imageWidth);
  int64_t sum = 0;
  for (int64_t j = 0; j < n; ++j) sum += first[j * step];
  const int64_t mean = sum / n;
  int64_t squares = 0;
  for (int64_t j = 0; j < n; ++j) {
    const int64_t d = static_cast<int64_t>(first[j * step]) - mean;
    squares += d * d;
  }

  const float variance = static_cast<float>(squares) / static_cast<float>(n - 1);
  // The root is truncated from double: rounding it to single first would
  // turn a root just below an integer into that integer.
  // The root of a variance of 8-bit samples is at most about 361, so the
  // guard never fires; it keeps the conversion defined whatever comes in.
  int32_t score = 0;
  if (!core::TryTruncToInt32(std::sqrt(static_cast<double>(variance)), &score)) score = 0;
  return score > maxScore ? maxScore : score;
}

}  // namespace tarnel::fiq
