// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <optional>

#include "commands/command.h"
#include "common/errors.h"
#include "measure/pair_analysis.h"
#include "picture/picture_content.h"
#include "picture/render.h"
#include "report/report_fields.h"
#include "report/report_text.h"

namespace tarnel_tool {
namespace {

// Measures one reference and probe pair and reports the verdict and scores, with an annotated
// picture of the probe on request. One measurement session is set up for the centre and handed to
// AnalyzePairFiles, whose result supplies the picture, the text and the record alike, so the three
// agree. The steps are timed in turn, and the report goes out last.
struct AnalyzeOptions {
  CommonOptions common;
  PairFiles files;
  int32_t thresholdSet = 0;
  std::string picture;
  // No value means that --min-fiq was not given, which differs from a limit of 0.
  std::optional<int32_t> minFiq;
};

int RunAnalyze(const AnalyzeOptions& options) {
  // The shared options are still text at this point; parsing all of them first makes a bad value
  // fail before a session exists or a frame is read.
  const OutputFormat format = options.common.Format();
  const FrameSize rawSize = options.common.Size();
  const Point centre = options.common.Centre();
  const InputFormat inputFormat = options.common.Input();
  // Must precede the reading, because standard input can be consumed only once.
  RefuseStandardInputTwice(options.files.reference, options.files.probe);

  StepTimer timer;
  // The session takes the fixed sensor size, whereas the size the user gave describes the input
  // files and goes to AnalyzePairFiles.
  MeasurementSession session(centre, kSensorFrameSize.width, kSensorFrameSize.height);
  // Compares the requested centre with the one the session really uses, so the user learns of a
  // replacement.
  ReportCentreReplacement(centre, session.Centre());
  timer.Mark("setup");
  const PairResult result = AnalyzePairFiles(session, options.files, rawSize, options.thresholdSet,
                                             timer, WarningLimits{options.minFiq}, inputFormat);
  // The picture is saved before the report is built, so its time can appear there and a failed
  // save that throws leaves no report behind.
  if (!options.picture.empty()) {
    SavePicture(options.picture, result.probe,
                PairPicture(options.files.probe, result.measurements));
    timer.Mark("picture");
  }

  std::string text = PairText(options.files.reference, options.files.probe, result.measurements);
  Record record = AnalyzeRecord(options.files, result.measurements);
  AppendTimingIfAsked(options.common, timer, record, text);
  // Added after the timing, and only when a picture was written, so the field is absent otherwise.
  if (!options.picture.empty()) record.Add("picture", options.picture);
  // The picture's destination decides the stream of the report: with - the picture takes standard
  // output and the report must not mix with it.
  EmitRecord(format, record, text, DataStreamBeside(options.picture));
  // A rejected pair also ends in success, as the exit code tells whether the measurement worked
  // and not what the verdict was.
  return kExitSuccess;
}

}  // namespace

Command AddAnalyzeCommand(CLI::App& program) {
  // Held by the returned action as well, because parsing fills the fields after this function has
  // ended.
  auto options = std::make_shared<AnalyzeOptions>();
  CLI::App* command = program.add_subcommand(
      "analyze", "Anti-fake verdict and quality scores of a reference and probe pair");
  command->footer(
      "Run the whole anti-fake flow on a reference and a probe frame (context at the finger "
      "centre, reference pass, comparison pass, verdict) and score the probe's quality: the "
      "verdict code, both tests with the ratios they compare, the region measurements, the main "
      "FIQ with its eight line scores, the centre-line scores and the four window scores of a "
      "rectified 250x250 area centred on the finger; and the warnings (field warnings) for what "
      "makes the result doubtful: a blank or saturated frame or region, a ratio that is NaN (which "
      "its test passes) or infinite, a region or scan line outside the frame, a main FIQ below "
      "--min-fiq.  The verdict stays as the library gives it.");
  command->add_option("reference", options->files.reference, "Reference frame (first capture)")
      ->required();
  command->add_option("probe", options->files.probe, "Probe frame (later capture)")->required();
  AddThresholdSetOption(*command, options->thresholdSet, "verdict");
  AddMinFiqOption(*command, options->minFiq);
  command
      ->add_option("--picture", options->picture,
                   "Also write the annotated picture of the probe to this PNG file; - for "
                   "standard output, and the report then goes to standard error")
      ->type_name("FILE");
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunAnalyze(*options); }};
}

}  // namespace tarnel_tool
