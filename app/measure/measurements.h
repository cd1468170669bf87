// SPDX-License-Identifier: MIT
// What the tool measures with the library, as plain values: the anti-fake
// flow of a reference and probe pair, the quality scores of a frame, and the
// statistics of a region.  The functions call the exports and report; they
// compute nothing of their own beyond the two ratios the verdict compares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_values.h"
#include "io/frame.h"
#include "measure/library_handles.h"
#include "measure/step_timer.h"

namespace tarnel_app {

inline constexpr int kRegionCount = TARNEL_REGION_COUNT;  // upper, middle, lower
inline constexpr const char* kRegionNames[kRegionCount] = {"upper", "middle", "lower"};
inline constexpr int kThresholdSetCount = TARNEL_THRESHOLD_SET_COUNT;

struct LineScore {
  TarnelPoint start{};
  int32_t length = 0;
  bool horizontal = true;
  int32_t score = 0;
  bool insideFrame = true;  // as ComputeFingerImageScore tests it
};

inline constexpr int kMainLineCount = TARNEL_SCAN_LINE_COUNT;
inline constexpr int kWindowCount = TARNEL_WINDOW_COUNT;  // left, right, upper, lower
inline constexpr const char* kWindowNames[kWindowCount] = {"left", "right", "upper", "lower"};

struct WindowScores {
  Region frameRegion;                          // the rectified area in the frame
  std::array<Region, kWindowCount> windows{};  // each window in frame pixels
  std::array<int32_t, kWindowCount> scores{};
  int32_t total = 0;
};

struct QualityScores {
  Point centre;  // as the context uses it
  int32_t mainFiq = 0;
  std::array<LineScore, kMainLineCount> mainLines{};
  LineScore centreUpper;
  LineScore centreLower;
  std::optional<WindowScores> windows;  // absent for frames smaller than the area
};

struct RegionCorners {
  std::array<TarnelPoint, 4> corners{};  // pivot, width end, height end, far corner
};

struct Verdict {
  int32_t code = 0;
  bool lowerPassed = false;
  bool middlePassed = false;
  bool accepted = false;  // code 0xFFFFFFFF: both tests passed
};

// Levels of a whole frame from its histogram (GetImageInfoFromHistogram).
struct FrameLevels {
  int32_t lowLevel = 0;
  int32_t highLevel = 0;
  float mean = 0.0f;
  int64_t pixels = 0;
  int64_t litPixels = 0;        // at kBlankLevel or above
  int64_t saturatedPixels = 0;  // at kSaturatedLevel or above
};

// The level bands of the blank and saturated checks (warnings.h).
inline constexpr int32_t kBlankLevel = 16;
inline constexpr int32_t kSaturatedLevel = 240;

// Something that makes a result doubtful: a short snake_case code and a
// sentence for people (see warnings.h).
struct Warning {
  std::string code;
  std::string text;
};

struct PairMeasurements {
  Point centre;
  // The context after the comparison pass and the verdict; its pointers are
  // cleared, only the values are kept.
  AntiFakeContext context{};
  std::array<RegionCorners, kRegionCount> regions{};
  int32_t thresholdSet = 0;
  Verdict verdict;
  std::array<Verdict, kThresholdSetCount> verdictBySet{};
  float lowerRatio = 0.0f;   // c2 / c0
  float middleRatio = 0.0f;  // c1 / c0
  QualityScores probeQuality;
  // For the sanity checks: both frames' levels, the probe's region means as
  // a reference pass over it gives them, and each set's limits.
  FrameLevels referenceLevels;
  FrameLevels probeLevels;
  std::array<float, kRegionCount> probeRedMean{};
  std::array<float, kRegionCount> probeBlueMean{};
  std::array<ThresholdSet, kThresholdSetCount> thresholdsBySet{};
  std::vector<Warning> warnings;  // filled by AnalyzePairFiles
};

struct RegionStatistics {
  Region region;       // as given: the histogram's region
  Region blockRegion;  // its even form: the raw-block statistics' and curves' region
  std::array<int32_t, TARNEL_HISTOGRAM_LEVELS> histogram{};
  int32_t pixelCount = 0;
  int32_t lowLevel = 0;
  int32_t highLevel = 0;
  int32_t peakLevel = 0;
  float histogramMean = 0.0f;
  float deviation = 0.0f;
  int32_t peakStartLevel = TARNEL_PEAK_START_LEVEL;
  int32_t peakAtOrAbove = -1;
  float averageLevel = 0.0f;
  float blockMean = 0.0f;
  float blockDeviation = 0.0f;
  float redMean = 0.0f;
  float blueMean = 0.0f;
  float greenRedRatio = 0.0f;
  float blueRedRatio = 0.0f;
  std::vector<float> deviationCurve;
  std::vector<float> blueRedCurve;
  // The library refused the block (ComputeAntiData) or its curves
  // (ComputeAntiCurve): their values above mean nothing.
  bool blockRefused = false;
  bool curvesRefused = false;
};

// One worker's library objects, made for one finger centre and frame size.
class MeasurementSession {
 public:
  MeasurementSession(Point centre, int32_t frameWidth, int32_t frameHeight);  // throws LibraryError

  Point Centre() const { return EffectiveCentre(*context_); }

  // Throws InputError (naming the frame) for frames the anti-fake pass does
  // not take, LibraryError when the library refuses a call.  Marks "reference_pass",
  // "comparison_pass", "verdict", "quality" on timer.
  PairMeasurements MeasurePair(const Frame& reference, const Frame& probe, int32_t thresholdSet,
                               StepTimer& timer, const std::string& referenceName,
                               const std::string& probeName);

  QualityScores MeasureQuality(const Frame& frame);

  // A reference pass over one frame, for the region means of a picture.
  // Returns the context's values (pointers cleared); false for frames the
  // anti-fake pass does not take.
  bool MeasureReference(const Frame& frame, AntiFakeContext& measured);

  // The context's geometry (no pass has run on it).
  AntiFakeContext Geometry() const;

 private:
  ContextPtr context_;
  WindowArea windowArea_;
  int32_t frameWidth_;
  int32_t frameHeight_;
};

RegionStatistics MeasureRegion(const Frame& frame, const Region& region, int32_t peakStartLevel);

// The four corners of each measurement region, as ComputeRotatingCoordinate gives them.
std::array<RegionCorners, kRegionCount> RegionCornersOf(const AntiFakeContext& context);

Verdict DecodeVerdict(int32_t code);

// The levels of a whole frame.
FrameLevels MeasureFrameLevels(const Frame& frame);

// The limits of each threshold set, as AntiFake_GetStatus copies them into a context.
std::array<ThresholdSet, kThresholdSetCount> LibraryThresholdSets();

// True when the sets agree in the limits their tests read, so that all give
// the same verdict for every pair.
bool ThresholdSetsShareLimits(const std::array<ThresholdSet, kThresholdSetCount>& sets);

}  // namespace tarnel_app
