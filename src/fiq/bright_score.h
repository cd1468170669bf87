// Bright-region score: the mean ratio of a second image to the first over
// the brightest pixels of a region.
#pragma once

#include <cstdint>

#include "core/region.h"

namespace tarnel::fiq {

// Lowest level at which the running count of counts[256], from level 0 up,
// reaches regionPixels x percent / 100 (truncated); 0 when it never does.
int32_t BrightThreshold(const int32_t* counts, int64_t regionPixels, int32_t percent) noexcept;

// Mean of ratioImage / image over the pixels of a region (already tested
// against the frame) whose level in image lies above the percent threshold.
// NaN when no pixel does.
float BrightRegionScore(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                        const core::Region& region, int32_t percent) noexcept;

}  // namespace tarnel::fiq
