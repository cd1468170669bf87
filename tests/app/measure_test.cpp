// SPDX-License-Identifier: MIT
// What the tool knows of the library's rules without asking it each time:
// the centre a context will use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "measure/library_handles.h"
#include "measure/measurements.h"
#include "measure/warnings.h"

namespace tarnel_app {
namespace {

TEST(MeasureCentre, TheCentreInUseIsTheOneAContextWorksWith) {
  const Point centres[] = {{674, 468}, {300, 1200}, {299, 1201}, {1200, 300},  {1201, 299},
                           {-5, 500},  {500, -5},   {0, 0},      {2000, 2000}, {650, 700}};
  for (const Point requested : centres) {
    const ContextPtr context = CreateContext(requested);
    const Point expected = EffectiveCentre(*context);
    const Point predicted = CentreInUse(requested);
    EXPECT_EQ(predicted.x, expected.x) << requested.x << "," << requested.y;
    EXPECT_EQ(predicted.y, expected.y) << requested.x << "," << requested.y;
  }
}

}  // namespace
}  // namespace tarnel_app

namespace tarnel_app {
namespace {

// A frame with `lit` pixels at level 16, `white` at 255 and the rest at 8.
Frame BandFrame(int64_t lit, int64_t white) {
  Frame frame;
  frame.width = kSensorFrameSize.width;
  frame.height = kSensorFrameSize.height;
  frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 8);
  std::fill_n(frame.pixels.begin(), lit, static_cast<uint8_t>(16));
  std::fill_n(frame.pixels.begin() + lit, white, static_cast<uint8_t>(255));
  return frame;
}

std::vector<std::string> FrameWarnings(const Frame& probe) {
  PairMeasurements pair;
  pair.referenceLevels = MeasureFrameLevels(BandFrame(1'000'000, 0));
  pair.probeLevels = MeasureFrameLevels(probe);
  pair.lowerRatio = pair.middleRatio = 0.5f;
  std::vector<std::string> codes;
  for (const Warning& warning : PairWarnings(pair, kSensorFrameSize, {})) {
    if (warning.code.find("_probe") != std::string::npos) codes.push_back(warning.code);
  }
  return codes;
}

TEST(FrameBands, BlankAndSaturatedFramesAreDecidedByTheShareOfPixelsInABand) {
  // 2 % of 1,920,000 is 38,400.  A lit finger on a dark border (a fifth of
  // the frame at 16 or above) is not blank.
  using Codes = std::vector<std::string>;
  EXPECT_EQ(FrameWarnings(BandFrame(38'399, 0)), Codes{"blank_probe"});
  EXPECT_EQ(FrameWarnings(BandFrame(38'400, 0)), Codes{});
  EXPECT_EQ(FrameWarnings(BandFrame(428'071, 0)), Codes{});
  EXPECT_EQ(FrameWarnings(BandFrame(0, 1'881'600)), Codes{"saturated_probe"});  // 98 %
  EXPECT_EQ(FrameWarnings(BandFrame(0, 1'881'599)), Codes{});
  const FrameLevels levels = MeasureFrameLevels(BandFrame(428'071, 0));
  EXPECT_EQ(levels.litPixels, 428'071);
  EXPECT_EQ(levels.pixels, 1'920'000);
}

}  // namespace
}  // namespace tarnel_app
