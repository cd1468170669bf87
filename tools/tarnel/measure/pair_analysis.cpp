// SPDX-License-Identifier: MIT
#include "measure/pair_analysis.h"

#include <cstdio>
#include <filesystem>

#include "files/frame_io.h"
#include "report/record.h"
#include "report/report_fields.h"

namespace tarnel_tool {
namespace {

// Four significant digits: enough to read at a glance on a picture.
std::string Short(float value) {
  // For example 0.123456 becomes "0.1235" and 123456 becomes "1.235e+05"; no float comes near 32
  // characters in this form.
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return text;
}

// "dir/a.png" gives "a.png"; a path that ends in a slash gives an empty string.
std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

// Loads both files itself and hands the probe frame back with the measurements, for callers that
// need its pixels afterwards; the reference frame is released on return.
PairResult AnalyzePairFiles(MeasurementSession& session, const PairFiles& files, FrameSize rawSize,
                            int32_t thresholdSet, StepTimer& timer, const WarningLimits& limits,
                            InputFormat inputFormat) {
  const LoadedFrame reference = LoadFrame(files.reference, rawSize, inputFormat);
  timer.Mark("load_reference");
  // Not const, unlike the reference, because its frame is moved into the result below.
  LoadedFrame probe = LoadFrame(files.probe, rawSize, inputFormat);
  timer.Mark("load_probe");
  PairResult result;
  result.measurements =
      MeasureFramePair(session, reference.frame, probe.frame, files, thresholdSet, timer, limits);
  // Must stay after MeasureFramePair, which reads the same frame by reference and would otherwise
  // see a moved-from one.
  result.probe = std::move(probe.frame);
  return result;
}

// Same steps as the overload above, but loading through the caller's readers and returning the
// measurements without the probe frame.
PairMeasurements AnalyzePairFiles(MeasurementSession& session, const PairFiles& files,
                                  FrameSize rawSize, int32_t thresholdSet, StepTimer& timer,
                                  const WarningLimits& limits, InputFormat inputFormat,
                                  FrameReader& referenceReader, FrameReader& probeReader) {
  // Held by reference, so it has to stay valid through the second load and the measurement; each
  // side has its own reader parameter for that second load.
  const LoadedFrame& reference = referenceReader.Read(files.reference, rawSize, inputFormat);
  timer.Mark("load_reference");
  const LoadedFrame& probe = probeReader.Read(files.probe, rawSize, inputFormat);
  timer.Mark("load_probe");
  return MeasureFramePair(session, reference.frame, probe.frame, files, thresholdSet, timer,
                          limits);
}

// The common last step of both overloads, also usable with frames already in memory: it opens no
// file itself and only passes the names on to the session.
PairMeasurements MeasureFramePair(MeasurementSession& session, const Frame& reference,
                                  const Frame& probe, const PairFiles& names, int32_t thresholdSet,
                                  StepTimer& timer, const WarningLimits& limits) {
  PairMeasurements measurements =
      session.MeasurePair(reference, probe, thresholdSet, timer, names.reference, names.probe);
  // Warnings are derived from the finished measurements, so they come second; the size they are
  // given is the probe's, not the reference's.
  measurements.warnings = PairWarnings(measurements, {probe.width, probe.height}, limits);
  return measurements;
}

// Fields keep the order of the calls: names, measurements, warnings, then timing. A null timing
// leaves the timing fields out altogether.
Record AnalyzeRecord(const PairFiles& files, const PairMeasurements& pair,
                     const std::vector<StepTime>* timing) {
  Record record;
  record.Add("reference", files.reference).Add("probe", files.probe);
  record.Append(PairRecord(pair));
  record.Append(WarningsRecord(pair.warnings));
  if (timing != nullptr) record.Append(TimingRecord(*timing));
  return record;
}

// Gathers only text, regions and scores, and draws nothing.
PictureContent PairPicture(const std::string& probeName, const PairMeasurements& pair) {
  PictureContent content;
  const AntiFakeContext& c = pair.context;
  content.title.push_back("probe " + BaseName(probeName) + "   verdict " +
                          VerdictHex(pair.verdict.code) + " (set " +
                          std::to_string(pair.thresholdSet) +
                          "): " + (pair.verdict.accepted ? "ACCEPTED (live)" : "REJECTED (fake)"));
  // "passed" and "FAILED" come from the verdict's own flags, not from the rounded numbers printed
  // here, so a ratio can look equal to its limit and still fail.
  content.title.push_back("lower/upper " + Short(pair.lowerRatio) + " (max " +
                          Short(c.thresholds.lowerRatioMax) + ") " +
                          (pair.verdict.lowerPassed ? "passed" : "FAILED") + "   middle/upper " +
                          Short(pair.middleRatio) + " (" + Short(c.thresholds.middleRatioMin) +
                          "..." + Short(c.thresholds.middleRatioMax) + ") " +
                          (pair.verdict.middlePassed ? "passed" : "FAILED"));
  // One index k ties together the region's corners, its name and its blue contrast, so the three
  // must share one order.
  for (int k = 0; k < kRegionCount; ++k) {
    content.regions.push_back(
        {pair.regions[static_cast<std::size_t>(k)],
         std::string(kRegionNames[k]) + " region: blue contrast " + Short(c.blueContrast[k])});
  }
  content.quality = pair.probeQuality;
  content.accepted = pair.verdict.accepted;
  return content;
}

// The single-frame counterpart of PairPicture, with no verdict: accepted is left as PictureContent
// initialises it.
PictureContent FramePicture(const std::string& frameName, const AntiFakeContext& measured,
                            bool haveMeans, const QualityScores& quality) {
  PictureContent content;
  content.title.push_back("frame " + BaseName(frameName) + "   finger centre " +
                          std::to_string(quality.centre.x) + "," +
                          std::to_string(quality.centre.y));
  const auto corners = RegionCornersOf(measured);
  for (int k = 0; k < kRegionCount; ++k) {
    std::string label = std::string(kRegionNames[k]) + " region";
    // Without means the label is just the region's name, so unmeasured values are not shown as if
    // they were real.
    if (haveMeans) {
      label += ": blue mean " + Short(measured.refBlueMean[k]) + ", red mean " +
               Short(measured.refRedMean[k]);
    }
    content.regions.push_back({corners[static_cast<std::size_t>(k)], label});
  }
  content.quality = quality;
  return content;
}

}  // namespace tarnel_tool
