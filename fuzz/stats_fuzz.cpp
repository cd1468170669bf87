// SPDX-License-Identifier: MIT
// Histogram and contrast exports with fuzzed frames, regions, levels, counts
// and divisors, and each pointer that may be null sometimes null.
#include <cmath>

#include "fuzz_input.h"
#include "tarnel.h"

using tarnel::fuzz::Buffer;
using tarnel::fuzz::FrameBytes;

namespace {

// The histogram the contract promises for a region that fits.
void CountRegion(const uint8_t* image, int32_t imageWidth, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t* counts) {
  for (int level = 0; level < 256; ++level) counts[level] = 0;
  // The counts are cleared before this return, so an empty region expects 256 zeros, just as the
  // export clears its histogram for one.
  if (width <= 0) return;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      // Callers test the region first: a negative coordinate would turn into a huge size_t here.
      // With imageWidth 96, x 2, y 1, r 0 and c 3 the index is 1 * 96 + 5 = 101.
      ++counts[image[static_cast<size_t>(y + r) * static_cast<size_t>(imageWidth) +
                     static_cast<size_t>(x + c)]];
    }
  }
}

bool SameCounts(const int32_t* a, const int32_t* b) {
  for (int level = 0; level < 256; ++level) {
    if (a[level] != b[level]) return false;
  }
  return true;
}

void Histograms(tarnel::fuzz::Input& in) {
  int32_t width, height;
  in.TakeFrameSize(96, &width, &height);
  // The bounds reach past 0 and 96 on both sides, so that refused regions come up as well as
  // fitting ones.
  const int32_t roiX = in.TakeWide(-4, 100), roiY = in.TakeWide(-4, 100);
  const int32_t roiW = in.TakeWide(-4, 100), roiH = in.TakeWide(-4, 100);
  const int32_t startLevel = in.TakeWide(-2, 256);
  // Drawn apart from the histogram, so it need not equal the sum of the counts and may be zero or
  // negative.
  const int32_t pixelCount = in.TakeWide(-2, 10000);
  const bool rawCounts = in.TakeBool();
  const Buffer<uint8_t> image = in.Pixels(FrameBytes(width, height));

  // A histogram of fuzzed counts, which a region that fits replaces.
  Buffer<int32_t> histogram(256);
  for (int32_t& c : histogram) c = rawCounts ? in.Take<int32_t>() : in.Take<uint8_t>();
  int32_t before[256];
  // The copy is taken before the call, since a refused call must leave these counts as they were.
  for (int level = 0; level < 256; ++level) before[level] = histogram[level];
  const uint8_t* imageArg = in.MaybeNull(image.data());
  int32_t* histogramArg = in.MaybeNull(histogram.data());
  ComputeHistogram(imageArg, width, height, roiX, roiY, roiW, roiH, histogramArg);
  if (imageArg != nullptr && histogramArg != nullptr &&
      tarnel::fuzz::RegionFits(roiX, roiY, roiW, roiH, width, height)) {
    int32_t expected[256];
    CountRegion(image.data(), width, roiX, roiY, roiW, roiH, expected);
    // Compares the buffer itself, because histogramArg may be null.
    TARNEL_FUZZ_CHECK(SameCounts(histogram.data(), expected));
  } else {
    TARNEL_FUZZ_CHECK(SameCounts(histogram.data(), before));
  }

  // No level is -7, so an output left unwritten fails the check below. These pointers are never
  // null, as this export does not test them.
  int32_t low = -7, high = -7, peak = -7;
  float mean = 0.0f, deviation = 0.0f;
  GetImageInfoFromHistogram(histogram.data(), pixelCount, &low, &high, &peak, &mean, &deviation);
  TARNEL_FUZZ_CHECK(low >= 0 && low <= peak && peak <= high && high <= 255);
  tarnel::fuzz::Use(mean);
  tarnel::fuzz::Use(deviation);

  int32_t filtered = -7;
  const int32_t* peakHistogram = in.MaybeNull(histogram.data());
  GetPeakFromHistogramWithFilter(peakHistogram, startLevel, in.MaybeNull(&filtered));
  // -7 means the call was refused, for a null pointer or a startLevel outside 0 to 254, and -1
  // means no peak was found.
  TARNEL_FUZZ_CHECK(filtered == -7 || filtered == -1 ||
                    (filtered >= startLevel && filtered <= 255));

  float average = -7.0f;
  const int32_t* averageHistogram = in.MaybeNull(histogram.data());
  ComputeAverageFromHistogram(averageHistogram, in.MaybeNull(&average));
  tarnel::fuzz::Use(average);
}

// The contrast planes hold imageWidth x imageHeight samples, a count that is
// positive also when both sides are negative (such calls are refused).
void Contrasts(tarnel::fuzz::Input& in) {
  int32_t width = in.TakeWide(-40, 96), height = in.TakeWide(-40, 96);
  const int64_t count = static_cast<int64_t>(width) * height;
  if (count > 96 * 96) {
    width = tarnel::fuzz::FoldSide(width, 96);
    height = tarnel::fuzz::FoldSide(height, 96);
  }
  const int64_t samples = static_cast<int64_t>(width) * height;
  const size_t n = samples > 0 ? static_cast<size_t>(samples) : 0;
  const float divisor =
      in.TakeBool() ? in.Take<float>() : static_cast<float>(in.TakeInRange(-8, 8));
  const Buffer<uint8_t> weight = in.Pixels(n);
  const Buffer<uint8_t> image = in.Pixels(n);
  const Buffer<uint8_t> subtract = in.Pixels(n);

  float contrast = -7.0f, lowered = -7.0f;
  ComputeImageContrast(weight.data(), image.data(), width, height, &contrast);
  ComputeImageContrastEx(weight.data(), image.data(), subtract.data(), width, height, divisor,
                         &lowered);
  // Non-negative products over a positive count; a side of 0 or less is
  // refused, the outputs untouched.
  const bool sized = width > 0 && height > 0;
  TARNEL_FUZZ_CHECK(sized ? contrast >= 0.0f : contrast == -7.0f);
  TARNEL_FUZZ_CHECK(sized ? lowered >= 0.0f : lowered == -7.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  // Both share one input, so Contrasts draws what Histograms leaves; swapping them changes what a
  // saved input exercises.
  Histograms(in);
  Contrasts(in);
  return 0;
}
