// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <optional>
#include <utility>

#include "commands/command.h"
#include "common/errors.h"
#include "io/frame_io.h"
#include "report/record.h"
#include "tarnel.h"

namespace tarnel_tool {
namespace {

// The colour starts as green, so leaving out --colour takes the same branch as asking for green.
// An empty value of to means that no format was named.
struct SmoothOptions {
  CommonOptions common;
  std::string frame;
  std::string output;
  std::string colour = "green";
  std::string to;
};

int RunSmooth(const SmoothOptions& options) {
  // The wanted format is worked out before the frame is loaded, so a refusal here costs no
  // reading. An empty result is settled after the load, when the input's own format is known.
  const std::optional<FileFormat> requested =
      RequestedOutputFormat(options.output, "-o", options.to);
  StepTimer timer;
  // Not const, unlike in the commands that only measure, because the smoothing overwrites the
  // loaded pixels in place.
  LoadedFrame loaded = LoadFrame(options.frame, options.common.Size(), options.common.Input());
  timer.Mark("load");
  // This has to be a reference: the smoothing changes this buffer and SaveFrame writes it, with no
  // second frame in between.
  Frame& frame = loaded.frame;
  // Without a requested format the output keeps that of the input, so a PGM frame is written as
  // PGM again.
  const FileFormat outputFormat = requested.value_or(loaded.format);
  // The check on --colour lets through only green and blue, so the else branch stands for blue. A
  // third colour added to that check would need a branch of its own here, or it would be smoothed
  // as blue.
  if (options.colour == "green") {
    BayerSmoothWithGreenOnly(frame.pixels.data(), frame.width, frame.height);
  } else {
    BayerSmoothWithBlueOnly(frame.pixels.data(), frame.width, frame.height);
  }
  timer.Mark("smooth");
  SaveFrame(options.output, frame, outputFormat);
  timer.Mark("write");
  Record names;
  names.Add("frame", options.frame).Add("output", options.output);
  // The output name is passed along because the picture data may itself go to standard output, and
  // the times must then be printed on standard error.
  EmitTimingIfAsked(options.common, timer, std::move(names), options.output);
  return kExitSuccess;
}

}  // namespace

Command AddSmoothCommand(CLI::App& program) {
  auto options = std::make_shared<SmoothOptions>();
  CLI::App* command =
      program.add_subcommand("smooth", "Smooth a frame's mosaic to green only or blue only");
  command->footer(
      "Smooth a frame (raw, PGM or PNG) in its mosaic: --colour green replaces each red and blue "
      "pixel by the mean of its "
      "four green neighbours; --colour blue fills each 2x2 cell with its blue pixel.");
  command->add_option("frame", options->frame, "Frame file")->required();
  command
      ->add_option("-o,--output", options->output,
                   "File to write, - for standard output (--timing then prints on standard "
                   "error); an extension .raw, .pgm or .png sets its format")
      ->required()
      ->type_name("FILE");
  // Both spellings fill the same field, and other values are refused during parsing, before
  // RunSmooth is called.
  command
      ->add_option("--colour,--color", options->colour, "Colour kept: green (the default) or blue")
      ->check(OneOf({"green", "blue"}))
      ->type_name("COLOUR");
  AddOutputFormatOption(*command, options->to);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common, kTimingFormatHelp);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunSmooth(*options); }};
}

}  // namespace tarnel_tool
