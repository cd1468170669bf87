// SPDX-License-Identifier: MIT
#include "report/report_fields.h"

#include <cstdio>
#include <utility>

namespace tarnel_app {
namespace {

// Lays out measurements as records, where the order of the Add calls becomes the order of JSON
// members, CSV columns and text lines. The records nest: AnalyzeRecord appends PairRecord, which
// itself ends with QualityRecord, and then WarningsRecord. Values that are absent or refused still
// add their names, with null. Rows of one kind thus keep the same columns, which CSV depends on
// because its header comes from the first record alone.
std::string RegionField(int region, const char* what) {
  return std::string(what) + "_" + kRegionNames[region];
}

// The array is taken by reference with its size in the type, so an array of another length does
// not compile.
void AddPerRegion(Record& record, const char* what, const float (&values)[kRegionCount]) {
  for (int k = 0; k < kRegionCount; ++k) record.Add(RegionField(k, what), values[k]);
}

// Integers need their own overload through AddInt: an int32_t converts equally well to a flag, an
// int64_t, a float or a double, so passing one straight to Add would be ambiguous.
void AddPerRegion(Record& record, const char* what, const int32_t (&values)[kRegionCount]) {
  for (int k = 0; k < kRegionCount; ++k) record.AddInt(RegionField(k, what), values[k]);
}

}  // namespace

// The cast to unsigned shows a negative code as its 32-bit pattern: 26 gives 0x0000001A and -1
// gives 0xFFFFFFFF. The result has 10 characters, which fit the buffer with their terminator.
std::string VerdictHex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
  return text;
}

Record QualityRecord(const QualityScores& quality) {
  Record record;
  record.AddInt("centre_x", quality.centre.x).AddInt("centre_y", quality.centre.y);
  record.AddInt("main_fiq", quality.mainFiq);
  for (int k = 0; k < kMainLineCount; ++k) {
    // Names count from 1 while the array counts from 0: scan_line_1 is mainLines[0].
    record.AddInt("scan_line_" + std::to_string(k + 1),
                  quality.mainLines[static_cast<std::size_t>(k)].score);
  }
  record.AddInt("centre_line_upper", quality.centreUpper.score);
  record.AddInt("centre_line_lower", quality.centreLower.score);
  if (quality.windows) {
    const WindowScores& windows = *quality.windows;
    for (int k = 0; k < kWindowCount; ++k) {
      record.AddInt(std::string("window_") + kWindowNames[k],
                    windows.scores[static_cast<std::size_t>(k)]);
    }
    record.AddInt("window_total", windows.total);
    record.AddInt("window_area_x", windows.frameRegion.x);
    record.AddInt("window_area_y", windows.frameRegion.y);
    record.AddInt("window_area_size", windows.frameRegion.width);
  } else {
    // This branch must add the same names in the same order as the one above; a field added to one
    // belongs in the other too, or CSV rows shift against their header.
    for (int k = 0; k < kWindowCount; ++k) record.AddNull(std::string("window_") + kWindowNames[k]);
    record.AddNull("window_total").AddNull("window_area_x").AddNull("window_area_y");
    record.AddNull("window_area_size");
  }
  return record;
}

Record PairRecord(const PairMeasurements& pair) {
  const AntiFakeContext& context = pair.context;
  Record record;
  record.AddInt("threshold_set", pair.thresholdSet);
  record.AddInt("verdict_code", pair.verdict.code);
  record.Add("verdict_hex", VerdictHex(pair.verdict.code));
  record.Add("accepted", pair.verdict.accepted);
  record.Add("lower_test_passed", pair.verdict.lowerPassed);
  record.Add("middle_test_passed", pair.verdict.middlePassed);
  // Each ratio is followed by the limits it is compared with, so a row can be read without knowing
  // the threshold set.
  record.Add("lower_ratio", pair.lowerRatio);
  record.Add("lower_ratio_max", context.thresholds.lowerRatioMax);
  record.Add("middle_ratio", pair.middleRatio);
  record.Add("middle_ratio_min", context.thresholds.middleRatioMin);
  record.Add("middle_ratio_max", context.thresholds.middleRatioMax);
  AddPerRegion(record, "blue_contrast", context.blueContrast);
  AddPerRegion(record, "ref_red_mean", context.refRedMean);
  AddPerRegion(record, "ref_blue_mean", context.refBlueMean);
  AddPerRegion(record, "ref_blue_peak", context.refBluePeak);
  record.AddInt("ref_blue_high_level", context.refBlueHighLevel);
  record.AddInt("ref_red_high_level", context.refRedHighLevel);
  record.AddInt("red_high_level", context.redHighLevel);
  AddPerRegion(record, "red_drop_ratio", context.redDropRatio);
  AddPerRegion(record, "blue_mean_ratio", context.blueMeanRatio);
  record.Add("rotation_angle", context.rotationAngle);
  // Grouped by region, with the four numbers of one rectangle together, whereas AddPerRegion
  // groups by measurement.
  for (int k = 0; k < kRegionCount; ++k) {
    const TarnelRegionRect& rect = context.regionRect[k];
    record.AddInt(RegionField(k, "region") + "_x", rect.x);
    record.AddInt(RegionField(k, "region") + "_y", rect.y);
    record.AddInt(RegionField(k, "region") + "_width", rect.width);
    record.AddInt(RegionField(k, "region") + "_height", rect.height);
  }
  // The quality names get no prefix here, so a new field in either record must not reuse a name of
  // the other.
  record.Append(QualityRecord(pair.probeQuality));
  return record;
}

Record StatisticsRecord(const RegionStatistics& stats) {
  Record record;
  record.AddInt("roi_x", stats.region.x).AddInt("roi_y", stats.region.y);
  record.AddInt("roi_width", stats.region.width).AddInt("roi_height", stats.region.height);
  record.AddInt("block_roi_x", stats.blockRegion.x).AddInt("block_roi_y", stats.blockRegion.y);
  record.AddInt("block_roi_width", stats.blockRegion.width);
  record.AddInt("block_roi_height", stats.blockRegion.height);
  record.AddInt("pixel_count", stats.pixelCount);
  record.AddInt("low_level", stats.lowLevel).AddInt("high_level", stats.highLevel);
  record.AddInt("peak_level", stats.peakLevel);
  record.Add("histogram_mean", stats.histogramMean).Add("deviation", stats.deviation);
  record.AddInt("peak_start_level", stats.peakStartLevel);
  record.AddInt("peak_at_or_above", stats.peakAtOrAbove);
  record.Add("average_level", stats.averageLevel);
  // What the library refused is null, never a number it did not give.
  const auto block = [&](const char* name, float value) {
    if (stats.blockRefused) {
      record.AddNull(name);
    } else {
      record.Add(name, value);
    }
  };
  block("block_mean", stats.blockMean);
  block("block_deviation", stats.blockDeviation);
  block("red_mean", stats.redMean);
  block("blue_mean", stats.blueMean);
  block("green_red_ratio", stats.greenRedRatio);
  block("blue_red_ratio", stats.blueRedRatio);
  // Copied into a list value: an array in JSON, a single field joined by ';' in CSV.
  record.Add("histogram", std::vector<int32_t>(stats.histogram.begin(), stats.histogram.end()));
  // The curves have a refusal flag of their own, so they can be null while the block values are
  // present, and the other way round.
  if (stats.curvesRefused) {
    record.AddNull("deviation_curve").AddNull("blue_red_curve");
  } else {
    record.Add("deviation_curve", stats.deviationCurve);
    record.Add("blue_red_curve", stats.blueRedCurve);
  }
  return record;
}

// Without warnings the codes are an empty list, not null: [] in JSON and an empty field in CSV.
Record WarningsRecord(const std::vector<Warning>& warnings) {
  std::vector<std::string> codes;
  for (const Warning& warning : warnings) codes.push_back(warning.code);
  Record record;
  record.Add("warnings", std::move(codes));
  record.Add("warnings_text", WarningsText(warnings));
  return record;
}

Record AnalyzeRecord(const PairFiles& files, const PairMeasurements& pair) {
  Record record;
  record.Add("reference", files.reference).Add("probe", files.probe);
  record.Append(PairRecord(pair));
  record.Append(WarningsRecord(pair.warnings));
  return record;
}

// Only the names of the shape are read. In an analyze record the reference and probe names become
// null too, so a caller that wants them in a failed row has to supply them separately.
Record NullRecord(const Record& shape) {
  Record record;
  for (const auto& field : shape.Fields()) record.AddNull(field.first);
  return record;
}

}  // namespace tarnel_app
