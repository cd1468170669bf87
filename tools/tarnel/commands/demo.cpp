// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "common/errors.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "measure/pair_analysis.h"
#include "picture/picture_content.h"
#include "picture/render.h"
#include "report/report_fields.h"
#include "report/report_text.h"
#include "synth/synth.h"

namespace tarnel_tool {
namespace {

// Synthesises one live and one fake fingerprint pair, analyses both and reports whether the
// verdicts came out as expected. The frames are written to the folder first, because the analysis
// reads them back from their paths through one shared session. Reports and pictures are collected
// in memory; the pictures are written before anything is printed, so a printed report does not
// name a picture that failed to be written. The options object is filled by the parser and read
// later by the stored action, which shares its ownership.
struct DemoOptions {
  CommonOptions common;
  std::string outputDir;
  uint64_t seed = 1;
};

// Returns a folder that exists. A requested one may exist already, and missing parents are
// created; otherwise mkdtemp makes a new one with a unique name.
std::string MakeDemoFolder(const std::string& requested) {
  if (!requested.empty()) {
    std::error_code error;
    // The overload with an error code does not throw filesystem_error, so a failure can be
    // reported as an OutputError that names the folder.
    std::filesystem::create_directories(requested, error);
    if (error)
      throw OutputError(FileMessage(requested, "cannot create the folder: " + error.message()));
    return requested;
  }
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; otherwise the folder would be made in the root
  // directory.
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnel-demo-XXXXXX";
  // mkdtemp replaces the X characters in place and needs a writable buffer ending in a zero byte.
  // The copy also leaves pattern intact for the error message.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw OutputError(FileMessage(pattern, "cannot create a folder: " + SystemErrorText(errno)));
  }
  return name.data();
}

int RunDemo(const DemoOptions& options) {
  const OutputFormat format = options.common.Format();
  const std::filesystem::path folder = MakeDemoFolder(options.outputDir);
  MeasurementSession session(kDefaultCentre, kSensorFrameSize.width, kSensorFrameSize.height);

  // The typical pairs: a drawn one may fall on the wrong side of the limits.
  struct DemoPair {
    std::string name;
    SynthKind kind;
    PairFiles files;
  };
  std::vector<DemoPair> demoPairs;
  std::vector<PendingFile> frames;
  // Live comes first, and the comma in the summary below relies on that order.
  for (const SynthKind kind : {SynthKind::live, SynthKind::fake}) {
    const std::string name = SynthKindName(kind);
    SynthRequest request;
    request.kind = kind;
    request.seed = options.seed;
    request.variation = SynthVariation::typical;
    const SynthPair pair = SynthesizePair(request);
    const PairFiles files{(folder / (name + "-reference.raw")).string(),
                          (folder / (name + "-probe.raw")).string()};
    frames.push_back({files.reference, EncodeFrame(pair.reference, FileFormat::raw)});
    frames.push_back({files.probe, EncodeFrame(pair.probe, FileFormat::raw)});
    demoPairs.push_back({name, kind, files});
  }
  // All four frames or none, and then both pictures or none.
  WriteFilesAllOrNone(frames);

  // Each pair's record and readable report, written once both pictures are.
  std::vector<std::pair<Record, std::string>> reports;
  std::vector<PendingFile> pictures;
  bool asExpected = true;
  std::string summary;
  for (const DemoPair& demo : demoPairs) {
    const std::string& name = demo.name;
    const PairFiles& files = demo.files;
    // A new timer for each pair keeps the first pair's steps out of the second one's times.
    StepTimer timer;
    const PairResult result = AnalyzePairFiles(session, files, kSensorFrameSize, 0, timer);
    const std::string picture = (folder / (name + "-probe.png")).string();
    pictures.push_back(
        {picture, EncodePicture(result.probe, PairPicture(files.probe, result.measurements))});
    // Marked once the picture is encoded. The files are written after the loop, so no step time
    // includes that.
    timer.Mark("picture");

    const Verdict& verdict = result.measurements.verdict;
    // True for an accepted live pair and for a rejected fake one (false == false); an accepted
    // fake or a rejected live pair gives false.
    const bool expected = verdict.accepted == (demo.kind == SynthKind::live);
    summary += " " + name + " pair " + (verdict.accepted ? "ACCEPTED" : "REJECTED") + " (" +
               VerdictHex(verdict.code) + ")" + (demo.kind == SynthKind::live ? "," : "");
    // A wrong verdict does not end the loop, so both pairs are still reported and their pictures
    // written.
    asExpected = asExpected && expected;
    Record record;
    record.Add("pair", name);
    record.Append(AnalyzeRecord(files, result.measurements));
    std::string text = "== synthetic " + name + " pair ==\n";
    text += PairText(files.reference, files.probe, result.measurements);
    // The order of the additions is the order of the fields: step times come after the
    // measurements and before picture and verdict_as_expected.
    AppendTimingIfAsked(options.common, timer, record, text);
    record.Add("picture", picture);
    record.Add("verdict_as_expected", expected);
    text += "picture   " + picture + "\n\n";
    reports.emplace_back(std::move(record), std::move(text));
  }
  WriteFilesAllOrNone(pictures);
  // The loop has run twice, so back() exists. The summary goes into the readable text alone; the
  // records carry verdict_as_expected instead.
  reports.back().second += "summary:" + summary + "\n";
  const std::unique_ptr<RecordSink> sink = MakeRecordSink(format, StandardTargets());
  for (const auto& [record, text] : reports) sink->Add(record, text);
  sink->Finish();
  // Unexpected verdicts make the run fail even though its files and reports are complete, so a
  // script can tell from the exit status.
  if (!asExpected) {
    WriteMessage(
        "the verdicts of the synthetic pairs are not the expected ones (live accepted, "
        "fake rejected)");
    return kExitInputFailed;
  }
  WriteMessage("frames and pictures are in " + folder.string());
  return kExitSuccess;
}

}  // namespace

Command AddDemoCommand(CLI::App& program) {
  // Shared ownership keeps the options alive after this function returns: CLI11 writes into them
  // during parsing and the action reads them after that.
  auto options = std::make_shared<DemoOptions>();
  CLI::App* command =
      program.add_subcommand("demo", "Analyse a synthetic live and fake pair, with pictures");
  command->footer(
      "Synthesise a live and a fake (silicone) pair, the typical ones (SYNTHETIC frames, as synth "
      "--typical writes them), analyse both, "
      "print the two reports and write the pictures of their probes.  Needs nothing prepared; "
      "the files go to a new folder under $TMPDIR (or /tmp) unless --output-dir is given.");
  command
      ->add_option("--output-dir", options->outputDir,
                   "Folder for the frames and pictures (default: a new folder under $TMPDIR or "
                   "/tmp)")
      ->type_name("DIR");
  command
      ->add_option("--seed", options->seed,
                   "Seed of the typical pairs' ridge pattern and noise, 0 to 4294967295 "
                   "(default 1)")
      ->check(WholeNumberIn(0, kMaxSeed))
      ->type_name("N");
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunDemo(*options); }};
}

}  // namespace tarnel_tool
