// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "atomic_file.h"
#include "batch_row.h"
#include "batch_runner.h"
#include "batch_summary.h"
#include "command.h"
#include "errors.h"
#include "library_handles.h"
#include "pair_analysis.h"
#include "progress.h"
#include "report_fields.h"

namespace tarnel_tool {
namespace {

// Runs the first form of the batch command: it reads the pairs, has RunBatch measure them, and
// reports each result through one callback that feeds the summary, the output and the progress
// bar. Text, CSV and JSON lines are written as results arrive, while JSON rows are collected and
// written at the end as one document together with the summary. The options object is filled
// during command-line parsing and read only when the returned action runs.
struct BatchOptions {
  CommonOptions common;
  std::string input;
  int jobs = 1;
  int32_t thresholdSet = 0;
  std::string summaryPath;
  bool quiet = false;
};

// Formats one result as a line of text; an absent measurements value is what marks a failed pair.
std::string RowText(const BatchResult& result) {
  const BatchItem& item = result.item;
  // Only the short leading columns go through this fixed buffer, and snprintf cuts rather than
  // overruns. Paths and error texts can have any length, so they are appended to the string
  // instead.
  char line[160];
  std::string text;
  if (result.measurements) {
    const PairMeasurements& pair = *result.measurements;
    std::snprintf(
        line, sizeof line, "%5d  ok     %-4s  %-8s  %s  sets 0/1/2: %s/%s/%s  ", item.index,
        PairLabelName(item.label), pair.verdict.accepted ? "accepted" : "rejected",
        VerdictHex(pair.verdict.code).c_str(), pair.verdictBySet[0].accepted ? "A" : "R",
        pair.verdictBySet[1].accepted ? "A" : "R", pair.verdictBySet[2].accepted ? "A" : "R");
    text = line;
    text += item.reference + " -> " + item.probe + "\n";
  } else {
    std::snprintf(line, sizeof line, "%5d  ERROR  %-4s  ", item.index, PairLabelName(item.label));
    text = line;
    text += result.error + "\n";
  }
  return text;
}

std::vector<BatchItem> ReadItems(const std::string& input) {
  // Tested before the disk is asked, so a file that is really named - has to be given as ./-
  // instead.
  if (input == "-") return ReadManifestStream(stdin, "standard input");
  std::error_code error;
  // The error code form returns false for a missing path instead of throwing; the path then goes
  // to ReadManifestFile, which reports that it cannot be opened.
  if (std::filesystem::is_directory(input, error)) return ReadFrameFolder(input);
  return ReadManifestFile(input);
}

int RunBatchCommand(const BatchOptions& options) {
  const OutputFormat format = options.common.Format();
  BatchSettings settings;
  settings.centre = options.common.Centre();
  settings.rawSize = options.common.Size();
  settings.thresholdSet = options.thresholdSet;
  // 0 asks for one worker per core. hardware_concurrency may itself return 0 when the count is
  // unknown, and the lower bound of 1 still leaves a worker.
  settings.jobs = options.jobs > 0
                      ? options.jobs
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Creates a context just to learn which centre is in effect, so that a replacement is reported
  // before any input is read.
  ReportCentreReplacement(settings.centre, EffectiveCentre(*CreateContext(settings.centre)));
  const std::vector<BatchItem> items = ReadItems(options.input);
  // An empty list is a message and not an error: the run goes on and still prints a summary.
  if (items.empty()) WriteMessage(options.input + ": no pairs to measure");

  BatchSummary summary;
  ProgressBar progress(static_cast<int>(items.size()), !options.quiet);
  OrderedJson rows = OrderedJson::array();
  bool headerWritten = false;
  int done = 0;
  // The callback changes summary, rows, headerWritten and done without a lock, so it relies on
  // RunBatch making its calls one at a time.
  RunBatch(items, settings, [&](const BatchResult& result) {
    if (result.measurements) {
      summary.AddMeasured(result.item.label, result.measurements->verdictBySet);
    } else {
      summary.AddFailed();
    }
    const Record record = BatchRowRecord(result, options.common.timing);
    switch (format) {
      case OutputFormat::text:
        WriteData(RowText(result));
        break;
      case OutputFormat::json:
        // The rows stay in memory until the end, because they and the summary form a single JSON
        // value.
        rows.push_back(ToJson(record));
        break;
      case OutputFormat::jsonl:
        WriteData(ToJson(record).dump() + "\n");
        break;
      case OutputFormat::csv:
        // The header is built from the first record, so it needs a result to exist, and an empty
        // batch prints none.
        if (!headerWritten) WriteData(CsvHeader(record));
        headerWritten = true;
        WriteData(CsvRow(record));
        break;
    }
    // Pushes each row out at once, so a reader on a pipe sees it before the next pair is done.
    std::fflush(stdout);
    progress.Update(++done, summary.Failed());
  });
  // The bar goes before the summary is written, since both may share a terminal.
  progress.Clear();

  if (format == OutputFormat::json) {
    OrderedJson document;
    document["rows"] = rows;
    document["summary"] = summary.Json();
    WriteData(document.dump(2) + "\n");
  } else if (format == OutputFormat::text) {
    WriteData("\n" + summary.Text());
  } else {
    // CSV and JSON lines stay one kind of row; the summary goes with the messages.
    std::fflush(stdout);
    std::fputs(summary.Text().c_str(), stderr);
  }
  // The file gets the same summary as JSON whatever the output format is.
  if (!options.summaryPath.empty()) {
    WriteFileAtomically(options.summaryPath, summary.Json().dump(2) + "\n");
  }
  // One failed pair is enough for the failure code, even though all other rows were reported;
  // rejected pairs do not count as failed.
  return summary.Failed() > 0 ? kExitInputFailed : kExitSuccess;
}

}  // namespace

CommandAction AddBatchCommand(CLI::App& program) {
  // Shared because the parser writes into these fields after this function has returned. The
  // returned action holds the owning copy, so the caller must keep it through parsing.
  auto options = std::make_shared<BatchOptions>();
  CLI::App* command =
      program.add_subcommand("batch", "Measure many pairs; APCER and BPCER per threshold set");
  command->footer(
      "Measure many pairs: INPUT is a CSV manifest of reference,probe[,label] rows (label live "
      "or fake; relative paths from the manifest's folder; an optional header line "
      "reference,probe,label; # comments), - for the same rows on standard input, or a folder, "
      "whose frame files (.raw .bin .pgm .png) are taken two by two in name order within each "
      "folder, labelled by a folder named live or fake on their path.  Prints one row per pair in "
      "input order, each with its status and error, then a summary: per threshold set the APCER "
      "(fake pairs accepted / fake pairs) and BPCER (live pairs rejected / live pairs) with "
      "counts; accepted means verdict code 0xFFFFFFFF.  With csv and jsonl the summary goes to "
      "standard error.");
  command->add_option("input", options->input, "Manifest, folder, or - for standard input")
      ->required();
  command
      ->add_option("-j,--jobs", options->jobs,
                   "Worker threads, each with its own context (default 1; 0: one per core)")
      ->check(WholeNumberIn(0, 256))
      ->type_name("N");
  command
      ->add_option("--set", options->thresholdSet,
                   "Threshold set of the verdict_code field: 0, 1 or 2 (the summary covers all)")
      ->check(WholeNumberIn(0, 2))
      ->type_name("N");
  command->add_option("--summary", options->summaryPath,
                      "Also write the summary as JSON to this file")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", options->quiet, "No progress bar");
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddFormatOption(*command, options->common);
  AddTimingOption(*command, options->common);
  return [options] { return RunBatchCommand(*options); };
}

}  // namespace tarnel_tool
