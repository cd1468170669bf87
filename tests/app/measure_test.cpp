// SPDX-License-Identifier: MIT
// What the tool knows of the library's rules without asking it each time:
// the centre a context will use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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

// A pair whose every level and mean is ordinary: no warning.
PairMeasurements OrdinaryPair() {
  PairMeasurements pair;
  // Half of each frame lit, none of it saturated.
  pair.referenceLevels = {50, 200, 0.0f, 1'920'000, 960'000, 0};
  pair.probeLevels = {50, 200, 0.0f, 1'920'000, 960'000, 0};
  for (int k = 0; k < kRegionCount; ++k) {
    pair.context.refRedMean[k] = pair.context.refBlueMean[k] = 100.0f;
    pair.probeRedMean[static_cast<std::size_t>(k)] = 100.0f;
    pair.probeBlueMean[static_cast<std::size_t>(k)] = 100.0f;
  }
  pair.probeQuality.mainFiq = 100;
  return pair;
}

std::vector<std::string> Codes(const PairMeasurements& pair, std::optional<int32_t> minFiq) {
  std::vector<std::string> codes;
  for (const Warning& warning : PairWarnings(pair, {1600, 1200}, {minFiq})) {
    codes.push_back(warning.code);
  }
  return codes;
}

TEST(FrameBands, BlankAndSaturatedFramesAreDecidedByTheShareOfPixelsInABand) {
  // 2 % of 1,920,000 is 38,400.  A lit finger on a dark border (a fifth of
  // the frame at 16 or above) is not blank.
  using Found = std::vector<std::string>;
  EXPECT_EQ(FrameWarnings(BandFrame(38'399, 0)), Found{"blank_probe"});
  EXPECT_EQ(FrameWarnings(BandFrame(38'400, 0)), Found{});
  EXPECT_EQ(FrameWarnings(BandFrame(428'071, 0)), Found{});
  EXPECT_EQ(FrameWarnings(BandFrame(0, 1'881'600)), Found{"saturated_probe"});  // 98 %
  EXPECT_EQ(FrameWarnings(BandFrame(0, 1'881'599)), Found{});
  const FrameLevels levels = MeasureFrameLevels(BandFrame(428'071, 0));
  EXPECT_EQ(levels.litPixels, 428'071);
  EXPECT_EQ(levels.pixels, 1'920'000);
}

// Each warning exactly at its level, one step on either side, and a region
// with one of its two means low.
TEST(PairWarnings, EachWarningStartsExactlyAtItsLevel) {
  struct Case {
    const char* what;
    std::function<void(PairMeasurements&)> change;
    std::optional<int32_t> minFiq;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"ordinary", [](PairMeasurements&) {}, 100, {}},
      {"lit pixels just below 2 %",
       [](PairMeasurements& p) { p.referenceLevels.litPixels = 38'399; }, {},
       {"blank_reference"}},
      {"lit pixels at 2 %", [](PairMeasurements& p) { p.referenceLevels.litPixels = 38'400; },
       {}, {}},
      {"saturated pixels at 98 %",
       [](PairMeasurements& p) { p.probeLevels.saturatedPixels = 1'881'600; }, {},
       {"saturated_probe"}},
      {"saturated pixels just below 98 %",
       [](PairMeasurements& p) { p.probeLevels.saturatedPixels = 1'881'599; }, {}, {}},
      {"main FIQ one below the minimum",
       [](PairMeasurements& p) { p.probeQuality.mainFiq = 99; }, 100, {"low_fiq"}},
      {"main FIQ at the minimum", [](PairMeasurements& p) { p.probeQuality.mainFiq = 100; }, 100,
       {}},
      {"one of two means blank: not blank",
       [](PairMeasurements& p) { p.probeRedMean[0] = 10.0f; }, {}, {}},
      {"both means just below blank",
       [](PairMeasurements& p) {
         p.probeRedMean[0] = p.probeBlueMean[0] = static_cast<float>(kBlankLevel) - 0.5f;
       },
       {}, {"blank_region_upper"}},
      {"one of two means at saturated: saturated",
       [](PairMeasurements& p) { p.context.refBlueMean[2] = static_cast<float>(kSaturatedLevel); },
       {}, {"saturated_region_lower"}},
  };
  for (const Case& c : cases) {
    PairMeasurements pair = OrdinaryPair();
    c.change(pair);
    EXPECT_EQ(Codes(pair, c.minFiq), c.codes) << c.what;
  }
}

}  // namespace
}  // namespace tarnel_app
