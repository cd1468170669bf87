// SPDX-License-Identifier: MIT
// Grey-level histograms: counting a region and reading the counts.  The
// exports, the anti-fake measurement pass and the bright-region score all
// count and read histograms through these functions.
#pragma once

#include <cstdint>

#include "core/cpu_features.h"
#include "core/region.h"
#include "tarnel.h"

namespace tarnel::stats {

inline constexpr int kLevels = TARNEL_HISTOGRAM_LEVELS;

// Clears counts[256] and counts every pixel of a region that the caller has
// already tested against the frame.
void CountRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 int32_t* counts) noexcept;

// One increment per pixel, one table: the reference for CountRegion.
void CountRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      int32_t* counts) noexcept;

// Four interleaved tables, so that runs of equal levels do not serialise on
// one counter.  Same counts as CountRegionPlain.
void CountRegionInterleaved(const uint8_t* image, int32_t rowStep, const core::Region& region,
                            int32_t* counts) noexcept;

// Eight tables fed from two 64-bit loads per 16 pixels: for large regions,
// where the longer distance between increments of one table hides the
// latency of a repeated level.  Same counts as CountRegionPlain.
void CountRegionWide(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     int32_t* counts) noexcept;

#if defined(TARNEL_X86_KERNELS)
// One increment for two samples: each row's samples in pairs, counted in a
// table of 65,536 byte counters folded at the end (with the rows that
// repeat their pairs counted in eight tables, 74 KiB of stack in all), and
// runs of 16 (SSE2), 32 (AVX2) or 64 (AVX-512) equal samples counted at
// once.  For large regions, where the store of one increment a sample is
// the limit; the AVX2 kernel only after core::HasAvx2() said yes, the
// AVX-512 one only after core::HasAvx512().  Same counts as
// CountRegionPlain.
void CountRegionPairsSse2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                          int32_t* counts) noexcept;
void CountRegionPairsAvx2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                          int32_t* counts) noexcept;
void CountRegionPairsAvx512(const uint8_t* image, int32_t rowStep, const core::Region& region,
                            int32_t* counts) noexcept;
#endif

struct HistogramInfo {
  int32_t lowLevel;
  int32_t highLevel;
  int32_t peakLevel;
  float meanLevel;
  float deviation;
};

// Peak, significant range, mean and deviation about the truncated mean.
HistogramInfo AnalyseHistogram(const int32_t* counts, int32_t pixelCount) noexcept;

// The start levels PeakAtOrAbove accepts.
constexpr bool IsPeakStartLevel(int32_t level) noexcept { return level >= 0 && level <= TARNEL_PEAK_START_MAX; }

// Peak level at or above startLevel (0 ... 254), or -1; see the export.
int32_t PeakAtOrAbove(const int32_t* counts, int32_t startLevel) noexcept;

// sum(level x count) / sum(count) from exact integer sums.
float AverageLevel(const int32_t* counts) noexcept;

}  // namespace tarnel::stats
