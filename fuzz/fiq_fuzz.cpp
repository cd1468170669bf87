// Quality scores with fuzzed frames, lines, regions and rectifier set-ups.
#include "fuzz_input.h"
#include "ortova.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t width = in.TakeInRange(0, 128);
  const int32_t height = in.TakeInRange(0, 128);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto image = in.Pixels(n);
  const auto ratio = in.Pixels(n);

  const int32_t startX = in.TakeInRange(-8, width + 8);
  const int32_t startY = in.TakeInRange(-8, height + 8);
  const int32_t length = in.Take<uint8_t>() == 255 ? in.Take<int32_t>() : in.TakeInRange(-4, 200);
  const int32_t horizontal = in.Take<uint8_t>() & 1;
  const int32_t maxScore = in.TakeInRange(-5, 200);
  tarnel::fuzz::Use(ComputeFingerImageScore(image.data(), width, height, startX, startY, length,
                                            horizontal, maxScore));

  const int32_t roiX = in.TakeInRange(-4, width + 4), roiY = in.TakeInRange(-4, height + 4);
  const int32_t roiW = in.TakeInRange(-4, width + 4), roiH = in.TakeInRange(-4, height + 4);
  const int32_t percent = in.Take<uint8_t>() == 255 ? in.Take<int32_t>() : in.TakeInRange(-10, 120);
  tarnel::fuzz::Use(ComputeFingerBrightScore(image.data(), ratio.data(), width, height, roiX, roiY,
                                             roiW, roiH, percent));

  // A rectifier over the frame with a fuzzed quadrilateral and target size.
  ortova_rectifier* handle = nullptr;
  ortova_init(&handle);
  if (handle != nullptr) {
    int32_t grid[8];
    for (int32_t& v : grid) v = in.TakeInRange(-300, 300);
    const int32_t targetW = in.TakeInRange(-2, 300), targetH = in.TakeInRange(-2, 300);
    ortova_quality(handle, 0);
    ortova_size_origin(handle, width, height);
    ortova_grid(handle, grid[0], grid[1], grid[2], grid[3], grid[4], grid[5], grid[6], grid[7]);
    ortova_size_target(handle, targetW, targetH);
    int32_t scores[4] = {0, 0, 0, 0};
    tarnel::fuzz::Use(ComputeMainFIQEx(handle, image.data(), width, height, targetW, targetH,
                                       in.Take<uint8_t>() & 1 ? nullptr : scores));
    tarnel::fuzz::Use(scores);
    ortova_free(handle);
  }
  return 0;
}
