// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <cstdio>

#include "commands/command.h"
#include "common/errors.h"
#include "common/refusals.h"
#include "io/frame_io.h"
#include "measure/measurements.h"
#include "report/report_fields.h"
#include "report/report_text.h"

namespace tarnel_tool {
namespace {

// Measures a frame or a region of it and prints the histogram, the raw-block statistics and the
// curves per row pair. AddStatsCommand fills a StatsOptions object from the command line, and
// RunStats loads the frame, checks the region and passes both to MeasureRegion. The resulting
// RegionStatistics feeds two outputs: a record with all its fields, and StatsText's layout for
// reading. It also carries the refusal flags, which shape the text and decide the exit code after
// the report has been emitted.
struct StatsOptions {
  CommonOptions common;
  std::string frame;
  std::string roi;
  int32_t peakStart = TARNEL_PEAK_START_LEVEL;
};

// Why the library refused the raw-block statistics or curves.
std::string RawBlockRefusal(const RegionStatistics& stats) {
  // The curve flag is looked at first, so when both flags are set the reason given is the one for
  // the curves.
  const std::string reason = stats.curvesRefused ? AntiCurveRefusal(stats.region)
                                                 : std::string("lies outside the frame");
  return "refused: the even region " + RegionText(stats.blockRegion) + " " + reason +
         "; none are shown";
}

// Builds the text from top to bottom: a note on rounding, the scalar fields, the histogram, any
// refusals, then the curve table.
std::string StatsText(const std::string& frameName, const RegionStatistics& stats) {
  Record scalars = StatisticsRecord(stats);
  Record shown;
  for (const auto& [name, value] : scalars.Fields()) {
    // These three fields hold whole series and are left out of the aligned list. The histogram and
    // the curves get their own layout below. The names must match those StatisticsRecord uses, or
    // a series would land among the scalars.
    if (name != "histogram" && name != "deviation_curve" && name != "blue_red_curve") {
      shown.Add(name, value);
    }
  }
  std::string text = "statistics of " + frameName + "\n";
  const Region& block = stats.blockRegion;
  if (block != stats.region) {
    text += "the histogram uses the region " + RegionText(stats.region) +
            ";\nthe raw-block statistics and curves use the even region " + RegionText(block) +
            "\n";
  }
  text += AlignedText(shown);
  text += "histogram (level:count, levels with pixels):\n";
  int onLine = 0;
  for (std::size_t level = 0; level < stats.histogram.size(); ++level) {
    if (stats.histogram[level] == 0) continue;
    text += "  " + std::to_string(level) + ":" + std::to_string(stats.histogram[level]);
    // Eight entries go on a line. With ten levels in use, the first line holds eight and the
    // second two, and the check after the loop ends that short line; with exactly eight, onLine is
    // back at 0 and no blank line follows.
    if (++onLine == 8) {
      text += "\n";
      onLine = 0;
    }
  }
  if (onLine != 0) text += "\n";
  if (stats.blockRefused) text += "raw-block statistics: " + RawBlockRefusal(stats) + "\n";
  if (stats.curvesRefused) {
    text += "raw-block curves: " + RawBlockRefusal(stats) + "\n";
    // Leaves before the table header, so refused curves don't show as an empty table.
    return text;
  }
  text += "row pair  row  deviation  blue/red\n";
  // One index serves both curves, so blueRedCurve must have at least as many entries as
  // deviationCurve.
  for (std::size_t k = 0; k < stats.deviationCurve.size(); ++k) {
    char line[128];
    // The row shown is the first of its pair, counted in frame rows: with block.y 10 and k 3 it is
    // 16. The column widths follow the header above. The FloatText temporaries live until the call
    // ends, so their c_str pointers stay valid.
    std::snprintf(line, sizeof line, "%8zu  %3d  %9s  %8s\n", k,
                  block.y + 2 * static_cast<int32_t>(k), FloatText(stats.deviationCurve[k]).c_str(),
                  FloatText(stats.blueRedCurve[k]).c_str());
    text += line;
  }
  return text;
}

int RunStats(const StatsOptions& options) {
  const OutputFormat format = options.common.Format();
  const FrameSize rawSize = options.common.Size();
  StepTimer timer;
  const LoadedFrame loaded = LoadFrame(options.frame, rawSize, options.common.Input());
  timer.Mark("load");
  const Frame& frame = loaded.frame;
  const Region region = options.roi.empty() ? WholeFrame(frame.width, frame.height)
                                            : ParseRegion("--roi", options.roi);
  const std::string refusal =
      RegionRefusal(region, {frame.width, frame.height}, RegionTest::asPassed);
  if (!refusal.empty()) throw UsageError(Refusal("--roi '" + RegionText(region) + "'", refusal));
  // Must follow the refusal check above, which ends the command for a region the frame can't
  // supply.
  const RegionStatistics stats = MeasureRegion(frame, region, options.peakStart);
  timer.Mark("statistics");

  Record record;
  record.Add("frame", options.frame);
  record.AddInt("frame_width", frame.width).AddInt("frame_height", frame.height);
  record.Append(StatisticsRecord(stats));
  std::string text = StatsText(options.frame, stats);
  AppendTimingIfAsked(options.common, timer, record, text);
  EmitRecord(format, record, text);
  // A measurement asked for and refused is a failure, whatever else was shown.
  if (stats.blockRefused || stats.curvesRefused) {
    // Goes out after the report, so the user still gets the values that could be measured. If both
    // flags are set, the message speaks of the statistics.
    WriteMessage(FileMessage(options.frame, std::string("the raw-block ") +
                                                (stats.blockRefused ? "statistics" : "curves") +
                                                " of --roi " + RegionText(region) + ": " +
                                                RawBlockRefusal(stats)));
    return kExitInputFailed;
  }
  return kExitSuccess;
}

}  // namespace

Command AddStatsCommand(CLI::App& program) {
  auto options = std::make_shared<StatsOptions>();
  CLI::App* command = program.add_subcommand(
      "stats", "Histogram, mean level and raw-block statistics of a frame or region");
  command->footer(
      "Histogram statistics (significant range, peak, mean, deviation, peak at or above a start "
      "level), mean level and raw-block statistics (mean, deviation, red and blue means, "
      "green/red and blue/red ratios) of a frame or a region, with the per-row-pair deviation "
      "and blue/red curves.");
  command->add_option("frame", options->frame, "Frame file")->required();
  command
      ->add_option("--roi", options->roi,
                   "Region to measure (default: the whole frame); the raw-block statistics and "
                   "curves take it rounded down to even values")
      ->type_name("X,Y,W,H");
  // The range is checked while parsing, so RunStats needs no test of its own. The help text takes
  // its numbers from the same constants as the check and the default.
  command
      ->add_option("--peak-start", options->peakStart,
                   "Start level of the peak search, 0..." + std::to_string(TARNEL_PEAK_START_MAX) +
                       " (default " + std::to_string(TARNEL_PEAK_START_LEVEL) + ")")
      ->check(WholeNumberIn(0, TARNEL_PEAK_START_MAX))
      ->type_name("N");
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunStats(*options); }};
}

}  // namespace tarnel_tool
