// SPDX-License-Identifier: MIT
#include "report/report_text.h"

#include <cstdarg>
#include <cstdio>

#include "report/record.h"
#include "report/report_fields.h"

namespace tarnel_app {
namespace {

// Composes the readable reports in one growing string, mostly through AppendFormat, whose
// attribute lets the compiler check the arguments against the format. PairText writes names,
// verdict, tests, warnings and the table of regions, then ends with QualityText for the probe
// frame. Names pass through ShownText, so control characters in them are escaped, and fractions
// pass through F.
__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& out, const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  out += line;
}

// Both words have six letters, which the %-6s columns in PairText count on.
const char* PassText(bool passed) { return passed ? "passed" : "FAILED"; }

// Gives the same digits as the CSV and JSON records. The string it returns lives until the end of
// the calling statement, so its c_str() may be passed straight to AppendFormat.
std::string F(float value) { return FloatText(value); }

}  // namespace

std::string QualityText(const std::string& frameName, const QualityScores& quality) {
  std::string out;
  AppendFormat(out, "quality of %s (finger centre %d,%d)\n", ShownText(frameName).c_str(),
               quality.centre.x, quality.centre.y);
  AppendFormat(out, "  main FIQ        %d of %d; scan lines:", quality.mainFiq,
               TARNEL_MAIN_FIQ_MAX);
  // The scores continue the line begun above; the next format starts with the line break that ends
  // it.
  for (const LineScore& line : quality.mainLines) AppendFormat(out, " %d", line.score);
  AppendFormat(out, "\n  centre lines    upper %d, lower %d (of %d each)\n",
               quality.centreUpper.score, quality.centreLower.score, TARNEL_CENTRE_LINE_CAP);
  if (quality.windows) {
    const WindowScores& w = *quality.windows;
    // The labels are fixed in this format, while QualityRecord takes them from kWindowNames; the
    // order left, right, upper, lower has to agree with that of the scores.
    AppendFormat(out,
                 "  window scores   left %d, right %d, upper %d, lower %d; total %d "
                 "(rectified %dx%d area at %d,%d)\n",
                 w.scores[0], w.scores[1], w.scores[2], w.scores[3], w.total, w.frameRegion.width,
                 w.frameRegion.height, w.frameRegion.x, w.frameRegion.y);
  } else {
    out += "  window scores   none: the frame is smaller than the rectified area\n";
  }
  return out;
}

std::string PairText(const std::string& referenceName, const std::string& probeName,
                     const PairMeasurements& pair) {
  const AntiFakeContext& c = pair.context;
  std::string out;
  AppendFormat(out, "reference %s\nprobe     %s\n", ShownText(referenceName).c_str(),
               ShownText(probeName).c_str());
  // The code appears as a bit pattern and as a signed number: -1 reads 0xFFFFFFFF (-1).
  AppendFormat(out, "verdict   %s (%d) under threshold set %d: %s\n",
               VerdictHex(pair.verdict.code).c_str(), pair.verdict.code, pair.thresholdSet,
               pair.verdict.accepted ? "ACCEPTED as a live finger" : "REJECTED as a fake");
  AppendFormat(out, "  lower test   %-6s  lower/upper contrast %s (passes up to %s)\n",
               PassText(pair.verdict.lowerPassed), F(pair.lowerRatio).c_str(),
               F(c.thresholds.lowerRatioMax).c_str());
  AppendFormat(out, "  middle test  %-6s  middle/upper contrast %s (passes from %s to %s)\n",
               PassText(pair.verdict.middlePassed), F(pair.middleRatio).c_str(),
               F(c.thresholds.middleRatioMin).c_str(), F(c.thresholds.middleRatioMax).c_str());
  if (pair.warnings.empty()) out += "  warnings     none\n";
  for (const Warning& warning : pair.warnings) {
    // Joined as strings and not formatted, so a warning of any length stays whole and a percent
    // sign in it means nothing special.
    out += "  WARNING      " + warning.text + " [" + warning.code + "]\n";
  }
  out +=
      "\nregion   blue contrast  ref blue mean  ref red mean  ref blue peak  "
      "red drop ratio  blue mean ratio\n";
  // The widths repeat those of the headings above, such as 13 for "blue contrast" and 15 for "blue
  // mean ratio"; change both together. Here blue means come before red ones, the reverse of
  // PairRecord.
  for (int k = 0; k < kRegionCount; ++k) {
    AppendFormat(out, "%-7s  %13s  %13s  %12s  %13d  %14s  %15s\n", kRegionNames[k],
                 F(c.blueContrast[k]).c_str(), F(c.refBlueMean[k]).c_str(),
                 F(c.refRedMean[k]).c_str(), c.refBluePeak[k], F(c.redDropRatio[k]).c_str(),
                 F(c.blueMeanRatio[k]).c_str());
  }
  AppendFormat(out,
               "high levels: reference middle blue %d, reference middle red %d, lower red %d\n",
               c.refBlueHighLevel, c.refRedHighLevel, c.redHighLevel);
  out += "\n";
  // The name is passed as it came, since QualityText applies ShownText itself.
  out += QualityText(probeName, pair.probeQuality);
  return out;
}

}  // namespace tarnel_app
