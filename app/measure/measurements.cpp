// SPDX-License-Identifier: MIT
#include "measure/measurements.h"

#include <bit>

#include <string>

#include "common/errors.h"
#include "common/refusals.h"

namespace tarnel_app {
namespace {

// Lengths and orientations of the main scan lines, as tarnel.h publishes
// them: the tool scores each line on its own to report it.
constexpr int32_t kMainLineLengths[kMainLineCount] = TARNEL_SCAN_LINE_LENGTHS;
constexpr int32_t kMainLineHorizontal[kMainLineCount] = TARNEL_SCAN_LINE_HORIZONTAL;

// Checked by name before any pass, so the user learns which of the two frames has the wrong size.
// MeasureReference makes the same test but returns false instead.
void RequireSensorFrame(const Frame& frame, const std::string& name) {
  if (frame.width != kSensorFrameSize.width || frame.height != kSensorFrameSize.height) {
    throw InputError(FileMessage(
        name, "frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                  "; the anti-fake pass takes " + std::to_string(kSensorFrameSize.width) + "x" +
                  std::to_string(kSensorFrameSize.height) + " frames"));
  }
}

// The windows of ComputeMainFIQEx in target pixels; with the upright,
// full-scale area a target pixel lies at the same offset in the frame.
std::array<Region, kWindowCount> WindowsInFrame(const Region& area) {
  std::array<Region, kWindowCount> windows{};
  for (int k = 0; k < kWindowCount; ++k) {
    windows[static_cast<std::size_t>(k)] = {area.x + TARNEL_WINDOW_X(k, area.width),
                                            area.y + TARNEL_WINDOW_Y(k, area.height),
                                            TARNEL_WINDOW_WIDTH(k), TARNEL_WINDOW_HEIGHT(k)};
  }
  return windows;
}

// The library's rule of a line (TARNEL_LINE_FITS): a line outside the frame scores 0.
bool LineInsideFrame(const Frame& frame, TarnelPoint start, int32_t length, bool horizontal) {
  // The call is qualified because the plain name would find this function and hide the one in the
  // enclosing namespace.
  return tarnel_app::LineInsideFrame({start.x, start.y}, length, horizontal,
                                     {frame.width, frame.height});
}

// The score and the inside test are kept side by side, so that a 0 from a line that leaves the
// frame can be told from a 0 measured inside it.
LineScore ScoreLine(const Frame& frame, TarnelPoint start, int32_t length, bool horizontal,
                    int32_t cap) {
  LineScore line{start, length, horizontal, 0, true};
  line.score = ComputeFingerImageScore(frame.pixels.data(), frame.width, frame.height, start.x,
                                       start.y, length, horizontal ? 1 : 0, cap);
  line.insideFrame = LineInsideFrame(frame, start, length, horizontal);
  return line;
}

// A copy of the context's values, without its handles and buffers.
AntiFakeContext ValuesOf(const AntiFakeContext& context) {
  // The struct copy also copies the pointers, which still belong to the session's context.
  // Clearing them keeps the copy from reaching objects that are freed with the session; it is for
  // reading values, not for further passes.
  AntiFakeContext values = context;
  for (int k = 0; k < kRegionCount; ++k) {
    values.rectifiers[k] = nullptr;
    values.refBluePlanes[k] = nullptr;
    values.workPlanes[k] = nullptr;
  }
  return values;
}

}  // namespace

// The two test flags come from single bits, but acceptance needs the whole code to match. A code
// of 0 therefore clears all three flags, and a code with one test bit set reports that test as
// passed without being accepted.
Verdict DecodeVerdict(int32_t code) {
  Verdict verdict;
  verdict.code = code;
  verdict.lowerPassed = (code & TARNEL_VERDICT_LOWER_PASSED) != 0;
  verdict.middlePassed = (code & TARNEL_VERDICT_MIDDLE_PASSED) != 0;
  verdict.accepted = code == TARNEL_VERDICT_ACCEPTED;
  return verdict;
}

// Reads only the rectangles and the angle, not the pointers, so it also works on the copies that
// ValuesOf makes.
std::array<RegionCorners, kRegionCount> RegionCornersOf(const AntiFakeContext& context) {
  std::array<RegionCorners, kRegionCount> regions{};
  for (int k = 0; k < kRegionCount; ++k) {
    const TarnelRegionRect& rect = context.regionRect[k];
    std::array<TarnelPoint, 4>& c = regions[static_cast<std::size_t>(k)].corners;
    ComputeRotatingCoordinate(rect.x, rect.y, rect.width, rect.height, context.rotationAngle,
                              &c[0].x, &c[0].y, &c[1].x, &c[1].y, &c[2].x, &c[2].y, &c[3].x,
                              &c[3].y);
  }
  return regions;
}

MeasurementSession::MeasurementSession(Point centre, int32_t frameWidth, int32_t frameHeight)
    : context_(CreateContext(centre)), frameWidth_(frameWidth), frameHeight_(frameHeight) {
  // context_ is declared before windowArea_ and already exists here. The window is placed around
  // the centre the context really uses, which can differ from the requested one when a coordinate
  // was out of range.
  windowArea_ = CreateWindowArea(EffectiveCentre(*context_), frameWidth, frameHeight);
}

// Needs only the context's geometry, so it can run without an earlier pass and takes frames of
// other sizes than the anti-fake pass does. The context is used as const here, so a pair's results
// in it are not changed through this method.
QualityScores MeasurementSession::MeasureQuality(const Frame& frame) {
  const AntiFakeContext& context = *context_;
  QualityScores quality;
  quality.centre = EffectiveCentre(context);
  quality.mainFiq = ComputeMainFIQ(&context, frame.pixels.data(), frame.width, frame.height);
  for (int k = 0; k < kMainLineCount; ++k) {
    // Each line is scored again on its own for the report; mainFiq above is the library's own
    // combined result and is not built from these scores.
    quality.mainLines[static_cast<std::size_t>(k)] =
        ScoreLine(frame, context.scanLineStart[k], kMainLineLengths[k], kMainLineHorizontal[k] != 0,
                  TARNEL_SCAN_LINE_CAP);
  }
  int32_t upper = 0;
  int32_t middle = 0;
  int32_t lower = 0;
  // The export gives three scores in one call. The upper and lower ones are kept with their lines;
  // middle only receives its output.
  ComputeFingerCenterFIQ(&context, frame.pixels.data(), frame.width, frame.height, &upper, &middle,
                         &lower);
  quality.centreUpper = {
      context.centreLineStart[0], TARNEL_CENTRE_LINE_LENGTH, true, upper,
      LineInsideFrame(frame, context.centreLineStart[0], TARNEL_CENTRE_LINE_LENGTH, true)};
  quality.centreLower = {
      context.centreLineStart[1], TARNEL_CENTRE_LINE_LENGTH, true, lower,
      LineInsideFrame(frame, context.centreLineStart[1], TARNEL_CENTRE_LINE_LENGTH, true)};

  // The rectifier was set up for the session's frame size, so a frame of another size gets no
  // window scores. The optional then stays empty, which differs from windows that scored 0.
  if (windowArea_.rectifier && frame.width == frameWidth_ && frame.height == frameHeight_) {
    WindowScores windows;
    windows.frameRegion = windowArea_.frameRegion;
    windows.windows = WindowsInFrame(windows.frameRegion);
    windows.total = ComputeMainFIQEx(windowArea_.rectifier.get(), frame.pixels.data(), frame.width,
                                     frame.height, windows.frameRegion.width,
                                     windows.frameRegion.height, windows.scores.data());
    quality.windows = windows;
  }
  return quality;
}

// On false, measured is left as the caller passed it. On success the session's context holds this
// frame as its reference, so a pair must begin with its own reference pass, as MeasurePair does.
bool MeasurementSession::MeasureReference(const Frame& frame, AntiFakeContext& measured) {
  if (frame.width != kSensorFrameSize.width || frame.height != kSensorFrameSize.height)
    return false;
  if (AntiFake_SetImage(context_.get(), frame.pixels.data(), frame.width, frame.height, 1) != 1) {
    return false;
  }
  measured = ValuesOf(*context_);
  return true;
}

AntiFakeContext MeasurementSession::Geometry() const { return ValuesOf(*context_); }

// The order matters: reference pass, comparison pass, verdicts, then the copy of the context, and
// only after that the extra pass that overwrites the reference values. Both frame sizes are
// checked first, so a wrong size throws before the context is touched.
PairMeasurements MeasurementSession::MeasurePair(const Frame& reference, const Frame& probe,
                                                 int32_t thresholdSet, StepTimer& timer,
                                                 const std::string& referenceName,
                                                 const std::string& probeName) {
  RequireSensorFrame(reference, referenceName);
  RequireSensorFrame(probe, probeName);
  AntiFakeContext* context = context_.get();
  // The last argument selects the pass: 1 takes the frame as the reference, 0 compares it with the
  // reference already held.
  if (AntiFake_SetImage(context, reference.pixels.data(), reference.width, reference.height, 1) !=
      1) {
    throw LibraryError(FileMessage(referenceName, "the library refused the reference pass"));
  }
  timer.Mark("reference_pass");
  if (AntiFake_SetImage(context, probe.pixels.data(), probe.width, probe.height, 0) != 1) {
    throw LibraryError(FileMessage(probeName, "the library refused the comparison pass"));
  }
  timer.Mark("comparison_pass");

  PairMeasurements pair;
  // The status call also copies the limits of the set into the context, so they must be read
  // before the next round replaces them.
  for (int set = 0; set < kThresholdSetCount; ++set) {
    int32_t code = 0;
    if (AntiFake_GetStatus(context, &code, set) != 1) {
      throw LibraryError("the library refused threshold set " + std::to_string(set));
    }
    pair.verdictBySet[static_cast<std::size_t>(set)] = DecodeVerdict(code);
    pair.thresholdsBySet[static_cast<std::size_t>(set)] = context->thresholds;
  }
  // The chosen set last, so that the context keeps it.
  int32_t code = 0;
  if (AntiFake_GetStatus(context, &code, thresholdSet) != 1) {
    throw LibraryError("the library refused threshold set " + std::to_string(thresholdSet));
  }
  pair.verdict = DecodeVerdict(code);
  pair.thresholdSet = thresholdSet;
  timer.Mark("verdict");

  // Taken after the chosen set's verdict, so its limits are the ones kept, and before the extra
  // reference pass below, which would replace the reference means with the probe's.
  pair.context = ValuesOf(*context);
  pair.centre = EffectiveCentre(*context);
  pair.regions = RegionCornersOf(*context);
  const float* contrast = context->blueContrast;
  // Both ratios are relative to the upper region. Contrasts of 10, 8 and 12 for upper, middle and
  // lower give a lower ratio of 1.2 and a middle ratio of 0.8.
  pair.lowerRatio = contrast[2] / contrast[0];
  pair.middleRatio = contrast[1] / contrast[0];

  pair.probeQuality = MeasureQuality(probe);
  pair.referenceLevels = MeasureFrameLevels(reference);
  pair.probeLevels = MeasureFrameLevels(probe);
  // A reference pass over the probe gives its region means; the next pair
  // starts with its own reference pass, so nothing of this one stays.
  if (AntiFake_SetImage(context, probe.pixels.data(), probe.width, probe.height, 1) == 1) {
    for (int k = 0; k < kRegionCount; ++k) {
      // The values come from the reference fields because this pass treated the probe as a
      // reference. The real reference's means remain in pair.context.
      pair.probeRedMean[static_cast<std::size_t>(k)] = context->refRedMean[k];
      pair.probeBlueMean[static_cast<std::size_t>(k)] = context->refBlueMean[k];
    }
  }
  timer.Mark("quality");
  return pair;
}

FrameLevels MeasureFrameLevels(const Frame& frame) {
  std::array<int32_t, TARNEL_HISTOGRAM_LEVELS> histogram{};
  // The region starts at 0, 0 and spans the full width and height, so the histogram covers the
  // whole frame.
  ComputeHistogram(frame.pixels.data(), frame.width, frame.height, 0, 0, frame.width, frame.height,
                   histogram.data());
  FrameLevels levels;
  int32_t peak = 0;
  float deviation = 0.0f;
  GetImageInfoFromHistogram(histogram.data(), frame.width * frame.height, &levels.lowLevel,
                            &levels.highLevel, &peak, &levels.mean, &deviation);
  // The counts overlap: a pixel at level 250 adds to all three, one at 100 to pixels and
  // litPixels, and one at 15 to pixels alone.
  for (int32_t level = 0; level < TARNEL_HISTOGRAM_LEVELS; ++level) {
    const int64_t count = histogram[static_cast<std::size_t>(level)];
    levels.pixels += count;
    if (level >= kBlankLevel) levels.litPixels += count;
    if (level >= kSaturatedLevel) levels.saturatedPixels += count;
  }
  return levels;
}

// A temporary context is enough, since no image is needed to read the limits; it is freed on
// return.
std::array<ThresholdSet, kThresholdSetCount> LibraryThresholdSets() {
  std::array<ThresholdSet, kThresholdSetCount> sets{};
  const ContextPtr context = CreateContext(kDefaultCentre);
  for (int set = 0; set < kThresholdSetCount; ++set) {
    int32_t code = 0;
    // Called for its side effect on context->thresholds; the verdict code is discarded, as no
    // frames were compared.
    AntiFake_GetStatus(context.get(), &code, set);
    sets[static_cast<std::size_t>(set)] = context->thresholds;
  }
  return sets;
}

// Comparing each set with the first is enough, since sets that equal the first equal each other.
// The floats are compared exactly: the smallest difference could change a verdict. Only the three
// limits below count, so sets that differ in other fields still pass.
bool ThresholdSetsShareLimits(const std::array<ThresholdSet, kThresholdSetCount>& sets) {
  for (const ThresholdSet& set : sets) {
    if (set.lowerRatioMax != sets[0].lowerRatioMax ||
        set.middleRatioMin != sets[0].middleRatioMin ||
        set.middleRatioMax != sets[0].middleRatioMax) {
      return false;
    }
  }
  return true;
}

namespace {

// A signalling NaN with a payload of its own: the library's arithmetic gives
// only quiet NaNs, so a value that still holds it was not written.
constexpr uint32_t kUnwrittenBits = 0x7FA5A5A5u;

float UnwrittenMark() { return std::bit_cast<float>(kUnwrittenBits); }

// Compares bits because a NaN never equals itself as a float.
bool IsUnwritten(float value) { return std::bit_cast<uint32_t>(value) == kUnwrittenBits; }

}  // namespace

// Gathers three kinds of results: the histogram and its levels over the region as given, the block
// statistics, and the curves. The last two can each be refused, and each has its own flag, so one
// refusal does not discard the other results.
RegionStatistics MeasureRegion(const Frame& frame, const Region& region, int32_t peakStartLevel) {
  RegionStatistics stats;
  stats.region = region;
  stats.blockRegion = EvenRegion(region);
  stats.peakStartLevel = peakStartLevel;
  const uint8_t* image = frame.pixels.data();
  ComputeHistogram(image, frame.width, frame.height, region.x, region.y, region.width,
                   region.height, stats.histogram.data());
  // A zero or negative size is an empty region.
  stats.pixelCount = region.width > 0 && region.height > 0 ? region.width * region.height : 0;
  // Must follow the histogram call, as must the peak and average calls below: they all read
  // stats.histogram.
  GetImageInfoFromHistogram(stats.histogram.data(), stats.pixelCount, &stats.lowLevel,
                            &stats.highLevel, &stats.peakLevel, &stats.histogramMean,
                            &stats.deviation);
  GetPeakFromHistogramWithFilter(stats.histogram.data(), peakStartLevel, &stats.peakAtOrAbove);
  ComputeAverageFromHistogram(stats.histogram.data(), &stats.averageLevel);
  // A refusal writes nothing: the outputs keep a value no arithmetic gives.
  const float unwritten = UnwrittenMark();
  // Marking one output is enough, because a refusal leaves all of them unwritten.
  stats.blockMean = unwritten;
  ComputeAntiData(image, frame.width, frame.height, region.x, region.y, region.width, region.height,
                  &stats.blockMean, &stats.blockDeviation, &stats.redMean, &stats.blueMean,
                  &stats.greenRedRatio, &stats.blueRedRatio);
  stats.blockRefused = IsUnwritten(stats.blockMean);
  if (stats.blockRefused) {
    // Zeros replace the mark so that the NaN does not reach a report; blockRefused tells them from
    // measured zeros.
    stats.blockMean = stats.blockDeviation = stats.redMean = stats.blueMean = 0.0f;
    stats.greenRedRatio = stats.blueRedRatio = 0.0f;
  }
  // One value per row pair of the block (none for a zero or negative height).
  const std::size_t rowPairs = region.height >= 2 ? static_cast<std::size_t>(region.height / 2) : 0;
  // The curves are sized before the call because the library writes through bare pointers. A
  // height of 7 gives 3 entries and a height of 1 gives none.
  stats.deviationCurve.assign(rowPairs, 0.0f);
  stats.blueRedCurve.assign(rowPairs, 0.0f);
  // The refusal is worked out beforehand from the region. With no row pairs the flag stays false:
  // the curves are empty because there is nothing to measure, not because they were refused.
  stats.curvesRefused = rowPairs > 0 && !AntiCurveRefusal(region).empty();
  if (rowPairs > 0 && !stats.curvesRefused) {
    ComputeAntiCurve(image, frame.width, frame.height, region.x, region.y, region.width,
                     region.height, stats.deviationCurve.data(), stats.blueRedCurve.data());
  }
  if (stats.curvesRefused) {
    // Emptied so that the zeros filled in above cannot pass for a measured curve.
    stats.deviationCurve.clear();
    stats.blueRedCurve.clear();
  }
  return stats;
}

}  // namespace tarnel_app
