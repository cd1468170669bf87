// SPDX-License-Identifier: MIT
#include "synth/synth.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "commands/command.h"
#include "common/errors.h"
#include "common/refusals.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "report/record.h"
#include "synth/synth_dataset.h"

namespace tarnel_tool {
namespace {

// Writes synthetic frame pairs, either one reference and probe pair or a whole labelled set in a
// folder. AddSynthCommand binds one SynthOptions object for both modes, and its action first runs
// CheckOptionCombination and then picks RunSynth or RunSynthDataset by whether --dataset was
// given. Both runners turn the options into a request, share ParseSpecies and CheckedCentre for
// validation, and end with a record and a text for EmitRecord. The runners rely on the combination
// check having passed, since they don't repeat its tests.
struct SynthOptions {
  CommonOptions common;
  std::string kind = "live";
  // Empty when --species is absent. One pair then keeps the default species of SynthRequest, while
  // a set passes the empty list on to PlanDataset.
  std::vector<std::string> species;
  uint64_t seed = 1;
  bool typical = false;
  std::string prefix;
  std::string to;  // "" : the extension of -o, else raw
  std::string dataset;
  // Zero lies outside the accepted range, so --dataset without --pairs is refused instead of
  // planning an empty set.
  int32_t pairs = 0;
  double liveFraction = 0.5;
  // Zero stands for "not given"; CheckOptionCombination refuses a zero typed by the user.
  unsigned jobs = 0;
};

// The help text of --pairs spells this limit out as a literal, so the two have to change together.
constexpr int32_t kMostPairs = 100000;

// The finger is drawn around the centre, so it must lie in the frame.
Point CheckedCentre(const CommonOptions& common, FrameSize size) {
  const Point centre = common.Centre();
  const std::string refusal = SynthCentreRefusal(centre, size);
  // Quotes the centre as typed, not as parsed, so that the user recognises the argument.
  if (!refusal.empty()) throw UsageError(Refusal("--centre '" + common.centre + "'", refusal));
  return centre;
}

// Keeps the order and any repeats of the names given, and stops at the first unknown one. An empty
// list gives an empty result, which the callers treat as "no species asked for".
std::vector<SynthSpecies> ParseSpecies(const std::vector<std::string>& names) {
  std::vector<SynthSpecies> species;
  for (const std::string& name : names) {
    const std::optional<SynthSpecies> found = FindSynthSpecies(name);
    if (!found) {
      throw UsageError(Refusal("--species '" + name + "'", SynthSpeciesRefusal()));
    }
    species.push_back(*found);
  }
  return species;
}

SynthRequest PairRequest(const SynthOptions& options) {
  SynthRequest request;
  // Anything but "live" would count as fake here; the OneOf check on --kind is what limits the
  // input to the two words.
  request.kind = options.kind == "live" ? SynthKind::live : SynthKind::fake;
  const std::vector<SynthSpecies> species = ParseSpecies(options.species);
  // Tested before the number of species, so two species with a live pair bring up this message and
  // not the next one.
  if (!species.empty() && request.kind == SynthKind::live) {
    throw UsageError("--species names the material of a fake: give it with --kind fake");
  }
  if (species.size() > 1) throw UsageError("--species: one species for one pair");
  // Left alone when no species was named, so that the request's own default stands.
  if (!species.empty()) request.species = species[0];
  request.seed = options.seed;
  request.size = options.common.Size();
  // Needs request.size to be set first, because the centre is judged against the frame's size.
  request.centre = CheckedCentre(options.common, request.size);
  request.variation = options.typical ? SynthVariation::typical : SynthVariation::drawn;
  return request;
}

// The request and the file format are settled before the timer starts, so option errors found
// there surface before any synthesis and the timings leave out the checks.
int RunSynth(const SynthOptions& options) {
  const OutputFormat format = options.common.Format();
  const SynthRequest request = PairRequest(options);
  const SynthKind kind = request.kind;
  const FileFormat fileFormat =
      RequestedOutputFormat(options.prefix, "-o", options.to).value_or(FileFormat::raw);
  StepTimer timer;
  const SynthPair pair = SynthesizePair(request);
  timer.Mark("synthesize");
  const PrefixedNames names = PrefixedNamesOf(options.prefix, fileFormat);
  const std::string referencePath = names.Name("reference");
  const std::string probePath = names.Name("probe");
  // Both or neither: never a lone reference after a failed probe.
  WriteFilesAllOrNone({{referencePath, EncodeFrame(pair.reference, fileFormat)},
                       {probePath, EncodeFrame(pair.probe, fileFormat)}});
  timer.Mark("write");
  Record record;
  // A live pair reports an empty species, because request.species then holds a default that says
  // nothing about the pair.
  record.Add("kind", std::string(SynthKindName(kind)))
      .Add("species", std::string(kind == SynthKind::fake ? SynthSpeciesName(request.species) : ""))
      .AddInt("seed", static_cast<int64_t>(options.seed))
      .Add("typical", options.typical);
  record.Add("reference", referencePath).Add("probe", probePath);
  std::string text = referencePath + "\n" + probePath + "\n";
  AppendTimingIfAsked(options.common, timer, record, text);
  EmitRecord(format, record, text);
  return 0;
}

// Adds up the sizes of all regular files at any depth; directories themselves count nothing. The
// iterator throws if the folder can't be opened, so the folder must exist by the time this is
// called.
uint64_t FolderBytes(const std::string& folder) {
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// Plans the set, writes it, then reports it. The pair counts come from the plan, while the byte
// count is read back from the folder on disk.
int RunSynthDataset(const SynthOptions& options) {
  const OutputFormat format = options.common.Format();
  DatasetRequest request;
  request.folder = options.dataset;
  request.pairs = options.pairs;
  request.seed = options.seed;
  request.liveFraction = options.liveFraction;
  request.species = ParseSpecies(options.species);
  request.size = options.common.Size();
  request.centre = CheckedCentre(options.common, request.size);
  // There is no prefix whose extension could name a format, since -o is refused together with
  // --dataset. That leaves --to, or raw.
  request.format = options.to.empty() ? FileFormat::raw : ParseFileFormat("--to", options.to);
  request.jobs = options.jobs;
  StepTimer timer;
  // The plan is kept in a variable because the report below counts its pairs by kind and species
  // after WriteDataset has used it.
  const std::vector<DatasetPair> pairs = PlanDataset(request);
  WriteDataset(request, pairs);
  timer.Mark("write");

  Record record;
  record.Add("folder", options.dataset).AddInt("seed", static_cast<int64_t>(options.seed));
  int64_t live = 0;
  for (const DatasetPair& pair : pairs) live += pair.kind == SynthKind::live ? 1 : 0;
  // Whatever is not live counts as fake, so the two numbers always add up to the total: 5 pairs
  // with 3 live give 2 fakes.
  const int64_t fakes = static_cast<int64_t>(pairs.size()) - live;
  record.AddInt("pairs", static_cast<int64_t>(pairs.size()))
      .AddInt("live_pairs", live)
      .AddInt("fake_pairs", fakes);
  std::string speciesText;
  for (const SynthSpecies species : kAllSpecies) {
    int64_t count = 0;
    for (const DatasetPair& pair : pairs)
      count += pair.kind == SynthKind::fake && pair.species == species ? 1 : 0;
    // Each species in kAllSpecies gets its field even at a count of zero, so the record has the
    // same fields for every set. The text below names just the species that occur.
    record.AddInt(std::string("fake_pairs_") + SynthSpeciesName(species), count);
    if (count > 0) {
      // The first species opens the parenthesis and the later ones add a comma, giving for
      // instance " (2 gelatin, 1 print". The closing one is added where the text is put together,
      // and left out when the list is empty.
      speciesText += (speciesText.empty() ? " (" : ", ") + std::to_string(count) + " " +
                     SynthSpeciesName(species);
    }
  }
  // Has to come after WriteDataset, which puts the finished set in this folder.
  const uint64_t bytes = FolderBytes(options.dataset);
  record.AddInt("bytes", static_cast<int64_t>(bytes));
  char megabytes[32];
  // Megabytes are decimal here: 3840000 bytes print as "3.8 MB". The buffer has room for the
  // largest 64-bit count, which needs 14 digits before the point.
  std::snprintf(megabytes, sizeof megabytes, "%.1f MB", static_cast<double>(bytes) / 1e6);
  std::string text = options.dataset + ": " + std::to_string(pairs.size()) + " synthetic pair" +
                     (pairs.size() == 1 ? "" : "s") + ", " + std::to_string(live) + " live, " +
                     std::to_string(fakes) + " fake" +
                     (speciesText.empty() ? "" : speciesText + ")") + ", " + megabytes + "\n";
  AppendTimingIfAsked(options.common, timer, record, text);
  EmitRecord(format, record, text);
  return 0;
}

constexpr const char* kSynthFooter =
    "Write a SYNTHETIC reference and probe pair (not sensor captures): a finger-shaped ridge "
    "pattern in skin colour on a dark background, in the sensor mosaic.  In a live pair the "
    "lower part of the finger fills with blood between the frames (its blue falls, its red "
    "rises), which the verdict accepts; a fake pair keeps its colours, which the verdict "
    "rejects.  Each seed draws its own finger, as a study's captures differ: perfusion, "
    "placement, pressure, exposure and noise, and for a fake its material's behaviour "
    "(gelatin: translucent, a little blue drop; silicone: opaque, none, its cast sometimes "
    "rocks off the glass; latex: a thin, slightly translucent film; print: a flat, pale paper "
    "print with shallow ridges).  So a few live pairs are rejected and a few fakes accepted; "
    "--typical writes the kind's typical pair.  The same seed gives the same bytes.  Writes "
    "PREFIX-reference and PREFIX-probe with the extension of the file format (-o s.png writes "
    "s-reference.png and s-probe.png, in PNG), and prints their paths.\n\n"
    "With --dataset DIR --pairs N, writes a labelled set instead: DIR/live/NNNN-reference.raw "
    "and NNNN-probe.raw, DIR/fake/<species>/NNNN-..., the fakes' species in turn, every pair "
    "drawn from the set's seed, on all processors.  Each raw pair takes 3.84 MB (300 pairs "
    "about 1.15 GB; --to png takes about half).  DIR must be new or an empty folder; the set is "
    "written beside it and renamed onto it when complete, so a failed or interrupted run "
    "leaves nothing.";

// The options that belong to one pair and those that belong to a set, as
// given on the command line.
struct SetOptions {
  // These pointers don't own anything: the options belong to the CLI11 command, which must outlive
  // this object.
  std::vector<const CLI::Option*> pairOnly;
  std::vector<const CLI::Option*> setOnly;
  // Also listed in setOnly. It is held separately because the range check must tell a typed --jobs
  // 0 from an absent option, and both leave the value 0.
  const CLI::Option* jobs;
};

// Covers the rules that span several options and the ranges that matter in set mode. Stray options
// are reported first, then a missing target, then the ranges.
void CheckOptionCombination(const SynthOptions& options, const SetOptions& given) {
  const bool set = !options.dataset.empty();
  for (const CLI::Option* option : set ? given.pairOnly : given.setOnly) {
    // Counts how often the option was typed, not whether its value differs from the default. So
    // --kind live together with --dataset is refused, although live is the default.
    if (option->count() > 0) {
      throw UsageError(option->get_name() + (set ? " is for one pair, not with --dataset"
                                                 : " is for a set: give it with --dataset DIR"));
    }
  }
  // An empty prefix covers both an absent -o and one given an empty value. CLI11's required()
  // would not fit here, because a set has no prefix.
  if (!set && options.prefix.empty()) {
    throw UsageError("synth needs -o PREFIX for one pair or --dataset DIR for a set");
  }
  // The checks below concern set mode alone. In pair mode the loop above has already refused any
  // of these options that was given.
  if (!set) return;
  if (options.pairs < 1 || options.pairs > kMostPairs) {
    throw UsageError("--pairs: give the number of pairs in the set, 1 to " +
                     std::to_string(kMostPairs));
  }
  // Written as a negated range so that NaN is refused too: each comparison with NaN is false, and
  // a plain test for below 0 or above 1 would let it through.
  if (!(options.liveFraction >= 0.0 && options.liveFraction <= 1.0)) {
    throw UsageError("--live-fraction: expected a share from 0 to 1");
  }
  if (given.jobs->count() > 0 && (options.jobs < 1 || options.jobs > kMaxJobs)) {
    throw UsageError("--jobs: expected 1 to 256 threads");
  }
}

}  // namespace

Command AddSynthCommand(CLI::App& program) {
  // Shared with the returned action, because parsing writes into the fields after this function
  // has ended.
  auto options = std::make_shared<SynthOptions>();
  CLI::App* command = program.add_subcommand(
      "synth", "Write a SYNTHETIC reference and probe pair (live or fake), or a labelled set");
  command->footer(kSynthFooter);
  CLI::Option* prefix =
      command
          ->add_option("-o,--output-prefix", options->prefix,
                       "Path prefix of the two files; an extension .raw, .pgm or .png "
                       "ends the prefix and sets their format")
          ->type_name("PREFIX");
  CLI::Option* kind =
      command->add_option("--kind", options->kind, "Kind of pair: live (the default) or fake")
          ->check(OneOf({"live", "fake"}))
          ->type_name("KIND");
  // The delimiter turns "gelatin,print" into two entries. The names are not checked at this point
  // but in ParseSpecies, when the command runs.
  command
      ->add_option("--species", options->species,
                   "Material of a fake: gelatin, silicone (the default), latex or print; with "
                   "--dataset a comma-separated list (default all four)")
      ->delimiter(',')
      ->type_name("NAME");
  // The check bounds the seed during parsing, which also keeps the later casts to int64_t for the
  // report from changing its value.
  command
      ->add_option("--seed", options->seed,
                   "Seed of the finger, its variation and the noise, 0 to 4294967295 (default 1)")
      ->check(WholeNumberIn(0, kMaxSeed))
      ->type_name("N");
  CLI::Option* typical = command->add_flag(
      "--typical", options->typical,
      "The kind's typical pair: every variation at its middle (the seed still draws the ridge "
      "pattern and the noise)");
  command
      ->add_option("--to", options->to,
                   "File format: raw, pgm or png (default: the extension of -o, else raw)")
      ->check(OneOf({"raw", "pgm", "png"}))
      ->type_name("FORMAT");
  command
      ->add_option("--dataset", options->dataset,
                   "Write a labelled set of --pairs pairs into this new or empty folder")
      ->type_name("DIR");
  CLI::Option* pairs =
      command->add_option("--pairs", options->pairs, "Number of pairs in the set, 1 to 100000")
          ->type_name("N");
  CLI::Option* liveFraction =
      command
          ->add_option("--live-fraction", options->liveFraction,
                       "Share of live pairs in the set, 0 to 1 (default 0.5)")
          ->type_name("F");
  CLI::Option* jobs = command
                          ->add_option("--jobs", options->jobs,
                                       "Threads writing the set (default: one per processor)")
                          ->type_name("N");
  const std::string centreHelp =
      "Centre of the synthetic finger (default " + PointText(kDefaultCentre) + ")";
  const std::string sizeHelp =
      "Size of the frames to write (default " + FrameSizeText(kSensorFrameSize) + ")";
  AddCentreOption(*command, options->common, centreHelp.c_str());
  AddSizeOption(*command, options->common, sizeHelp.c_str());
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  // Options that work in both modes, such as --species, --seed, --to and --size, appear in neither
  // list. An option added for one mode alone has to be entered here, or it would be silently
  // accepted in the other.
  const SetOptions given{{prefix, kind, typical}, {pairs, liveFraction, jobs}, jobs};
  // The lambda takes the option pointers by copy and reads their counts when it runs, after
  // parsing; at this point the counts would still be zero.
  return {command, [options, given] {
            // Must come before either runner: RunSynth needs a prefix that isn't empty, and
            // RunSynthDataset needs pairs, live fraction and jobs within range.
            CheckOptionCombination(*options, given);
            return options->dataset.empty() ? RunSynth(*options) : RunSynthDataset(*options);
          }};
}

}  // namespace tarnel_tool
