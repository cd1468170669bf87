// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "batch/batch_row.h"
#include "batch/batch_runner.h"
#include "batch/batch_summary.h"
#include "commands/command.h"
#include "common/errors.h"
#include "common/refusals.h"
#include "io/atomic_file.h"
#include "measure/library_handles.h"
#include "measure/pair_analysis.h"
#include "report/progress.h"
#include "report/record.h"

namespace tarnel_tool {
namespace {

// The option values as the command line leaves them. Most strings stay unparsed until
// RunBatchCommand and InputOptions read them, and an empty string there means the option was not
// given.
struct BatchOptions {
  CommonOptions common;
  std::string input;
  int jobs = 1;
  int32_t thresholdSet = 0;
  std::string summaryPath;
  bool quiet = false;
  std::string pairBy;
  std::string label;
  std::string layout;
  std::string columns;
  bool listPairs = false;
  bool excludeFlagged = false;
  // Without a value there is no FIQ check; a given 0 is a limit like any other and stays distinct
  // from that.
  std::optional<int32_t> minFiq;
};

// Each option that was left empty keeps the default that BatchInputOptions sets for itself. It
// runs before any input is read, so a bad label is refused with a UsageError before a frame is
// touched.
BatchInputOptions InputOptions(const BatchOptions& options) {
  BatchInputOptions input;
  if (!options.pairBy.empty()) input.roles = ParseRoleTokens("--pair-by", options.pairBy);
  // One text fills two fields: fake:silicone sets the label to fake and the species to silicone.
  // The emptiness test comes first, so a missing --label is not taken for a wrong one.
  if (!options.label.empty() && !ParsePairLabel(options.label, input.label, input.species)) {
    throw UsageError(Refusal("--label '" + options.label + "'", PairLabelRefusal()));
  }
  if (!options.layout.empty()) input.layout = ParseFolderLayout("--layout", options.layout);
  if (!options.columns.empty()) input.columns = ParseColumnMapping("--columns", options.columns);
  return input;
}

// Set by SIGINT or SIGTERM while a batch runs: no further pair is started,
// the pairs measured so far are written and marked incomplete.
std::atomic<bool> stopRequested{false};
// A signal handler may only touch atomics that are lock-free, because a lock could already be held
// by the thread it interrupts. On a platform without such a bool the build stops here.
static_assert(std::atomic<bool>::is_always_lock_free);

// The handler does nothing but set the flag, as little else is allowed inside a signal handler.
// Writing the partial summary is left to MeasurePairs, which looks at the flag after
// RunBatchStream returns.
extern "C" void RequestStop(int) { stopRequested.store(true); }

// Catches the signals for the time of one batch, then restores them.
class StopOnSignal {
 public:
  // Both signals get the same handler, and the actions in force before are kept for the
  // destructor. An object of this class must therefore live exactly as long as the batch it
  // covers.
  StopOnSignal() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESTART;  // a write the signal falls into is finished, not cut
    // An empty mask blocks no further signals while the handler runs, apart from the one being
    // handled.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~StopOnSignal() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  // A copy would restore the old actions a second time, possibly while another batch still relies
  // on the handler.
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// The shell's status of a program stopped by Ctrl-C.
constexpr int kExitInterrupted = 130;

// --list-pairs: the pairs as they would be measured, nothing measured; a
// folder's layout first (in the text, else with the messages).
int ListPairs(const std::vector<BatchItem>& items, OutputFormat format, const std::string& layout) {
  // The width is taken over all items before the first row is written, so that the text columns
  // line up from the top.
  const std::size_t labelWidth = LabelWidth(items);
  // Only the text format can hold the layout line among its data. In json, jsonl or csv it would
  // break the output for a program that parses it, so it goes to the side stream there.
  if (!layout.empty()) {
    (format == OutputFormat::text ? StandardTargets().data : StandardTargets().aside)(layout);
  }
  int failed = 0;
  // A pass of its own, so that the messages about unusable rows come out together before the first
  // listed pair. Those rows are still listed below, with status error.
  for (const BatchItem& item : items) {
    if (!item.inputError.empty()) {
      WriteMessage(item.inputError);
      ++failed;
    }
  }
  const std::unique_ptr<RecordSink> sink = MakeRecordSink(format, StandardTargets());
  for (const BatchItem& item : items)
    sink->Add(PairListRecord(item), PairListText(item, labelWidth));
  sink->Finish();
  // One unusable row is enough for the failure status, although the list itself is complete.
  return failed > 0 ? kExitInputFailed : kExitSuccess;
}

// Declared ahead because RunBatchCommand uses it. The function next fills its argument and returns
// true, or returns false when no pair is left; a total of 0 means that the number of pairs is not
// known beforehand.
int MeasurePairs(const BatchOptions& options, const BatchSettings& settings,
                 const std::function<bool(BatchItem&)>& next, int total, std::size_t labelWidth);

// Parses the options, then takes one of two routes. A folder or --list-pairs reads all items into
// memory, while a manifest or standard input is streamed row by row. Unless the pairs are only
// listed, both routes end in MeasurePairs, which sees no more of the source than a function that
// yields the next item.
int RunBatchCommand(const BatchOptions& options) {
  const OutputFormat format = options.common.Format();
  BatchSettings settings;
  settings.centre = options.common.Centre();
  settings.rawSize = options.common.Size();
  settings.inputFormat = options.common.Input();
  settings.thresholdSet = options.thresholdSet;
  // With --jobs 0 the number of cores decides, so 8 cores give 8 workers. The standard library may
  // answer 0 when it cannot tell, and the lower bound of 1 then still leaves one worker.
  settings.jobs = options.jobs > 0
                      ? options.jobs
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  settings.limits.minFiq = options.minFiq;
  const BatchInputOptions inputOptions = InputOptions(options);
  ReportCentreReplacement(settings.centre, CentreInUse(settings.centre));
  std::error_code error;
  // The overload with an error code does not throw. A path that does not exist gives false and
  // goes on as a manifest, where opening it is the reader's concern.
  const bool folder = options.input != "-" && std::filesystem::is_directory(options.input, error);
  // A listing goes this way for every kind of input, standard input included, because the label
  // width and the error messages need all items before the first row.
  if (options.listPairs || folder) {
    const std::vector<BatchItem> items = ReadBatchInput(options.input, inputOptions);
    for (const std::string& note : SpeciesNotes(items)) WriteMessage(note);
    if (options.listPairs) {
      const std::string layout =
          folder ? "layout: " + inputOptions.layout.text +
                       (options.layout.empty() ? " (the default; --layout to state another)" : "") +
                       "\n"
                 : std::string();
      return ListPairs(items, format, layout);
    }
    // The position lives outside the function that advances it and is captured by reference. That
    // is sound because MeasurePairs uses the function only while this scope is still open.
    std::size_t at = 0;
    return MeasurePairs(
        options, settings, [&](BatchItem& item) {
          if (at == items.size()) return false;
          item = items[at++];
          return true;
        },
        static_cast<int>(items.size()), LabelWidth(items));
  }
  // A manifest is streamed.  A file is read once ahead for the number of
  // rows and the widest label (the progress bar and the text's columns);
  // standard input is read once, its labels' column as wide as the widest
  // so far.
  // The species' spellings are gathered on the way (each spelling once).
  int total = 0;
  // The column starts 4 wide and only ever grows.
  std::size_t labelWidth = 4;
  std::vector<BatchItem> spellings;
  // Keeps one item for each pair of species and written form, so the list grows with the number of
  // spellings and not with the number of rows. Rows written Silicone, silicone and Silicone leave
  // two entries, which is enough for SpeciesNotes to name the merged forms.
  const auto gather = [&](const BatchItem& item) {
    for (const BatchItem& known : spellings) {
      if (known.species == item.species && known.speciesWritten == item.speciesWritten) return;
    }
    spellings.push_back(item);
  };
  if (options.input != "-") {
    // This reader serves the count alone and is gone at the end of the block. The rows are read
    // again below by a reader of their own, which is possible for a file but not for standard
    // input.
    ManifestReader counting(options.input, inputOptions);
    BatchItem item;
    while (counting.Next(item)) {
      ++total;
      labelWidth = std::max(labelWidth, LabelWidth({item}));
      gather(item);
    }
    for (const std::string& note : SpeciesNotes(spellings)) WriteMessage(note);
    // Past this point a total of 0 can only mean standard input, and MeasurePairs relies on that
    // to tell an unknown number of pairs from a known one.
    if (total == 0) {
      throw InputError(FileMessage(options.input, "no pairs to measure in the manifest"));
    }
  }
  const std::unique_ptr<ManifestReader> reader =
      options.input == "-" ? std::make_unique<ManifestReader>(stdin, "standard input", inputOptions)
                           : std::make_unique<ManifestReader>(options.input, inputOptions);
  // The first row before any output: an empty list is refused as a whole.
  BatchItem first;
  // A file without pairs has been refused by the count above, so this mainly serves standard
  // input, where reading a row is the only way to find out.
  if (!reader->Next(first)) {
    throw InputError(FileMessage(options.input, "no pairs to measure in the list"));
  }
  bool firstTaken = false;
  DuplicateFinder duplicates;  // remembers each pair's paths, not its row
  const int status = MeasurePairs(
      options, settings,
      [&](BatchItem& item) {
        // The row read ahead is handed out once, before the reader is asked again; without this
        // step the first pair would be lost.
        if (!firstTaken) {
          firstTaken = true;
          item = std::move(first);
        } else if (!reader->Next(item)) {
          return false;
        }
        // Each row handed out passes here, the one read ahead included, so a later repeat of the
        // first pair is recognised too.
        duplicates.Mark(item);
        // For a file the spellings were already gathered during the count.
        if (options.input == "-") gather(item);
        return true;
      },
      total, labelWidth);
  // On standard input the spellings are known only once the rows have been read, so these notes
  // follow the results instead of preceding them. After a stop they cover the rows taken so far.
  if (options.input == "-") {
    for (const std::string& note : SpeciesNotes(spellings)) WriteMessage(note);
  }
  return status;
}

// Runs the pairs through RunBatchStream and writes each result as it is handed over: into the
// summary, to the sink and onto the progress bar. The end is the same for a full and a stopped
// run, apart from the incomplete mark and the exit status.
int MeasurePairs(const BatchOptions& options, const BatchSettings& settings,
                 const std::function<bool(BatchItem&)>& next, int total, std::size_t labelWidth) {
  const OutputFormat format = options.common.Format();
  // Checked (links, rights) before any pair is measured; written at the end.
  std::unique_ptr<OutputFile> summaryFile;
  if (!options.summaryPath.empty()) summaryFile = std::make_unique<OutputFile>(options.summaryPath);
  BatchSettings used = settings;
  // More workers than pairs would only create idle contexts: 8 jobs for 3 pairs become 3. With an
  // unknown total the requested number stands.
  if (total > 0) used.jobs = std::max(1, std::min(settings.jobs, total));
  BatchSummary summary(options.excludeFlagged, LibraryThresholdSets());
  ProgressBar progress(total, !options.quiet);
  const std::unique_ptr<RecordSink> sink =
      MakeRecordSink(format, StandardTargets(), JsonDocument::rowsAndSummary);
  int done = 0;
  progress.Update(0, 0);
  // From here until the function returns, a signal only sets the flag. The handler thus also
  // covers the writing of the summary below, so a second Ctrl-C does not cut that short. Before
  // this line, as during the count of a manifest, the earlier signal actions still apply.
  const StopOnSignal stopOnSignal;
  RunBatchStream(
      next, used,
      [&](const BatchResult& result) {
        // For a folder or file the width is already the widest and stays put. On standard input a
        // longer label widens the column from its own row on, while rows already written keep the
        // narrower one.
        labelWidth = std::max(labelWidth, LabelWidth({result.item}));
        // Off the line while the row and any message are written (standard
        // output may be the same terminal), drawn again after them.
        progress.Hide();
        if (result.measurements) {
          summary.AddMeasured(result.item.label, result.item.species, *result.measurements);
        } else {
          // A failed pair enters no error rate but is counted, and a count above zero decides the
          // exit status. Its message goes out here and also stands in the row's error field.
          summary.AddFailed();
          WriteMessage(result.error);
        }
        sink->Add(BatchRowRecord(result, options.common.timing), BatchRowText(result, labelWidth));
        // Standard output is held in a buffer, in larger blocks when it is a pipe or file.
        // Flushing puts the row out before the bar is drawn again and lets a reading program
        // follow the batch pair by pair.
        std::fflush(stdout);
        // The count includes failed pairs, so the bar reaches the total even when some fail.
        progress.Update(++done, summary.Failed());
      },
      &stopRequested);
  progress.Clear();
  // The flag is read once, after the last result. A signal that arrives later leaves the output
  // marked complete and the exit status as it would have been.
  if (stopRequested.load()) {
    // Stopped after 3 of 10 pairs, the summary gets 3 and 10. With standard input the total is
    // unknown and the number done stands in for it, giving 3 and 3.
    summary.SetInterrupted(done, total > 0 ? total : done);
    WriteMessage(summary.InterruptedText() + "; the output is marked incomplete");
  }
  // The last text is empty for a complete run; otherwise it carries the words of the incomplete
  // mark.
  sink->Finish({summary.Json(), summary.Text(),
                summary.Interrupted() ? summary.InterruptedText() : std::string()});
  // Comes after the sink has finished, because --summary - sends this JSON to standard output
  // behind the rows. An exception earlier in the batch leaves the function before Commit is
  // reached.
  if (summaryFile != nullptr) {
    summaryFile->Write(summary.Json().dump(2) + "\n");
    summaryFile->Commit();
  }
  // The interruption outranks failed pairs: a stopped batch returns 130 even if some of its rows
  // are errors.
  if (summary.Interrupted()) return kExitInterrupted;
  return summary.Failed() > 0 ? kExitInputFailed : kExitSuccess;
}

}  // namespace

// The options live in a shared object because the parser keeps references to the fields and fills
// them after this function has returned. The returned action holds a copy of the pointer, which
// keeps them alive until the command has run.
Command AddBatchCommand(CLI::App& program) {
  auto options = std::make_shared<BatchOptions>();
  CLI::App* command =
      program.add_subcommand("batch", "Measure many pairs; APCER and BPCER per threshold set");
  command->footer(
      "Measure many pairs: INPUT is a CSV manifest of reference,probe[,label] rows (label live "
      "or bona fide, fake or attack, optionally :SPECIES; relative paths from the manifest's "
      "folder; # comments) or, under a header row naming its columns, of the columns "
      "reference, probe, label, species, subject and any others (kept in every row as "
      "attr_NAME; --columns maps other names), - for the same rows on standard input, or a "
      "folder.  Species are counted without case or surrounding space; merged spellings are "
      "named once.  A pair listed twice carries the warning duplicate_pair.  "
      "In each folder of a folder tree the frame files (.raw .bin .pgm .png) pair by their "
      "names: one with the token reference or ref and one with probe (tokens split at - _ . and "
      "spaces, any case) whose other tokens agree form a pair, whatever their order; files with "
      "neither token pair two by two in natural order (frame2 before frame10).  A file without "
      "a partner, or two references or probes for one name, is a failed row.  The folders "
      "above the frames say what the pairs are by the layout (--layout): by default pairs "
      "below a folder named live (or bona fide) are live, below fake (or attack) are fake, "
      "below fake/SPECIES also carry the species; folders that contradict each other "
      "(fake/silicone/live/...) or the layout make failed rows naming the conflict.  Prints one "
      "row per pair in input order, each with its status, error and "
      "warnings (what makes its result doubtful: blank or saturated frames or regions, a ratio "
      "that is not finite, regions or scan lines outside the frame, a low FIQ), then a summary: "
      "per threshold set the APCER pooled over all species (fake pairs accepted / fake pairs), "
      "the APCER of each species, and the BPCER (live pairs rejected / live pairs) with counts; "
      "accepted means verdict code 0xFFFFFFFF.  Ctrl-C stops the batch: the rows measured so "
      "far are written, then a last line marks the output incomplete (jsonl "
      "{\"incomplete\": true, ...}, csv # incomplete: ..., json \"complete\": false), with "
      "exit status 130.  With csv and "
      "jsonl the summary goes to standard error.  A failed pair is also one line on standard "
      "error.");
  command->add_option("input", options->input, "Manifest, folder, or - for standard input")
      ->required();
  // The check runs during parsing, so RunBatchCommand sees only numbers that passed it. The value
  // 0 is let through here and turned into the number of cores there.
  command
      ->add_option("-j,--jobs", options->jobs,
                   "Worker threads, each with its own context (default 1; 0: one per core)")
      ->check(WholeNumberIn(0, kMaxJobs))
      ->type_name("N");
  AddThresholdSetOption(*command, options->thresholdSet, "verdict_code field");
  command
      ->add_option("--pair-by", options->pairBy,
                   "Name tokens of a folder's reference and probe frames, REF,PROBE (default: "
                   "reference or ref, and probe)")
      ->type_name("REF,PROBE");
  command
      ->add_option("--label", options->label,
                   "Label of every pair that has none of its own (a folder of one kind): live, "
                   "fake or fake:SPECIES")
      ->type_name("LABEL");
  command
      ->add_option("--layout", options->layout,
                   "What a folder tree's folders say, as a template of {label}, {species}, "
                   "{subject}, {NAME}, * and folder names between '/', '...' first or last for "
                   "any folders (default '.../{label}/{species}/...')")
      ->type_name("TEMPLATE");
  command
      ->add_option("--columns", options->columns,
                   "The header's names for the manifest's roles: ROLE=COLUMN,... with ROLE "
                   "reference, probe, label, species or subject")
      ->type_name("MAP");
  command->add_flag("--list-pairs", options->listPairs,
                    "Print the pairs and labels that would be measured (and a folder's layout), "
                    "and stop");
  AddMinFiqOption(*command, options->minFiq);
  command->add_flag("--exclude-flagged", options->excludeFlagged,
                    "Leave pairs with warnings out of APCER and BPCER (the summary says how many)");
  command
      ->add_option("--summary", options->summaryPath,
                   "Also write the summary as JSON to this file, - for standard output (after "
                   "the rows)")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", options->quiet, "No progress bar");
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  // The action reads the options only when it is called, which has to be after parsing; called
  // earlier it would see the defaults.
  return {command, [options] { return RunBatchCommand(*options); }};
}

}  // namespace tarnel_tool
