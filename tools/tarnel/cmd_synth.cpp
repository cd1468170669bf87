// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>

#include "command.h"
#include "frame_io.h"
#include "record.h"
#include "synth.h"

namespace tarnel_tool {
namespace {

// Generates a synthetic reference and probe pair from a seed, saves both frames under a common
// path prefix, and reports their paths. The frame size, centre, kind and seed go into
// SynthesizePair, and the chosen file format decides both the encoding and the extension. A step
// timer runs alongside, and its times join the report when timing is asked for.
struct SynthOptions {
  CommonOptions common;
  std::string kind = "live";
  uint64_t seed = 1;
  std::string prefix;
  std::string to = "raw";
};

int RunSynth(const SynthOptions& options) {
  // The output and file formats are parsed before any work, so a value that does not parse ends
  // the command before a file is written.
  const OutputFormat format = options.common.Format();
  // Everything except live counts as fake here; the check on --kind is what keeps other words from
  // getting this far.
  const SynthKind kind = options.kind == "live" ? SynthKind::live : SynthKind::fake;
  const FileFormat fileFormat = ParseFileFormat("--to", options.to);
  StepTimer timer;
  const SynthPair pair =
      SynthesizePair(kind, options.seed, options.common.Centre(), options.common.Size());
  // Marks the end of a step, so it has to follow the work directly; the parsing of the centre and
  // size falls within this step too.
  timer.Mark("synthesize");
  const std::string extension = FileFormatExtension(fileFormat);
  // The prefix is used as plain text and may include folders: out/a gives out/a-reference and
  // out/a-probe, each with the extension.
  const std::string referencePath = options.prefix + "-reference" + extension;
  const std::string probePath = options.prefix + "-probe" + extension;
  SaveFrame(referencePath, pair.reference, fileFormat);
  SaveFrame(probePath, pair.probe, fileFormat);
  timer.Mark("write");
  Record record;
  // The option check caps the seed at kMaxSeed, 4294967295 by the help text, so the cast to a
  // signed 64-bit integer keeps its value.
  record.Add("kind", std::string(SynthKindName(kind)))
      .AddInt("seed", static_cast<int64_t>(options.seed));
  record.Add("reference", referencePath).Add("probe", probePath);
  std::string text = referencePath + "\n" + probePath + "\n";
  // Comes after the last mark, so both steps are included, and before the output, since it adds to
  // the record and the text.
  AppendTiming(options.common, timer, record, text);
  EmitRecords(format, {record}, text);
  return 0;
}

}  // namespace

CommandAction AddSynthCommand(CLI::App& program) {
  // The option bindings refer to these fields until parsing is over, so they live in a shared
  // object that the returned action keeps alive.
  auto options = std::make_shared<SynthOptions>();
  CLI::App* command =
      program.add_subcommand("synth", "Write a SYNTHETIC reference and probe pair (live or fake)");
  command->footer(
      "Write a SYNTHETIC reference and probe pair (not sensor captures): a finger-shaped ridge "
      "pattern in skin colour on a dark background, in the sensor mosaic.  In a live pair the "
      "lower part of the finger fills with blood between the frames (its blue falls, its red "
      "rises), which the verdict accepts; a fake pair keeps its colours, which the verdict "
      "rejects.  The same seed gives the same bytes.  Writes PREFIX-reference and PREFIX-probe "
      "with the extension of the file format, and prints their paths.");
  command->add_option("-o,--output-prefix", options->prefix, "Path prefix of the two files")
      ->required()
      ->type_name("PREFIX");
  command->add_option("--kind", options->kind, "Kind of pair: live (the default) or fake")
      ->check(OneOf({"live", "fake"}))
      ->type_name("KIND");
  command
      ->add_option("--seed", options->seed,
                   "Seed of the pattern and the noise, 0 to 4294967295 (default 1)")
      ->check(WholeNumberIn(0, kMaxSeed))
      ->type_name("N");
  command->add_option("--to", options->to, "File format: raw (the default), pgm or png")
      ->check(OneOf({"raw", "pgm", "png"}))
      ->type_name("FORMAT");
  AddCentreOption(*command, options->common, "Centre of the synthetic finger (default 674,468)");
  AddSizeOption(*command, options->common, "Size of the frames to write (default 1600x1200)");
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return [options] { return RunSynth(*options); };
}

}  // namespace tarnel_tool
