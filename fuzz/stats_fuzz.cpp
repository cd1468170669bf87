// Histogram and contrast exports with fuzzed frames, regions and levels.
#include "fuzz_input.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t width = in.TakeInRange(0, 96);
  const int32_t height = in.TakeInRange(0, 96);
  // Region numbers range past the frame on every side to reach the refusals.
  const int32_t roiX = in.TakeInRange(-4, width + 4);
  const int32_t roiY = in.TakeInRange(-4, height + 4);
  const int32_t roiW = in.Take<uint8_t>() == 255 ? in.Take<int32_t>() : in.TakeInRange(-4, width + 4);
  const int32_t roiH = in.TakeInRange(-4, height + 4);
  const int32_t startLevel = in.TakeInRange(-2, 256);
  const int32_t pixelCount = in.Take<int32_t>();
  const float divisor = in.Take<float>();

  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto image = in.Pixels(n);
  const auto other = in.Pixels(n);
  const auto third = in.Pixels(n);

  int32_t histogram[256];
  for (int32_t& c : histogram) c = in.Take<int32_t>();
  ComputeHistogram(image.data(), width, height, roiX, roiY, roiW, roiH, histogram);
  tarnel::fuzz::Use(histogram);

  int32_t low, high, peak;
  float mean, deviation, average;
  GetImageInfoFromHistogram(histogram, pixelCount, &low, &high, &peak, &mean, &deviation);
  tarnel::fuzz::Use(low + high + peak);
  tarnel::fuzz::Use(mean + deviation);
  int32_t filtered = 0;
  GetPeakFromHistogramWithFilter(histogram, startLevel, &filtered);
  tarnel::fuzz::Use(filtered);
  average = 0.0f;
  ComputeAverageFromHistogram(histogram, &average);
  tarnel::fuzz::Use(average);

  float contrast = 0.0f, lowered = 0.0f;
  ComputeImageContrast(image.data(), other.data(), width, height, &contrast);
  ComputeImageContrastEx(image.data(), other.data(), third.data(), width, height, divisor, &lowered);
  tarnel::fuzz::Use(contrast + lowered);
  return 0;
}
