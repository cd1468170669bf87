// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <optional>

#include "commands/command.h"
#include "common/errors.h"
#include "common/refusals.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "report/record.h"
#include "tarnel.h"

namespace tarnel_tool {
namespace {

// Cuts a mosaic frame, or a region of it, into four planes of half the width and height and writes
// each plane to its own file. AddSplitCommand binds the command line to one SplitOptions object,
// and the action it returns hands that object to RunSplit. RunSplit loads the frame, checks the
// region, sizes the planes, lets SplitBayerData fill them, and then encodes and writes them
// together. SplitRecord and SplitText describe the same result as fields and as prose, and
// EmitRecord receives both.
struct SplitOptions {
  CommonOptions common;
  std::string frame;
  std::string prefix;
  std::string roi;
  std::string to;
};

// Index k is the plane number, in the order RunSplit hands the buffers to SplitBayerData. Both
// tables must keep that order, or a plane would be saved or reported under another plane's name.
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
  // The note appears when rounding changed the region. With --roi 3,5,101,51 the even form is
  // 2,4,100,50 and the planes are 50x25.
  if (asked != planeRegion) text += " (the even form of " + RegionText(asked) + ")";
  return text + "\n";
}

int RunSplit(const SplitOptions& options) {
  const OutputFormat format = options.common.Format();
  // Stays empty when neither the prefix's extension nor --to settles a format; the loaded frame's
  // own format then fills in below.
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
  // Tested before the halving below, since a width or height of 1 would give a plane of size 0. A
  // whole frame that is too small ends here too, which is why the message names the frame file and
  // not --roi.
  if (region.width < 2 || region.height < 2) {
    throw InputError(FileMessage(options.frame, "region " + RegionText(region) +
                                                    " holds no whole 2x2 mosaic cell to split"));
  }
  // An empty string means the region is accepted. The test gets the region as asked, before any
  // rounding.
  const std::string refusal =
      RegionRefusal(region, {frame.width, frame.height}, RegionTest::asPassed);
  if (!refusal.empty()) throw UsageError(Refusal("--roi '" + RegionText(region) + "'", refusal));
  // Integer division drops an odd last column or row: a width of 101 gives 50, the same as its
  // even form 100.
  const int32_t planeWidth = region.width / 2;
  const int32_t planeHeight = region.height / 2;
  // SplitBayerData gets bare pointers without plane sizes, so all four buffers must have their
  // full size before the call.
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
    // Encoding happens here in memory, after the "split" mark, so its time falls before the
    // "write" mark.
    files.push_back({path, EncodeFrame(planes[k], outputFormat)});
    record.Add(kPlaneFields[k], path);
    text += std::string(kPlaneNames[k]) + " plane: " + ShownText(path) + "\n";
  }
  WriteFilesAllOrNone(files);
  timer.Mark("write");
  // Comes after the last mark and before EmitRecord, so that the timing covers every step and
  // still reaches the output.
  AppendTimingIfAsked(options.common, timer, record, text);
  EmitRecord(format, record, text);
  return kExitSuccess;
}

}  // namespace

Command AddSplitCommand(CLI::App& program) {
  // CLI11 fills these fields during parsing, after this function has returned. The captured shared
  // pointer keeps the bound object alive until the action runs.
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
  return {command, [options] { return RunSplit(*options); }};
}

}  // namespace tarnel_tool
