// SPDX-License-Identifier: MIT
// The subcommands: each registers its options on the program's command line
// and returns its handle there with what runs when it is chosen.  The shared
// options and helpers of the command files are here too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_layer.h"
#include "common/cli_values.h"
#include "common/refusals.h"
#include "io/frame_io.h"
#include "measure/step_timer.h"
#include "report/output.h"
#include "report/record.h"
#include "report/sinks.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace tarnel_tool {

using CommandAction = std::function<int()>;

struct Command {
  CLI::App* app = nullptr;  // the subcommand on the program's command line
  CommandAction run;        // returns the exit status
};

Command AddAnalyzeCommand(CLI::App& program);
Command AddQualityCommand(CLI::App& program);
Command AddStatsCommand(CLI::App& program);
Command AddRenderCommand(CLI::App& program);
Command AddSplitCommand(CLI::App& program);
Command AddSmoothCommand(CLI::App& program);
Command AddBatchCommand(CLI::App& program);
Command AddSynthCommand(CLI::App& program);
Command AddDemoCommand(CLI::App& program);

// Options that several subcommands share, as the user typed them.
struct CommonOptions {
  std::string format = "text";
  std::string size = FrameSizeText(kSensorFrameSize);
  std::string centre = PointText(kDefaultCentre);
  std::string inputFormat = "auto";
  bool timing = false;

  OutputFormat Format() const { return ParseOutputFormat(format); }
  FrameSize Size() const { return ParseFrameSize("--size", size); }
  Point Centre() const { return ParsePoint("--centre", centre); }
  InputFormat Input() const { return ParseInputFormat("--input-format", inputFormat); }
};

// The shared options; a command whose use of one differs passes its own help text.
void AddFormatOption(CLI::App& command, CommonOptions& options, const char* help = nullptr);
void AddSizeOption(CLI::App& command, CommonOptions& options, const char* help = nullptr);
void AddCentreOption(CLI::App& command, CommonOptions& options, const char* help = nullptr);
void AddTimingOption(CLI::App& command, CommonOptions& options);
// --input-format auto|raw|pgm|png, on every command that reads frames.
void AddInputFormatOption(CLI::App& command, CommonOptions& options);
// --set 0|1|2; subject names what the set decides ("verdict").
void AddThresholdSetOption(CLI::App& command, int32_t& thresholdSet, const char* subject);
// --min-fiq N: the low_fiq warning.
void AddMinFiqOption(CLI::App& command, std::optional<int32_t>& minFiq);
// --to raw|pgm|png: the format of a frame file written.
void AddOutputFormatOption(CLI::App& command, std::string& to);

// Standard input ("-") holds one frame: naming it for two is a UsageError.
void RefuseStandardInputTwice(const std::string& firstFrame, const std::string& secondFrame);

// Help text of --format for the commands whose output is a file and that
// print only the step times.
inline constexpr const char* kTimingFormatHelp =
    "Format of the step times that --timing prints: text (the default), json, jsonl or csv";

// Option values checked as the user typed them, with a message that names
// what is expected: a decimal whole number from low to high, or one of a few
// words.
CLI::Validator WholeNumberIn(int64_t low, int64_t high);
CLI::Validator OneOf(std::vector<std::string> words);

// The range of --seed.

// With --timing, adds the times of the timer's steps to a result's record and
// to its text.
void AppendTimingIfAsked(const CommonOptions& options, const StepTimer& timer, Record& record,
                         std::string& text);

// For a command whose output is a file: with --timing, the times of the
// timer's steps after the given fields (the files' names), on standard error
// when the file goes to standard output; nothing without --timing.
void EmitTimingIfAsked(const CommonOptions& options, const StepTimer& timer, Record names,
                       const std::string& fileOutputPath);

// Tells the user on standard error when AntiFake_Init replaced the centre.
void ReportCentreReplacement(Point requested, Point used);

}  // namespace tarnel_tool
