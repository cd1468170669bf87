// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "batch/batch_input.h"
#include "commands/command.h"
#include "common/errors.h"
#include "io/atomic_file.h"
#include "measure/library_handles.h"
#include "watch/watch_view.h"
#include "watch/watcher.h"

namespace tarnel_tool {
namespace {

// Implements the watch command: parsed options become batch and watcher settings, then a loop
// takes each result from the watcher, adds it to the summary and either redraws the terminal view
// or writes a row. The command callback shares ownership of these options with the parser setup,
// so they outlive it. Signals reach the loop through two global atomics, a stop descriptor and a
// flag. The order matters: handlers are installed before the watcher exists, its descriptor is
// published once it does, and the descriptor is withdrawn before the watcher is destroyed.
struct WatchCommandOptions {
  CommonOptions common;
  std::string source;
  std::string format;  // "" : view on a terminal, jsonl otherwise
  bool existing = false;
  int queueLength = 8;
  int pairs = 0;
  std::string framing = "auto";
  int32_t thresholdSet = 0;
  std::string summaryPath;
  std::string pairBy;
  std::string label;
  bool excludeFlagged = false;
  std::optional<int32_t> minFiq;
};

// The watcher's stop descriptor, for the signal handler, and whether a
// signal came before there was one.
std::atomic<int> gStopDescriptor{-1};
std::atomic<bool> gStopAsked{false};

// Runs in signal context, so it is limited to atomics and write(), which is async-signal-safe;
// allocation, locks or stdio here could deadlock the interrupted thread.
extern "C" void StopWatching(int) {
  // The flag is set before the descriptor is read, while StopSignals::Watch publishes the
  // descriptor before it reads the flag. Whichever way the two interleave, at least one side sees
  // the other, so the request gets through.
  gStopAsked = true;
  const int fd = gStopDescriptor.load();
  const uint64_t one = 1;
  // With the descriptor still at -1 nothing is written, and the flag alone carries the request
  // until Watch looks at it. The result of write is dropped because a handler has no way to report
  // it.
  if (fd >= 0) [[maybe_unused]]
    const ssize_t written = write(fd, &one, sizeof one);
}

// SIGINT and SIGTERM end the watch with its summary: caught from before the
// watch starts, so that none is lost while it sets up.
class StopSignals {
 public:
  StopSignals() {
    // Zeroed, so sa_flags has no SA_RESTART: a blocking call that the signal interrupts can return
    // with EINTR instead of resuming.
    struct sigaction action {};
    action.sa_handler = StopWatching;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInterrupt_);
    sigaction(SIGTERM, &action, &oldTerminate_);
  }
  // Puts back whatever dispositions the constructor found. As the object is declared before the
  // watcher, this also runs when building the watcher throws.
  ~StopSignals() {
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
    gStopDescriptor = -1;
  }
  // A copy would restore the old handlers twice, the first time while the other object still
  // relies on its own.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Call once the watcher is built. A signal that came earlier found no descriptor, so it is acted
  // on here by stopping the watcher directly.
  void Watch(Watcher& watcher) {
    gStopDescriptor = watcher.StopDescriptor();
    if (gStopAsked) watcher.Stop();
  }

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

// Asked again for every redraw, so a resized window takes effect with the next one. Falls back to
// 80 when standard output is no terminal or reports zero columns.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

int RunWatchCommand(const WatchCommandOptions& options) {
  // Only an empty format looks at the terminal; an explicit "view" stays a view even when piped.
  const bool view = options.format.empty() ? isatty(STDOUT_FILENO) == 1 : options.format == "view";
  // ParseOutputFormat is never handed "view": the view passes "jsonl" in its place, and the sink
  // made from it then receives no rows.
  const OutputFormat format =
      ParseOutputFormat(options.format.empty() || view ? "jsonl" : options.format);
  BatchSettings settings;
  settings.centre = options.common.Centre();
  settings.rawSize = options.common.Size();
  settings.inputFormat = options.common.Input();
  settings.thresholdSet = options.thresholdSet;
  settings.limits.minFiq = options.minFiq;
  WatchOptions watch;
  watch.source = options.source;
  watch.existing = options.existing;
  // The cast cannot wrap, since the --queue check admits only 1 to 4096.
  watch.queueLength = static_cast<std::size_t>(options.queueLength);
  watch.framing = ParseStreamFraming("--framing", options.framing);
  watch.rawSize = settings.rawSize;
  if (!options.pairBy.empty()) watch.input.roles = ParseRoleTokens("--pair-by", options.pairBy);
  // Checked before the signal handlers and the watcher are set up, so a bad label ends the command
  // without starting a watch.
  if (!options.label.empty() &&
      !ParsePairLabel(options.label, watch.input.label, watch.input.species)) {
    throw UsageError("--label '" + options.label + "': expected live, fake or fake:SPECIES");
  }
  ReportCentreReplacement(settings.centre, CentreInUse(settings.centre));

  StopSignals signals;
  Watcher watcher(watch, settings);
  signals.Watch(watcher);
  // Ended before the watcher closes its descriptor: no signal writes to a
  // descriptor number that may be reused.
  struct Unwatch {
    // Declared after the watcher and so destroyed before it, on a normal return and on an
    // exception alike.
    ~Unwatch() { gStopDescriptor = -1; }
  } const unwatch;
  WatchSummary summary(options.excludeFlagged, LibraryThresholdSets());
  WatchView screen(options.source, options.minFiq);
  const std::unique_ptr<RecordSink> sink = MakeRecordSink(format, StandardTargets());
  int given = 0;
  // Drawn once before the first result, so the terminal is not blank while the watch waits.
  if (view) std::fputs(screen.Screen(TerminalColumns()).c_str(), stdout);
  std::fflush(stdout);
  while (std::optional<WatchResult> result = watcher.Next()) {
    summary.Add(*result);
    if (view) {
      screen.Add(*result);
      screen.SetDropped(watcher.Dropped());
      std::fputs(screen.Screen(TerminalColumns()).c_str(), stdout);
    } else {
      // A failed pair gets its message and still goes to the sink as a row.
      if (!result->batch.measurements) WriteMessage(result->batch.error);
      sink->Add(WatchRowRecord(*result, options.common.timing), WatchRowText(*result));
    }
    // Standard output is fully buffered on a pipe; without a flush per result, a reader would see
    // rows only when the buffer fills.
    std::fflush(stdout);
    // Failed results count too. With --pairs 3 the third result is written, given becomes 3 and
    // the loop ends; with 0 the counter is not even touched.
    if (options.pairs > 0 && ++given == options.pairs) break;
  }
  // Read again after the loop, to include pairs dropped since the last result.
  summary.SetDropped(watcher.Dropped());
  if (view) {
    std::fputs(("\n" + summary.Text()).c_str(), stdout);
  } else {
    sink->Finish({summary.Json(), summary.Text(), ""});  // a watch ends whole when stopped
  }
  if (!options.summaryPath.empty()) {
    WriteFileAtomically(options.summaryPath, summary.Json().dump(2) + "\n");
  }
  // One failed result is enough for exit status 1, however many others were measured.
  return summary.Failed() > 0 ? kExitInputFailed : kExitSuccess;
}

}  // namespace

// CLI11 writes into these fields during parsing, after this function has returned, so they live in
// a shared_ptr that the returned callback also holds.
Command AddWatchCommand(CLI::App& program) {
  auto options = std::make_shared<WatchCommandOptions>();
  CLI::App* command = program.add_subcommand(
      "watch", "Measure pairs as their frames arrive in a folder or down a stream");
  command->footer(
      "Waits for frames and measures each pair as it completes, until SIGINT or SIGTERM (or "
      "the end of a stream), then gives the summary as batch does.  SOURCE is a folder, - "
      "(standard input), a FIFO or a Unix stream socket.  In a folder a file counts when it is "
      "closed after writing or renamed into it, never while it is being written; the files "
      "pair by batch's folder rules (name tokens, --pair-by), hidden files and other "
      "extensions are passed over, and the folder is never written to.  A file waits at most "
      "until 64 others wait; a file still waiting at the end is a failed row.  A stream holds "
      "raw frames back to back (reference, probe, reference, ...) or frames with a header "
      "each: a line TFRAME SIZE ROLE [NAME] then SIZE bytes of a raw, PGM or PNG frame (ROLE "
      "reference or probe); a malformed header or a short frame is one failed row and the "
      "stream goes on at the next header (docs/watch.md).  At most --queue pairs wait to be "
      "measured: when the measuring falls behind, the oldest waiting pair is dropped, named on "
      "standard error and counted in the summary (dropped).  Each row holds batch's fields, "
      "then arrived (UTC) and latency_ms (from the pair's last frame arriving to its row).  On "
      "a terminal the output is a view of the last pairs (verdict, the main FIQ as a bar with "
      "--min-fiq marked, the warnings in words, the latency); piped, JSON lines.");
  command
      ->add_option("source", options->source, "Folder, FIFO, Unix socket, or - for standard input")
      ->required();
  command->add_flag("--existing", options->existing,
                    "Pair and measure the folder's frames present at the start first (default: "
                    "only frames that arrive)");
  command
      ->add_option("--queue", options->queueLength,
                   "Pairs waiting to be measured before the oldest is dropped (default 8)")
      ->check(WholeNumberIn(1, 4096))
      ->type_name("N");
  command
      ->add_option("--framing", options->framing,
                   "A stream's form: auto (headers when it starts with TFRAME, the default), raw "
                   "or header")
      ->check(OneOf({"auto", "raw", "header"}))
      ->type_name("FORM");
  command->add_option("--pairs", options->pairs, "End after N rows (default 0: no limit)")
      ->check(WholeNumberIn(0, 1000000000))
      ->type_name("N");
  AddThresholdSetOption(*command, options->thresholdSet, "verdict_code field");
  // The text is not checked at parse time; RunWatchCommand parses it, as it does --label.
  command
      ->add_option("--pair-by", options->pairBy,
                   "Name tokens of the reference and probe frames, REF,PROBE (default: "
                   "reference or ref, and probe)")
      ->type_name("REF,PROBE");
  command
      ->add_option("--label", options->label,
                   "Label of every pair, for the summary's rates: live, fake or fake:SPECIES")
      ->type_name("LABEL");
  AddMinFiqOption(*command, options->minFiq);
  command->add_flag("--exclude-flagged", options->excludeFlagged,
                    "Leave pairs with warnings out of APCER and BPCER (the summary says how many)");
  command
      ->add_option("--summary", options->summaryPath,
                   "Also write the summary as JSON to this file, - for standard output (after "
                   "the rows)")
      ->type_name("FILE");
  AddCentreOption(*command, options->common);
  AddSizeOption(*command, options->common);
  AddInputFormatOption(*command, options->common);
  // The check applies to a given value only, so the empty default stays possible and means "choose
  // by terminal".
  command
      ->add_option("--format", options->format,
                   "Output format: view (the default on a terminal), jsonl (the default "
                   "otherwise), text, json or csv")
      ->check(OneOf({"view", "text", "json", "jsonl", "csv"}))
      ->type_name("FORMAT");
  AddTimingOption(*command, options->common);
  return {command, [options] { return RunWatchCommand(*options); }};
}

}  // namespace tarnel_tool
