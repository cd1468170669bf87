// Raw-block statistics with fuzzed frames and blocks.
#include <vector>

#include "fuzz_input.h"
#include "tarnel.h"

// Turns one input into a frame of at most 128 x 128 pixels and a block that may overhang it by up
// to 4, then passes both to the two raw-block exports; the results are read but not compared with
// expected values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t width = in.TakeInRange(0, 128);
  const int32_t height = in.TakeInRange(0, 128);
  const auto image = in.Pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int32_t roiX = in.TakeInRange(-4, width + 4), roiY = in.TakeInRange(-4, height + 4);
  const int32_t roiW = in.TakeInRange(-4, width + 4), roiH = in.TakeInRange(-4, height + 4);

  // Curve arrays exactly as long as the contract asks: h / 2 values.
  const int32_t pairs = ((roiH / 2) * 2) / 2;
  // A roiH of 7 gives 3 values; -4 gives pairs = -2, which must become 0 before the cast to
  // size_t.
  std::vector<float> deviation(pairs > 0 ? static_cast<size_t>(pairs) : 0);
  std::vector<float> blueRed(deviation.size());
  // An empty vector's data() may be null, which ComputeAntiCurve refuses.
  float none = 0.0f;
  ComputeAntiCurve(image.data(), width, height, roiX, roiY, roiW, roiH,
                   deviation.empty() ? &none : deviation.data(),
                   blueRed.empty() ? &none : blueRed.data());
  for (size_t i = 0; i < deviation.size(); ++i) tarnel::fuzz::Use(deviation[i] + blueRed[i]);

  // Zeroed so that Use reads defined values when the block is refused.
  float out[6] = {0, 0, 0, 0, 0, 0};
  ComputeAntiData(image.data(), width, height, roiX, roiY, roiW, roiH, &out[0], &out[1], &out[2],
                  &out[3], &out[4], &out[5]);
  tarnel::fuzz::Use(out);
  return 0;
}
