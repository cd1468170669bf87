// SPDX-License-Identifier: MIT
#include "antifake/raw_block.h"
#include "core/fast_paths.h"
#include "core/arith.h"

namespace tarnel::antifake {
namespace {

// The root of q / (2w - 1), q the sum of squared deviations about the
// row pair's mean (S / w) / 2, all truncating.
float RowPairDeviation(int64_t squaredDeviations, int64_t width) noexcept {
  const int64_t variance = squaredDeviations / (2 * width - 1);
  return core::SqrtViaDouble(static_cast<float>(variance));
}

// No guard: a red sum of 0 gives +inf or NaN.
float BlueOverRed(int64_t blue, int64_t red) noexcept {
  return static_cast<float>(blue) / static_cast<float>(red);
}

// The row pairs whose ratios one pass keeps: a block of up to 2048 rows.
constexpr int32_t kStashedPairs = 1024;

// Whether two byte ranges share a byte; an empty range shares none.
bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) noexcept {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  return aBytes > 0 && bBytes > 0 && x < y + bBytes && y < x + aBytes;
}

}  // namespace

void RowPairCurvesPlain(const uint8_t* image, int32_t rowStep, const core::Region& block,
                        float* deviationCurve, float* blueRedCurve) noexcept {
  const int64_t w = block.width;
  for (int32_t k = 0; 2 * static_cast<int64_t>(k) < block.height; ++k) {
    const int32_t top = block.y + 2 * k;
    int64_t sum = 0;
    for (int32_t r = top; r <= top + 1; ++r) {
      for (int64_t c = block.x; c < block.x + w; ++c) {
        sum += image[core::PixelOffset(static_cast<int32_t>(c), r, rowStep)];
      }
    }
    const int64_t mean = (sum / w) / 2;
    int64_t squared = 0;
    for (int32_t r = top; r <= top + 1; ++r) {
      for (int64_t c = block.x; c < block.x + w; ++c) {
        const int64_t d = image[core::PixelOffset(static_cast<int32_t>(c), r, rowStep)] - mean;
        squared += d * d;
      }
    }
    deviationCurve[k] = RowPairDeviation(squared, w);
  }
  for (int32_t k = 0; 2 * static_cast<int64_t>(k) < block.height; ++k) {
    const int32_t top = block.y + 2 * k;
    int64_t red = 0;
    int64_t blue = 0;
    for (int64_t c = block.x + 1; c < block.x + w; c += 2) {
      red += image[core::PixelOffset(static_cast<int32_t>(c), top, rowStep)];
    }
    for (int64_t c = block.x; c < block.x + w; c += 2) {
      blue += image[core::PixelOffset(static_cast<int32_t>(c), top + 1, rowStep)];
    }
    blueRedCurve[k] = BlueOverRed(blue, red);
  }
}

void RowPairCurves(const uint8_t* image, int32_t rowStep, const core::Region& block,
                   float* deviationCurve, float* blueRedCurve) noexcept {
  if constexpr (!core::kFastPaths) {
    return RowPairCurvesPlain(image, rowStep, block, deviationCurve, blueRedCurve);
  }
  const int32_t pairs = block.height / 2;
  if (pairs <= 0) return;
  const int64_t w = block.width;
  // A negative width has no pixels, and its position need not lie in the frame.
  const size_t count = w > 0 ? static_cast<size_t>(w) : 0;
  const ptrdiff_t step = rowStep;
  const uint8_t* first = count > 0 ? image + core::PixelOffset(block.x, block.y, rowStep) : nullptr;
  const auto pairSums = [&](int32_t k) {
    if (count == 0) return PairSums{0, 0, 0, 0, 0};
    return SumRowPairs(first + 2 * k * step, step, count, 1);
  };

  // Every deviation is stored before the first ratio, so that overlapping
  // curves end as they would in the plain form.  The ratios of one pass wait
  // on the stack, unless a curve overlaps the pixels the passes read: then
  // the second pass reads them again, after the deviations are stored.
  const size_t curveBytes = static_cast<size_t>(pairs) * sizeof(float);
  const size_t rowsBefore = 2 * static_cast<size_t>(pairs) - 1;
  const size_t blockBytes = count > 0 ? rowsBefore * static_cast<size_t>(step) + count : 0;
  const bool onePass = pairs <= kStashedPairs &&
                       !Overlaps(deviationCurve, curveBytes, first, blockBytes) &&
                       !Overlaps(blueRedCurve, curveBytes, first, blockBytes);
  float ratios[kStashedPairs];
  for (int32_t k = 0; k < pairs; ++k) {
    const PairSums s = pairSums(k);
    const int64_t sum = static_cast<int64_t>(s.greenRed + s.red + s.blue + s.greenBlue);
    const int64_t mean = (sum / w) / 2;
    // sum of (p - mean)^2 over the 2w pixels, exact in integers.
    const int64_t squared = static_cast<int64_t>(s.squares) - 2 * mean * sum + 2 * w * mean * mean;
    deviationCurve[k] = RowPairDeviation(squared, w);
    if (onePass) ratios[k] = BlueOverRed(static_cast<int64_t>(s.blue), static_cast<int64_t>(s.red));
  }
  for (int32_t k = 0; k < pairs; ++k) {
    if (onePass) {
      blueRedCurve[k] = ratios[k];
    } else {
      const PairSums s = pairSums(k);
      blueRedCurve[k] = BlueOverRed(static_cast<int64_t>(s.blue), static_cast<int64_t>(s.red));
    }
  }
}

}  // namespace tarnel::antifake
