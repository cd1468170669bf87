// SPDX-License-Identifier: MIT
#include "picture/render.h"

#include <CLI/CLI.hpp>
#include <utility>

#include "commands/command.h"
#include "common/errors.h"
#include "io/frame_io.h"
#include "io/input_file.h"
#include "measure/pair_analysis.h"
#include "picture/picture_content.h"

namespace tarnel_tool {
namespace {

// An empty reference means a single frame is drawn, and any other value makes the frame the probe
// of a pair. The threshold set is read only in the pair case.
struct RenderOptions {
  CommonOptions common;
  std::string frame;
  std::string reference;
  std::string output;
  int32_t thresholdSet = 0;
};

// The picture is the output; the steps' times are printed only when asked for.
void EmitRenderTiming(const RenderOptions& options, const StepTimer& timer) {
  // The record starts with the names of the frame and the picture and is then moved into the call,
  // so it must not be used afterwards.
  Record names;
  names.Add("frame", options.frame).Add("picture", options.output);
  EmitTimingIfAsked(options.common, timer, std::move(names), options.output);
}

// Two separate paths lead to a picture. With a reference, the pair is analysed and its probe
// drawn; without one, the frame is loaded, measured and drawn here. Each path has its own session
// and timer, and both end by saving the picture before the times are reported.
int RunRender(const RenderOptions& options) {
  const FrameSize rawSize = options.common.Size();
  const Point centre = options.common.Centre();
  const InputFormat inputFormat = options.common.Input();
  // This comes before either path loads a file, since standard input can be read only once and
  // could not supply both frames.
  RefuseStandardInputTwice(options.reference, options.frame);
  if (!options.reference.empty()) {
    // No frame has been loaded yet, so the session is set up for the sensor's frame size, while
    // the single-frame path below uses the size of the loaded frame.
    MeasurementSession session(centre, kSensorFrameSize.width, kSensorFrameSize.height);
    ReportCentreReplacement(centre, session.Centre());
    StepTimer timer;
    // The order of the two names matters: the reference comes first and the frame second, and it
    // is the second that is drawn as the probe. AnalyzePairFiles gets the timer as well, so that
    // its own steps can be marked before the picture step.
    const PairResult result =
        AnalyzePairFiles(session, {options.reference, options.frame}, rawSize, options.thresholdSet,
                         timer, WarningLimits{}, inputFormat);
    SavePicture(options.output, result.probe, PairPicture(options.frame, result.measurements));
    timer.Mark("picture");
    EmitRenderTiming(options, timer);
    return 0;
  }
  StepTimer timer;
  const LoadedFrame loaded = LoadFrame(options.frame, rawSize, inputFormat);
  timer.Mark("load");
  // Refused before the measuring, which a picture too large would waste.
  const std::string sizeProblem = PictureSizeProblem(loaded.frame.width, loaded.frame.height);
  // An empty text means that the size is acceptable; any other text is the reason, which goes into
  // the error together with the frame's display name.
  if (!sizeProblem.empty()) {
    throw PictureError(FileMessage(InputDisplayName(options.frame), sizeProblem));
  }
  MeasurementSession session(centre, loaded.frame.width, loaded.frame.height);
  ReportCentreReplacement(centre, session.Centre());
  // This is the command's own context, begun from the session's geometry. MeasureReference works
  // on it and FramePicture then draws from it, so the three steps must keep this order.
  AntiFakeContext measured = session.Geometry();
  // A false result does not end the command. It is handed to FramePicture, and the quality scores
  // are still measured and drawn.
  const bool haveMeans = session.MeasureReference(loaded.frame, measured);
  const QualityScores quality = session.MeasureQuality(loaded.frame);
  timer.Mark("measure");
  SavePicture(options.output, loaded.frame,
              FramePicture(options.frame, measured, haveMeans, quality));
  // The mark follows SavePicture, so the picture step covers both composing the picture and
  // writing it.
  timer.Mark("picture");
  EmitRenderTiming(options, timer);
  return 0;
}

}  // namespace

Command AddRenderCommand(CLI::App& program) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = program.add_subcommand("render", "Annotated colour picture of a frame (PNG)");
  command->footer(
      "Write a PNG picture of a frame, demosaiced to colour, with the three measurement regions, "
      "the ten scan lines and the four quality windows drawn on it and labelled with their "
      "values.  With --reference the frame is taken as the probe of a pair and the regions show "
      "their blue contrasts and the title the verdict; otherwise they show the frame's blue and "
      "red means.");
  command->add_option("frame", options->frame, "Frame file")->required();
  command
      ->add_option("-o,--output", options->output,
                   "PNG file to write, - for standard output (--timing then prints on "
                   "standard error)")
      ->required()
      ->type_name("FILE");
  command
      ->add_option("--reference", options->reference,
                   "Reference frame of the pair (default: none; the regions then show the "
                   "frame's blue and red means)")
      ->type_name("FILE");
  // The threshold set is bound directly to the options rather than to the common ones, and it
  // changes nothing unless --reference is given.
  AddThresholdSetOption(*command, options->thresholdSet, "verdict in the title (with --reference)");
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common, kTimingFormatHelp);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunRender(*options); }};
}

}  // namespace tarnel_tool
