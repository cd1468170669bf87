// SPDX-License-Identifier: MIT
#include "commands/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "common/errors.h"
#include "common/refusals.h"
#include "io/atomic_file.h"
#include "report/timing.h"

namespace tarnel_tool {

// A command passes its own help where the general words do not fit; a null pointer selects the
// general ones. The check limits the value to four words, so later parsing of the format meets no
// others.
void AddFormatOption(CLI::App& command, CommonOptions& options, const char* help) {
  command
      .add_option("--format", options.format,
                  help != nullptr ? help
                                  : "Output format: text (readable, the default), json, jsonl (one "
                                    "JSON object a line) or csv (with a header line)")
      ->check(OneOf({"text", "json", "jsonl", "csv"}))
      ->type_name("FORMAT");
}

// No check is attached, so the text is stored as typed and judged only when the command parses it.
// The default in the help comes from the sensor constant and follows it when that changes.
void AddSizeOption(CLI::App& command, CommonOptions& options, const char* help) {
  command
      .add_option("--size", options.size,
                  help != nullptr ? std::string(help)
                                  : "Size of headerless raw frames (default " +
                                        FrameSizeText(kSensorFrameSize) +
                                        "); PGM and PNG files carry their own")
      ->type_name("WxH");
}

// Both spellings of the option write the same field. As with the size, the text is parsed later by
// the command and not here.
void AddCentreOption(CLI::App& command, CommonOptions& options, const char* help) {
  command
      .add_option("--centre,--center", options.centre,
                  help != nullptr
                      ? std::string(help)
                      : "Finger centre in the frame (default " + PointText(kDefaultCentre) +
                            "); the library replaces a coordinate outside " + CentreRangeText() +
                            " by its default")
      ->type_name("X,Y");
}

void AddTimingOption(CLI::App& command, CommonOptions& options) {
  command.add_flag("--timing", options.timing,
                   "Add the time of each step in milliseconds, as fields time_<step>_ms");
}

// A decimal whole number (an optional sign, digits, nothing else), or none.
std::optional<int64_t> WholeNumber(const std::string& text) {
  // The value counts only if the conversion used the whole text. So -3 gives -3, while 12x stops
  // at the x and gives none, as do an empty text, a leading space or plus sign, and a number too
  // large for 64 bits.
  int64_t value = 0;
  const char* last = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc() || stop != last) return std::nullopt;
  return value;
}

// An option's value checked by one of app/common/refusals' rules, refused in
// the words the Python package uses.
CLI::Validator NumberCheck(std::function<std::string(std::optional<int64_t>)> refusalOf) {
  // CLI11 takes an empty string from a validator as acceptance and any other as the error message.
  // The rule is captured by value because the validator outlives this call, and the empty
  // description adds nothing to the option's help.
  return CLI::Validator(
      [refusalOf](std::string& text) -> std::string {
        // A text that is no number reaches the rule as an empty optional, so the rule also words
        // that refusal; only the quoted value is added here.
        const std::string refusal = refusalOf(WholeNumber(text));
        return refusal.empty() ? refusal : Refusal("'" + text + "'", refusal);
      },
      std::string());
}

// The bounds are copied into the rule, which runs long after this function has returned.
CLI::Validator WholeNumberIn(int64_t low, int64_t high) {
  return NumberCheck(
      [low, high](std::optional<int64_t> value) { return WholeNumberRefusal(value, low, high); });
}

// Accepts exactly the given words, with case counting. For raw, pgm and png the value tif is
// refused with: 'tif' is not raw, pgm or png.
CLI::Validator OneOf(std::vector<std::string> words) {
  std::string list;
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The test for the first word comes before the one for the last, so a list of a single word
    // gets no leading "or".
    list += (k == 0 ? "" : k + 1 == words.size() ? " or " : ", ") + words[k];
  }
  // The words are moved into the validator only now, after the list has been built from them; the
  // loop above could not run later.
  return CLI::Validator(
      [words = std::move(words), list](std::string& text) -> std::string {
        if (std::find(words.begin(), words.end(), text) != words.end()) return std::string();
        return "'" + text + "' is not " + list;
      },
      std::string());
}

void AddInputFormatOption(CLI::App& command, CommonOptions& options) {
  command
      .add_option("--input-format", options.inputFormat,
                  "How frames are read: auto (the default: a well-formed PNG or PGM as such, "
                  "else a raw frame of exactly --size), raw, pgm or png")
      ->check(CLI::IsMember({"auto", "raw", "pgm", "png"}))
      ->type_name("FORMAT");
}

// The subject completes the first sentence of the help, so that each command names what its set
// applies to. The number is checked by the library's own rule for threshold sets instead of a
// range written here.
void AddThresholdSetOption(CLI::App& command, int32_t& thresholdSet, const char* subject) {
  command
      .add_option("--set", thresholdSet,
                  std::string("Threshold set of the ") + subject +
                      ": 0, 1 or 2 (default 0).  The three sets share the limits their tests "
                      "read and differ only in unused members, so they give the same verdict")
      ->check(NumberCheck(ThresholdSetRefusal))
      ->type_name("N");
}

// The optional stays empty unless the option is given, which is how the commands tell no check
// from a limit of 0. The help and the check take the upper bound from the same constant, so they
// cannot drift apart.
void AddMinFiqOption(CLI::App& command, std::optional<int32_t>& minFiq) {
  command
      .add_option("--min-fiq", minFiq,
                  "Warn (low_fiq) when the probe's main FIQ is below N (0..." +
                      std::to_string(TARNEL_MAIN_FIQ_MAX) + "; no check by default)")
      ->check(WholeNumberIn(0, TARNEL_MAIN_FIQ_MAX))
      ->type_name("N");
}

// Without the option the caller's string is left as it was, so an empty one can tell the command
// to choose the format itself.
void AddOutputFormatOption(CLI::App& command, std::string& to) {
  command
      .add_option("--to", to,
                  "File format to write: raw, pgm or png (default: the output's extension, else "
                  "the input's)")
      ->check(OneOf({"raw", "pgm", "png"}))
      ->type_name("FORMAT");
}

// One frame from standard input beside one from a file is fine. With two, the first read would use
// up the stream and leave nothing for the second.
void RefuseStandardInputTwice(const std::string& firstFrame, const std::string& secondFrame) {
  if (firstFrame == kStandardStreamName && secondFrame == kStandardStreamName) {
    throw UsageError("standard input (-) can hold only one of the two frames");
  }
}

// The timer is finished only when times were asked for; otherwise record and text stay exactly as
// they came in.
void AppendTimingIfAsked(const CommonOptions& options, const StepTimer& timer, Record& record,
                         std::string& text) {
  if (options.timing) AppendTiming(timer.Finish(), record, text);
}

// For commands whose result is a file, so the times form a record of their own. The names are
// taken by value, and the times are appended to that copy, leaving the caller's record alone. The
// stream depends on the file's path, as the file's data may themselves go to standard output.
void EmitTimingIfAsked(const CommonOptions& options, const StepTimer& timer, Record names,
                       const std::string& fileOutputPath) {
  if (!options.timing) return;
  std::string text;
  AppendTiming(timer.Finish(), names, text);
  EmitRecord(options.Format(), names, text, DataStreamBeside(fileOutputPath));
}

// An empty message means that there is nothing to report, so callers can pass both points without
// comparing them first.
void ReportCentreReplacement(Point requested, Point used) {
  const std::string message = CentreReplacedMessage(requested, used);
  if (!message.empty()) WriteMessage(message);
}

}  // namespace tarnel_tool
