// SPDX-License-Identifier: MIT
// split and smooth: the raw Bayer utilities on a frame.
#include <CLI/CLI.hpp>
#include <optional>

#include "cli/command.h"
#include "common/errors.h"
#include "files/atomic_file.h"
#include "files/frame_io.h"
#include "report/record.h"
#include "tarnel.h"

namespace tarnel_tool {
namespace {

struct SplitOptions {
  CommonOptions common;
  std::string frame;
  std::string prefix;
  std::string roi;
  std::string to;
};

constexpr const char* kPlaneNames[4] = {"red", "green-red-row", "green-blue-row", "blue"};
constexpr const char* kPlaneFields[4] = {"red_plane", "green_red_row_plane", "green_blue_row_plane",
                                         "blue_plane"};

// The split's report: the region the planes came from (the even form of the
// region asked for, as SplitBayerData reads it) and the planes' size.
Record SplitRecord(const std::string& frameName, const Region& planeRegion, int32_t planeWidth,
                   int32_t planeHeight) {
  Record record;
  record.Add("frame", frameName);
  record.AddInt("roi_x", planeRegion.x).AddInt("roi_y", planeRegion.y);
  record.AddInt("roi_width", planeRegion.width).AddInt("roi_height", planeRegion.height);
  record.AddInt("plane_width", planeWidth).AddInt("plane_height", planeHeight);
  return record;
}

std::string SplitText(const Region& asked, const Region& planeRegion, int32_t planeWidth,
                      int32_t planeHeight) {
  std::string text = "planes of " + std::to_string(planeWidth) + "x" + std::to_string(planeHeight) +
                     " pixels from the region " + RegionText(planeRegion);
  if (asked != planeRegion) text += " (the even form of " + RegionText(asked) + ")";
  return text + "\n";
}

int RunSplit(const SplitOptions& options) {
  const OutputFormat format = options.common.Format();
  const std::optional<FileFormat> requested =
      RequestedOutputFormat(options.prefix, "-o", options.to);
  StepTimer timer;
  const LoadedFrame loaded =
      LoadFrame(options.frame, options.common.Size(), options.common.Input());
  timer.Mark("load");
  const Frame& frame = loaded.frame;
  const FileFormat outputFormat = requested.value_or(loaded.format);
  const PrefixedNames names = PrefixedNamesOf(options.prefix, outputFormat);
  const Region region = options.roi.empty() ? WholeFrame(frame.width, frame.height)
                                            : ParseRegion("--roi", options.roi);
  if (region.width < 2 || region.height < 2) {
    throw InputError(FileMessage(options.frame, "region " + RegionText(region) +
                                                    " holds no whole 2x2 mosaic cell to split"));
  }
  if (!RegionInsideFrame(region, frame.width, frame.height)) {
    throw UsageError("--roi " + RegionText(region) + " does not fit the " +
                     std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                     " frame of " + options.frame);
  }
  const int32_t planeWidth = region.width / 2;
  const int32_t planeHeight = region.height / 2;
  Frame planes[4] = {MakeFrame(planeWidth, planeHeight), MakeFrame(planeWidth, planeHeight),
                     MakeFrame(planeWidth, planeHeight), MakeFrame(planeWidth, planeHeight)};
  SplitBayerData(frame.pixels.data(), frame.width, frame.height, region.x, region.y, region.width,
                 region.height, planes[0].pixels.data(), planes[1].pixels.data(),
                 planes[2].pixels.data(), planes[3].pixels.data());
  timer.Mark("split");

  // All four files are complete before any of them replaces its target.
  std::vector<PendingFile> files;
  Record record = SplitRecord(options.frame, EvenRegion(region), planeWidth, planeHeight);
  std::string text = SplitText(region, EvenRegion(region), planeWidth, planeHeight);
  for (int k = 0; k < 4; ++k) {
    const std::string path = names.Name(kPlaneNames[k]);
    files.push_back({path, EncodeFrame(planes[k], outputFormat)});
    record.Add(kPlaneFields[k], path);
    text += std::string(kPlaneNames[k]) + " plane: " + path + "\n";
  }
  WriteFilesAllOrNone(files);
  timer.Mark("write");
  AppendTiming(options.common, timer, record, text);
  EmitRecords(format, {record}, text);
  return kExitSuccess;
}

struct SmoothOptions {
  CommonOptions common;
  std::string frame;
  std::string output;
  std::string colour = "green";
  std::string to;
};

int RunSmooth(const SmoothOptions& options) {
  const std::optional<FileFormat> requested =
      RequestedOutputFormat(options.output, "-o", options.to);
  StepTimer timer;
  LoadedFrame loaded = LoadFrame(options.frame, options.common.Size(), options.common.Input());
  timer.Mark("load");
  Frame& frame = loaded.frame;
  const FileFormat outputFormat = requested.value_or(loaded.format);
  if (options.colour == "green") {
    BayerSmoothWithGreenOnly(frame.pixels.data(), frame.width, frame.height);
  } else {
    BayerSmoothWithBlueOnly(frame.pixels.data(), frame.width, frame.height);
  }
  timer.Mark("smooth");
  SaveFrame(options.output, frame, outputFormat);
  timer.Mark("write");
  // Nothing is printed unless the steps' times are asked for (on standard
  // error when the frame goes to standard output).
  if (options.common.timing) {
    Record record;
    record.Add("frame", options.frame).Add("output", options.output);
    std::string text;
    AppendTiming(options.common, timer, record, text);
    EmitRecords(options.common.Format(), {record}, text, DataStreamBeside(options.output));
  }
  return kExitSuccess;
}

void AddOutputFormatOption(CLI::App& command, std::string& to) {
  command
      .add_option("--to", to,
                  "File format to write: raw, pgm or png (default: the output's extension, else "
                  "the input's)")
      ->check(OneOf({"raw", "pgm", "png"}))
      ->type_name("FORMAT");
}

}  // namespace

CommandAction AddSplitCommand(CLI::App& program) {
  auto options = std::make_shared<SplitOptions>();
  CLI::App* command = program.add_subcommand("split", "Split a frame into its four mosaic planes");
  command->footer(
      "Split a frame (or a region of it) into its four mosaic planes of half width and height: "
      "PREFIX-red, PREFIX-green-red-row, PREFIX-green-blue-row and PREFIX-blue, with the "
      "extension of the output format; -o h.png writes h-red.png and so on, in PNG.");
  command->add_option("frame", options->frame, "Frame file")->required();
  command
      ->add_option("-o,--output-prefix", options->prefix,
                   "Path prefix of the four plane files; an extension .raw, .pgm or .png ends "
                   "the prefix and sets their format")
      ->required()
      ->type_name("PREFIX");
  command
      ->add_option("--roi", options->roi,
                   "Region to split (default: the whole frame), rounded down to even values as "
                   "the planes are taken")
      ->type_name("X,Y,W,H");
  AddOutputFormatOption(*command, options->to);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return [options] { return RunSplit(*options); };
}

CommandAction AddSmoothCommand(CLI::App& program) {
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
  command
      ->add_option("--colour,--color", options->colour, "Colour kept: green (the default) or blue")
      ->check(OneOf({"green", "blue"}))
      ->type_name("COLOUR");
  AddOutputFormatOption(*command, options->to);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common, kTimingFormatHelp);
  AddTimingOption(*command, options->common);
  return [options] { return RunSmooth(*options); };
}

}  // namespace tarnel_tool
