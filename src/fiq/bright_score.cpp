// SPDX-License-Identifier: MIT
#include "fiq/bright_score.h"

#include "stats/histogram.h"

namespace tarnel::fiq {

RatioSum SumRatiosAbovePlain(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                             const core::Region& region, int32_t threshold) noexcept {
  RatioSum s{0.0f, 0};
  const ptrdiff_t first = core::PixelOffset(region.x, region.y, rowStep);
  for (int32_t r = 0; r < region.height; ++r) {
    const uint8_t* a = image + first + static_cast<ptrdiff_t>(r) * rowStep;
    const uint8_t* b = ratioImage + first + static_cast<ptrdiff_t>(r) * rowStep;
    for (int32_t c = 0; c < region.width; ++c) {
      if (a[c] > threshold) {
        ++s.count;
        s.sum += static_cast<float>(b[c]) / static_cast<float>(a[c]);
      }
    }
  }
  return s;
}

RatioSum SumRatiosAbove(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                        const core::Region& region, int32_t threshold) noexcept {
  return TARNEL_DISPATCH(SumRatiosAbove, image, ratioImage, rowStep, region, threshold);
}

int32_t BrightThreshold(const int32_t* counts, int64_t regionPixels, int32_t percent) noexcept {
  // The running count ends at the region's pixel count, so every percentage
  // of 0 or less selects level 0 at once and every one of 200 or more can
  // never be reached; clamping to 0 ... 200 leaves the threshold unchanged and
  // keeps the target within 64 bits for any region.  An empty region counts
  // nothing, so any target gives level 0.
  if (regionPixels <= 0) return 0;
  const int64_t p = percent < 0 ? 0 : (percent > 200 ? 200 : percent);
  // regionPixels * p / 100 truncated, split so that no product exceeds 2^63.
  const int64_t target = (regionPixels / 100) * p + (regionPixels % 100) * p / 100;
  int64_t running = 0;
  for (int32_t level = 0; level < stats::kLevels; ++level) {
    running += counts[level];
    if (running >= target) return level;
  }
  return 0;
}

float BrightRegionScore(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                        const core::Region& region, int32_t percent) noexcept {
  int32_t counts[stats::kLevels];
  stats::CountRegion(image, rowStep, region, counts);
  const bool empty = region.width <= 0 || region.height <= 0;
  const int32_t threshold =
      BrightThreshold(counts, empty ? 0 : core::SampleCount(region.width, region.height), percent);

  const RatioSum s =
      empty ? RatioSum{0.0f, 0} : SumRatiosAbove(image, ratioImage, rowStep, region, threshold);
  // No pixel above the threshold gives 0 / 0, a NaN, as callers expect.
  return s.sum / static_cast<float>(s.count);
}

}  // namespace tarnel::fiq
