// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>

#include "commands/command.h"
#include "io/frame_io.h"
#include "measure/measurements.h"
#include "report/report_fields.h"
#include "report/report_text.h"

namespace tarnel_tool {
namespace {

// CLI11 writes the arguments into these fields while it parses, which is after AddQualityCommand
// has returned, so the struct lives on the heap and is kept by the command's callback.
struct QualityOptions {
  CommonOptions common;
  std::string frame;
};

int RunQuality(const QualityOptions& options) {
  const OutputFormat format = options.common.Format();
  const FrameSize rawSize = options.common.Size();
  const Point centre = options.common.Centre();
  StepTimer timer;
  const LoadedFrame loaded = LoadFrame(options.frame, rawSize, options.common.Input());
  timer.Mark("load");
  // The session takes the width and height the loaded frame really has, not rawSize, so it can
  // only be made after the load.
  MeasurementSession session(centre, loaded.frame.width, loaded.frame.height);
  // Both centres are passed because the session may hold another centre than the one asked for,
  // and the scores belong to the session's.
  ReportCentreReplacement(centre, session.Centre());
  timer.Mark("setup");
  const QualityScores quality = session.MeasureQuality(loaded.frame);
  timer.Mark("quality");

  // The record and the text carry the same result in two forms. The times go into both before
  // EmitRecord, which is given the format that picks the output.
  Record record;
  record.Add("frame", options.frame);
  record.AddInt("frame_width", loaded.frame.width).AddInt("frame_height", loaded.frame.height);
  record.Append(QualityRecord(quality));
  std::string text = QualityText(options.frame, quality);
  AppendTimingIfAsked(options.common, timer, record, text);
  EmitRecord(format, record, text);
  return 0;
}

}  // namespace

Command AddQualityCommand(CLI::App& program) {
  // The callback below copies this pointer, so the options stay alive until the command runs; a
  // local struct would leave the parser writing to dead memory.
  auto options = std::make_shared<QualityOptions>();
  CLI::App* command = program.add_subcommand("quality", "Quality scores of one frame");
  command->footer(
      "Score the quality of one frame: the main FIQ with its eight scan-line scores, the two "
      "centre-line scores and the four window scores of a rectified 250x250 area centred on the "
      "finger.");
  command->add_option("frame", options->frame, "Frame file")->required();
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunQuality(*options); }};
}

}  // namespace tarnel_tool
