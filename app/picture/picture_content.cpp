// SPDX-License-Identifier: MIT
#include "picture/picture_content.h"

#include <cstdio>
#include <filesystem>

#include "report/report_fields.h"

namespace tarnel_app {
namespace {

// Four significant digits: enough to read at a glance on a picture.
std::string Short(float value) {
  // The format keeps four digits and switches to an exponent for large values: 0.123456 gives
  // 0.1235 and 12345.6 gives 1.235e+04, well within the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return text;
}

// Drops the folders to keep the title short: "scans/a/probe.raw" becomes "probe.raw". A path
// ending in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

PictureContent PairPicture(const std::string& probeName, const PairMeasurements& pair) {
  PictureContent content;
  const AntiFakeContext& c = pair.context;
  content.title.push_back("probe " + BaseName(probeName) + "   verdict " +
                          VerdictHex(pair.verdict.code) + " (set " +
                          std::to_string(pair.thresholdSet) +
                          "): " + (pair.verdict.accepted ? "ACCEPTED (live)" : "REJECTED (fake)"));
  // The passed and FAILED words come from the verdict's flags, not from the rounded numbers beside
  // them. A ratio of 0.50004 against a maximum of 0.5 prints as 0.5 on both sides, yet can be
  // marked FAILED.
  content.title.push_back("lower/upper " + Short(pair.lowerRatio) + " (max " +
                          Short(c.thresholds.lowerRatioMax) + ") " +
                          (pair.verdict.lowerPassed ? "passed" : "FAILED") + "   middle/upper " +
                          Short(pair.middleRatio) + " (" + Short(c.thresholds.middleRatioMin) +
                          "..." + Short(c.thresholds.middleRatioMax) + ") " +
                          (pair.verdict.middlePassed ? "passed" : "FAILED"));
  for (int k = 0; k < kRegionCount; ++k) {
    content.regions.push_back(
        {pair.regions[static_cast<std::size_t>(k)],
         std::string(kRegionNames[k]) + " region: blue contrast " + Short(c.blueContrast[k])});
  }
  content.quality = pair.probeQuality;
  content.accepted = pair.verdict.accepted;
  return content;
}

// A single frame has no verdict, so accepted is not assigned here.
PictureContent FramePicture(const std::string& frameName, const AntiFakeContext& measured,
                            bool haveMeans, const QualityScores& quality) {
  PictureContent content;
  content.title.push_back("frame " + BaseName(frameName) + "   finger centre " +
                          std::to_string(quality.centre.x) + "," +
                          std::to_string(quality.centre.y));
  const auto corners = RegionCornersOf(measured);
  for (int k = 0; k < kRegionCount; ++k) {
    std::string label = std::string(kRegionNames[k]) + " region";
    // Without means the label stops at the region's name, rather than showing values that were not
    // measured.
    if (haveMeans) {
      // The frame went through the reference pass, so its means are in the context's reference
      // fields.
      label += ": blue mean " + Short(measured.refBlueMean[k]) + ", red mean " +
               Short(measured.refRedMean[k]);
    }
    content.regions.push_back({corners[static_cast<std::size_t>(k)], label});
  }
  content.quality = quality;
  return content;
}

}  // namespace tarnel_app
