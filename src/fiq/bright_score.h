// SPDX-License-Identifier: MIT
// Bright-region score: the mean ratio of a second image to the first over
// the brightest pixels of a region.
#pragma once

#include <cstdint>

#include "core/cpu_features.h"
#include "core/region.h"

namespace tarnel::fiq {

// Lowest level at which the running count of counts[256], from level 0 up,
// reaches regionPixels x percent / 100 (truncated); 0 when it never does.
int32_t BrightThreshold(const int32_t* counts, int64_t regionPixels, int32_t percent) noexcept;

// The running sum of ratioImage / image over the pixels of a region whose
// level in image lies above `threshold`, visited row by row, and how many
// pixels it took.
struct RatioSum {
  float sum;
  int64_t count;
};

// Every quotient and every addition in single precision, in the order of the
// pixels.  The region has been tested against the frame and is not empty;
// the threshold is a level 0 ... 255, so no selected pixel is 0.
RatioSum SumRatiosAbovePlain(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                             const core::Region& region, int32_t threshold) noexcept;
#if defined(TARNEL_X86_KERNELS)
// The same sums: the quotients of 4 (SSE2) or 8 (AVX2) pixels at a time, the
// selected ones packed into a buffer, then added one by one in order.  The
// AVX2 kernel may only run after core::HasAvx2() said yes.
RatioSum SumRatiosAboveSse2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept;
RatioSum SumRatiosAboveAvx2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept;
#endif
#if defined(TARNEL_ARM_KERNELS)
// The same sums, the quotients of 8 pixels a step packed likewise; only after
// core::HasNeon() said yes.
RatioSum SumRatiosAboveNeon(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept;
#endif
// The widest kernel the processor runs.
RatioSum SumRatiosAbove(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                        const core::Region& region, int32_t threshold) noexcept;

// Mean of ratioImage / image over the pixels of a region (already tested
// against the frame) whose level in image lies above the percent threshold.
// NaN when no pixel does.
float BrightRegionScore(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                        const core::Region& region, int32_t percent) noexcept;

}  // namespace tarnel::fiq
