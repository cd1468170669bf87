// SPDX-License-Identifier: MIT
#include "measure/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/number_text.h"

namespace tarnel_app {
namespace {

// Turns the numbers of a measured pair into coded warnings with a readable sentence each.
// PairWarnings runs the checks in a fixed order, and each appends to one shared vector, so that
// order is also the order of the report. The frame checks come first because they set a flag in
// each FrameCheck that the region checks read. The ratio, geometry and score checks depend on no
// other check. Nothing here changes the measurements.
std::string Level(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// "a", "a and b", "a, b and c".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2 adds " and "; with two, i = 1 is already the
    // last and adds " and ".
    if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// A view of one frame's measurements: the levels and means stay owned by the PairMeasurements,
// which must outlive it. The means hold kRegionCount values each.
struct FrameCheck {
  const char* role;  // "reference", "probe"
  const FrameLevels& levels;
  const float* redMean;
  const float* blueMean;
  bool wholeFrameFlagged = false;
};

// count < share per mille of total, in whole numbers.
bool BelowShare(int64_t count, int64_t total, int32_t share) {
  // Multiplying both sides avoids a rounding division. For 1,920,000 pixels and share 20, the
  // right side is 38,400,000: 38,399 pixels are below the share, 38,400 are not.
  return count * 1000 < total * share;
}

std::string PixelsText(int64_t count, int64_t total) {
  return std::to_string(count) + " of " + std::to_string(total) + " pixels";
}

// Gives a frame at most one of the two warnings, blank being tested first. The percentages in the
// sentences are written out, so they must change together with kBlankShare and kSaturatedShare.
void CheckFrame(FrameCheck& frame, std::vector<Warning>& warnings) {
  const std::string role = frame.role;
  const FrameLevels& levels = frame.levels;
  if (BelowShare(levels.litPixels, levels.pixels, kBlankShare)) {
    warnings.push_back({"blank_" + role, "the " + role + " frame is blank (" +
                                             PixelsText(levels.litPixels, levels.pixels) +
                                             " at level " + std::to_string(kBlankLevel) +
                                             " or above, fewer than 2 %)"});
    frame.wholeFrameFlagged = true;
  } else if (!BelowShare(levels.saturatedPixels, levels.pixels, kSaturatedShare)) {
    warnings.push_back({"saturated_" + role, "the " + role + " frame is saturated (" +
                                                 PixelsText(levels.saturatedPixels, levels.pixels) +
                                                 " at level " + std::to_string(kSaturatedLevel) +
                                                 " or above, 98 % or more)"});
    frame.wholeFrameFlagged = true;
  }
}

// One warning per region and kind, naming the frames it was found in.
void CheckRegions(const std::array<FrameCheck, 2>& frames, std::vector<Warning>& warnings) {
  // Blank regions are reported before saturated ones. One region can appear under both codes, when
  // it is blank in one frame and saturated in the other.
  for (const bool saturated : {false, true}) {
    for (int k = 0; k < kRegionCount; ++k) {
      std::vector<std::string> found;
      for (const FrameCheck& frame : frames) {
        // The whole-frame warning already covers these regions; without the skip, a blank frame
        // would add its dark regions one by one.
        if (frame.wholeFrameFlagged) continue;
        const float red = frame.redMean[k];
        const float blue = frame.blueMean[k];
        // The larger mean decides both cases: it reaches the saturated limit as soon as either
        // colour does, and lies below the blank limit only when both do.
        const bool hit = saturated ? std::max(red, blue) >= static_cast<float>(kSaturatedLevel)
                                   : std::max(red, blue) < static_cast<float>(kBlankLevel);
        if (hit) {
          found.push_back(std::string("the ") + frame.role + " (red mean " + Level(red) +
                          ", blue mean " + Level(blue) + ")");
        }
      }
      if (found.empty()) continue;
      const std::string region = kRegionNames[k];
      const std::string limit = saturated ? "a mean at or above " + std::to_string(kSaturatedLevel)
                                          : "both means below " + std::to_string(kBlankLevel);
      warnings.push_back({(saturated ? "saturated_region_" : "blank_region_") + region,
                          "the " + region + " region is " + (saturated ? "saturated" : "blank") +
                              " (" + limit + ") in " + JoinNames(found)});
    }
  }
}

void CheckRatio(const char* name, const char* shown, float ratio, std::vector<Warning>& warnings) {
  // Infinities and NaN both go on to the warning. In floating point, a nonzero value divided by 0
  // is infinite, while 0 / 0 is NaN; only NaN gets the extra clause about passing the test.
  if (std::isfinite(ratio)) return;
  warnings.push_back({std::string(name) + "_ratio_not_finite",
                      std::string("the ") + shown + " contrast ratio is " + FloatText(ratio) +
                          " (the upper region's blue contrast is 0 or not finite)" +
                          (std::isnan(ratio) ? ", which its test passes without comparing" : "")});
}

bool CornerOutside(const TarnelPoint& corner, FrameSize frame) {
  // The last column and row still count as inside: in a frame 100 wide, x = 99 is inside and x =
  // 100 is outside.
  return corner.x < 0 || corner.y < 0 || corner.x > frame.width - 1 || corner.y > frame.height - 1;
}

void CheckGeometry(const PairMeasurements& pair, FrameSize frame, std::vector<Warning>& warnings) {
  std::vector<std::string> regions;
  for (int k = 0; k < kRegionCount; ++k) {
    const auto& corners = pair.regions[static_cast<std::size_t>(k)].corners;
    // One corner outside is enough, and a region is listed once however many of its corners are.
    if (std::any_of(corners.begin(), corners.end(),
                    [&](const TarnelPoint& corner) { return CornerOutside(corner, frame); })) {
      regions.push_back(kRegionNames[k]);
    }
  }
  const std::string size = std::to_string(frame.width) + "x" + std::to_string(frame.height);
  if (!regions.empty()) {
    warnings.push_back({"region_outside_frame",
                        "the " + JoinNames(regions) + " measurement region" +
                            (regions.size() > 1 ? "s reach" : " reaches") + " outside the " + size +
                            " frame (edge pixels are measured in their place)"});
  }
  std::vector<std::string> lines;
  const QualityScores& quality = pair.probeQuality;
  for (int k = 0; k < kMainLineCount; ++k) {
    if (!quality.mainLines[static_cast<std::size_t>(k)].insideFrame) {
      // Lines are numbered from 1 in the text, so index 0 is shown as L1.
      lines.push_back("L" + std::to_string(k + 1));
    }
  }
  if (!quality.centreUpper.insideFrame) lines.push_back("the upper centre line");
  if (!quality.centreLower.insideFrame) lines.push_back("the lower centre line");
  if (!lines.empty()) {
    warnings.push_back({"scan_line_outside_frame",
                        "scan line" + std::string(lines.size() > 1 ? "s " : " ") +
                            JoinNames(lines) + " lie outside the " + size + " frame and score 0"});
  }
}

}  // namespace

std::vector<Warning> PairWarnings(const PairMeasurements& pair, FrameSize frame,
                                  const WarningLimits& limits) {
  std::vector<Warning> warnings;
  const AntiFakeContext& c = pair.context;
  // The reference's means come from the library context, the probe's from the pair's own arrays.
  std::array<FrameCheck, 2> frames = {
      FrameCheck{"reference", pair.referenceLevels, c.refRedMean, c.refBlueMean},
      FrameCheck{"probe", pair.probeLevels, pair.probeRedMean.data(), pair.probeBlueMean.data()}};
  // Taken by reference so that the flag is stored in the array CheckRegions reads; a copy would
  // lose it.
  for (FrameCheck& check : frames) CheckFrame(check, warnings);
  CheckRegions(frames, warnings);
  CheckRatio("lower", "lower/upper", pair.lowerRatio, warnings);
  CheckRatio("middle", "middle/upper", pair.middleRatio, warnings);
  CheckGeometry(pair, frame, warnings);
  // Without a minimum the check is skipped, and a score equal to the minimum gives no warning.
  if (limits.minFiq && pair.probeQuality.mainFiq < *limits.minFiq) {
    warnings.push_back({"low_fiq", "the main FIQ " + std::to_string(pair.probeQuality.mainFiq) +
                                       " is below the minimum " + std::to_string(*limits.minFiq)});
  }
  return warnings;
}

std::string WarningsText(const std::vector<Warning>& warnings) {
  std::string text;
  for (const Warning& warning : warnings) {
    if (!text.empty()) text += "; ";
    text += warning.text;
  }
  return text;
}

}  // namespace tarnel_app
