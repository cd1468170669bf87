// SPDX-License-Identifier: MIT
// What the tool knows of the library's rules without asking it each time:
// the centre a context will use.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/library_handles.h"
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

// A pair whose every level and mean is ordinary: no warning.
PairMeasurements OrdinaryPair() {
  PairMeasurements pair;
  pair.referenceLevels = {50, 200};
  pair.probeLevels = {50, 200};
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
      {"high level just below blank",
       [](PairMeasurements& p) { p.referenceLevels.highLevel = kBlankLevel - 1; }, {},
       {"blank_reference"}},
      {"high level at the blank level",
       [](PairMeasurements& p) { p.referenceLevels.highLevel = kBlankLevel; }, {}, {}},
      {"low level at the saturated level",
       [](PairMeasurements& p) { p.probeLevels.lowLevel = kSaturatedLevel; }, {},
       {"saturated_probe"}},
      {"low level just below saturated",
       [](PairMeasurements& p) { p.probeLevels.lowLevel = kSaturatedLevel - 1; }, {}, {}},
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
