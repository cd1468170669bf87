// SPDX-License-Identifier: MIT
// Quality scores with fuzzed frames, lines, regions, percentages, null
// pointers and rectifier set-ups (set up or not, for a frame of another size,
// any quadrilateral, any target size).
#include <cmath>

#include "fuzz_input.h"
#include "ortova.h"
#include "tarnel.h"

using tarnel::fuzz::Buffer;

namespace {

// The draws are separate statements because arguments within one call have no fixed evaluation
// order, and the same input must always decode to the same parameters.
void LineScore(tarnel::fuzz::Input& in, const Buffer<uint8_t>& image, int32_t width,
               int32_t height) {
  const int32_t startX = in.TakeWide(-8, 136), startY = in.TakeWide(-8, 136);
  const int32_t length = in.TakeWide(-4, 200);
  // The inner draw gives 0 or 1; a selector byte of 255 then replaces it with any int32, so values
  // other than 0 and 1 are passed too.
  const int32_t horizontal = in.TakeUsually(in.Take<uint8_t>() & 1);
  const int32_t maxScore = in.TakeWide(-5, 200);
  const int32_t score = ComputeFingerImageScore(in.MaybeNull(image.data()), width, height, startX,
                                                startY, length, horizontal, maxScore);
  // A spread of 8-bit levels, capped: at most 255 and at most maxScore.
  TARNEL_FUZZ_CHECK(score <= maxScore || score == 0);
  // A negative score is accepted only when it equals a negative cap: with maxScore -5, both -5 and
  // 0 pass, while -3 fails.
  TARNEL_FUZZ_CHECK(score >= 0 ? score <= 255 : score == maxScore);
}

void BrightScore(tarnel::fuzz::Input& in, const Buffer<uint8_t>& image,
                 const Buffer<uint8_t>& ratio, int32_t width, int32_t height) {
  const int32_t roiX = in.TakeWide(-4, 132), roiY = in.TakeWide(-4, 132);
  const int32_t roiW = in.TakeWide(-4, 132), roiH = in.TakeWide(-4, 132);
  const int32_t percent = in.TakeWide(-10, 120);
  const uint8_t* imageArg = in.MaybeNull(image.data());
  const uint8_t* ratioArg = in.MaybeNull(ratio.data());
  const float score =
      ComputeFingerBrightScore(imageArg, ratioArg, width, height, roiX, roiY, roiW, roiH, percent);
  // A mean of quotients of levels, each at most 255; NaN when none is taken.
  TARNEL_FUZZ_CHECK(std::isnan(score) || (score >= 0.0f && score <= 255.0f));
  // RegionFits does not reject negative sizes: x 5 with width -2 still fits, so such a region gets
  // only the looser range check above.
  if (imageArg == nullptr || ratioArg == nullptr ||
      !tarnel::fuzz::RegionFits(roiX, roiY, roiW, roiH, width, height)) {
    // A refusal must give positive zero; -0.0f compares equal to 0.0f, hence the sign test.
    TARNEL_FUZZ_CHECK(score == 0.0f && !std::signbit(score));
  }
}

void WindowScores(tarnel::fuzz::Input& in, const Buffer<uint8_t>& image, int32_t width,
                  int32_t height) {
  // A handle that is never made, made but not set up, or set up with any
  // subset of its calls.
  const uint8_t kind = in.Take<uint8_t>() % 3;
  ortova_rectifier* handle = nullptr;
  if (kind != 0 && ortova_init(&handle) != ORTOVA_OK) return;
  if (kind == 2) {
    // Each low bit enables one set-up call, so 5 sets quality and grid but neither size. Results
    // are ignored, and scoring must also cope with a handle whose set-up was refused.
    const uint8_t calls = in.Take<uint8_t>();
    if (calls & 1) ortova_quality(handle, in.TakeWide(0, 1));
    if (calls & 2) {
      const int32_t w = in.TakeUsually(width), h = in.TakeUsually(height);
      ortova_size_origin(handle, w, h);
    }
    if (calls & 4) {
      int32_t grid[8];
      for (int32_t& v : grid) v = in.TakeWide(-300, 300);
      ortova_grid(handle, grid[0], grid[1], grid[2], grid[3], grid[4], grid[5], grid[6], grid[7]);
    }
    if (calls & 8) {
      const int32_t w = in.TakeWide(-2, 300), h = in.TakeWide(-2, 300);
      ortova_size_target(handle, w, h);
    }
  }
  // Drawn independently of the set-up's target size, so the two may disagree.
  const int32_t targetW = in.TakeWide(-2, 300), targetH = in.TakeWide(-2, 300);
  int32_t scores[4] = {-7, -7, -7, -7};
  int32_t* scoresArg = in.MaybeNull(scores);
  const uint8_t* imageArg = in.MaybeNull(image.data());
  const int32_t total =
      ComputeMainFIQEx(handle, imageArg, width, height, targetW, targetH, scoresArg);
  // The null handle is tested first because -1 is expected even when other arguments are bad too.
  if (handle == nullptr) {
    TARNEL_FUZZ_CHECK(total == -1);
  } else if (scoresArg == nullptr || imageArg == nullptr || width <= 0 || height <= 0) {
    TARNEL_FUZZ_CHECK(total == 0);
  } else {
    int32_t sum = 0;
    for (int32_t s : scores) {
      TARNEL_FUZZ_CHECK(s >= 0 && s <= 127);
      sum += s;
    }
    TARNEL_FUZZ_CHECK(total == sum);
  }
  // -7 lies outside the valid 0 to 127, so any score written during a refused call shows up here.
  if (scoresArg == nullptr || handle == nullptr || imageArg == nullptr || width <= 0 ||
      height <= 0) {
    for (int32_t s : scores) TARNEL_FUZZ_CHECK(s == -7);
  }
  ortova_free(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  int32_t width, height;
  in.TakeFrameSize(128, &width, &height);
  const size_t n = tarnel::fuzz::FrameBytes(width, height);
  const Buffer<uint8_t> image = in.Pixels(n);
  // Continues through the pixel bytes where image stopped, wrapping around when they run out. Both
  // buffers are filled before the scores draw further parameters, which shorten the bytes left for
  // pixels.
  const Buffer<uint8_t> ratio = in.Pixels(n);
  LineScore(in, image, width, height);
  BrightScore(in, image, ratio, width, height);
  WindowScores(in, image, width, height);
  return 0;
}
