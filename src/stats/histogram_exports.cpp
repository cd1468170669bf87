// SPDX-License-Identifier: MIT
#include "core/region.h"
#include "stats/histogram.h"
#include "tarnel.h"

using tarnel::core::Region;

extern "C" {

// The image width doubles as the row step, so rows must follow each other without padding. A null
// pointer or a rejected region returns with the histogram untouched and no error reported.
TARNEL_API void ComputeHistogram(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 int32_t* histogram) noexcept {
  if (image == nullptr || histogram == nullptr) return;
  const Region region{roiX, roiY, roiWidth, roiHeight};
  if (!tarnel::core::RegionFits(region, imageWidth, imageHeight)) return;
  tarnel::stats::CountRegion(image, imageWidth, region, histogram);
}

TARNEL_API void GetImageInfoFromHistogram(const int32_t* histogram, int32_t pixelCount,
                                          int32_t* lowLevel, int32_t* highLevel,
                                          int32_t* peakLevel, float* meanLevel,
                                          float* deviation) noexcept {
  // pixelCount is taken as given, not compared with the sum of the counts. At zero or below the
  // mean is 0, and below 2 the deviation is 0.
  const tarnel::stats::HistogramInfo info = tarnel::stats::AnalyseHistogram(histogram, pixelCount);
  *lowLevel = info.lowLevel;
  *highLevel = info.highLevel;
  *peakLevel = info.peakLevel;
  *meanLevel = info.meanLevel;
  *deviation = info.deviation;
}

TARNEL_API void GetPeakFromHistogramWithFilter(const int32_t* histogram, int32_t startLevel,
                                               int32_t* peakLevel) noexcept {
  if (histogram == nullptr || peakLevel == nullptr) return;
  // A rejected start level leaves *peakLevel as it was. That differs from -1, which is stored when
  // the start level does not pass the filter and no higher level exceeds its count.
  if (!tarnel::stats::IsPeakStartLevel(startLevel)) return;
  *peakLevel = tarnel::stats::PeakAtOrAbove(histogram, startLevel);
}

// An all-zero histogram stores NaN, since the average is then 0 / 0 in floating point.
TARNEL_API void ComputeAverageFromHistogram(const int32_t* histogram, float* average) noexcept {
  if (histogram == nullptr || average == nullptr) return;
  *average = tarnel::stats::AverageLevel(histogram);
}

}  // extern "C"
