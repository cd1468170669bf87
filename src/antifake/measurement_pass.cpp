// SPDX-License-Identifier: MIT
#include "antifake/measurement_pass.h"

#include <cstring>

#include "context/context.h"
#include "core/region.h"
#include "rectify/rectifier.h"
#include "stats/contrast.h"
#include "stats/histogram.h"
#include "stats/level_sum.h"

namespace tarnel::antifake {
namespace {

constexpr int kMiddle = 1;
constexpr int kLower = 2;

struct Plane {
  const uint8_t* samples;
  int32_t width;
  int32_t height;
};

// Counts a whole plane, as ComputeHistogram counts the region (0, 0, W, H).
void CountPlane(const Plane& p, int32_t* counts) noexcept {
  stats::CountRegion(p.samples, p.width, core::Region{0, 0, p.width, p.height}, counts);
}

// AverageLevel of the plane's histogram, from the sum of its levels.
float MeanOf(const Plane& p) noexcept {
  return stats::MeanLevel(p.samples, static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
}

void MeasureReference(AntiFakeContext& ctx, int k, const Plane& blue, const Plane& red,
                      const int32_t* blueCounts, float blueMean, int32_t n) noexcept {
  std::memcpy(ctx.refBluePlanes[k], blue.samples, static_cast<size_t>(n));
  // The start level is tested as GetPeakFromHistogramWithFilter tests it: a
  // record edited to another level leaves the peak as it was.
  if (stats::IsPeakStartLevel(ctx.peakStartLevel)) {
    ctx.refBluePeak[k] = stats::PeakAtOrAbove(blueCounts, ctx.peakStartLevel);
  }
  ctx.refBlueMean[k] = blueMean;
  // Only the middle region's red histogram is read beyond its mean.
  if (k == kMiddle) {
    int32_t redCounts[stats::kLevels];
    CountPlane(red, redCounts);
    ctx.refRedMean[k] = stats::AverageLevel(redCounts);
    ctx.refBlueHighLevel = stats::AnalyseHistogram(blueCounts, n).highLevel;
    ctx.refRedHighLevel = stats::AnalyseHistogram(redCounts, n).highLevel;
  } else {
    ctx.refRedMean[k] = MeanOf(red);
  }
}

void MeasureComparison(AntiFakeContext& ctx, int k, const Plane& blue, const Plane& red,
                       float blueMean, int32_t n) noexcept {
  const uint8_t* reference = ctx.refBluePlanes[k];
  ctx.blueContrast[k] =
      k == kLower ? stats::PlaneContrastLowered(reference, blue.samples, red.samples, blue.width,
                                                blue.height, kLowerContrastDivisor)
                  : stats::PlaneContrast(reference, blue.samples, blue.width, blue.height);
  // Only the lower region's red histogram is read beyond its mean.
  float redMean = 0.0f;
  if (k == kLower) {
    int32_t redCounts[stats::kLevels];
    CountPlane(red, redCounts);
    redMean = stats::AverageLevel(redCounts);
    ctx.redHighLevel = stats::AnalyseHistogram(redCounts, n).highLevel;
  } else {
    redMean = MeanOf(red);
  }
  // Each step rounded to single; a zero denominator stores the IEEE result.
  ctx.redDropRatio[k] = ctx.refBlueMean[k] / (ctx.refRedMean[k] - redMean);
  const float redPart = redMean / ctx.redSubtractDivisor;
  ctx.blueMeanRatio[k] = ctx.refBlueMean[k] / (blueMean - redPart);
}

}  // namespace

void MeasureFrame(AntiFakeContext& ctx, const uint8_t* image, bool referenceFrame) noexcept {
  for (int k = 0; k < 3; ++k) {
    // The size the handle was set up with, never the record's regionRect: a
    // caller may have edited that, while the handle fills and the planes hold
    // this many samples (at most 7,500, well inside a plane).
    const int32_t w = context::kRegionLayout[k].width;
    const int32_t h = context::kRegionLayout[k].height;
    const int32_t n = w * h;
    uint8_t* redPlane = ctx.workPlanes[0];
    uint8_t* greenPlane = ctx.workPlanes[1];
    uint8_t* bluePlane = ctx.workPlanes[2];
    // The record publishes the handle, so a caller may have changed its sizes
    // through ortova.h: set again (unchanged, that costs the component
    // nothing), the handle reads a 1600 x 1200 frame and fills w x h samples.
    ortova_size_origin(ctx.rectifiers[k], context::kFrameWidth, context::kFrameHeight);
    ortova_size_target(ctx.rectifiers[k], w, h);
    ortova_image_to_rgb(ctx.rectifiers[k], image, redPlane, greenPlane, bluePlane);

    const Plane blue{bluePlane, w, h};
    const Plane red{redPlane, w, h};
    if (referenceFrame) {
      int32_t blueCounts[stats::kLevels];
      CountPlane(blue, blueCounts);
      MeasureReference(ctx, k, blue, red, blueCounts, stats::AverageLevel(blueCounts), n);
    } else {
      MeasureComparison(ctx, k, blue, red, MeanOf(blue), n);
    }
  }
}

}  // namespace tarnel::antifake
