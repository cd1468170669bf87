// Bayer split and in-place smoothing with fuzzed frames and regions.
#include <vector>

#include "fuzz_input.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t width = in.TakeInRange(0, 96);
  const int32_t height = in.TakeInRange(0, 96);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto image = in.Pixels(n);
  const int32_t roiX = in.TakeInRange(-3, width + 3), roiY = in.TakeInRange(-3, height + 3);
  const int32_t roiW = in.TakeInRange(-3, width + 3), roiH = in.TakeInRange(-3, height + 3);

  // Planes exactly (w/2) x (h/2) bytes of the rounded region.
  const int32_t cellsW = roiW > 0 ? roiW / 2 : 0, cellsH = roiH > 0 ? roiH / 2 : 0;
  const size_t planeBytes = static_cast<size_t>(cellsW) * static_cast<size_t>(cellsH);
  std::vector<uint8_t> planes[4];
  uint8_t spare[4][1];
  uint8_t* out[4];
  for (int p = 0; p < 4; ++p) {
    planes[p].assign(planeBytes, 0);
    out[p] = planeBytes ? planes[p].data() : spare[p];
  }
  SplitBayerData(image.data(), width, height, roiX, roiY, roiW, roiH, out[0], out[1], out[2],
                 out[3]);
  for (const auto& plane : planes) tarnel::fuzz::Use(plane.empty() ? 0 : plane.back());

  uint8_t* frame = n ? image.data() : nullptr;
  if (in.Take<uint8_t>() & 1) {
    BayerSmoothWithGreenOnly(frame, width, height);
  } else {
    BayerSmoothWithBlueOnly(frame, width, height);
  }
  for (uint8_t v : image) tarnel::fuzz::Use(v);
  return 0;
}
