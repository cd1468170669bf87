// SPDX-License-Identifier: MIT
// The subcommands: each registers its options on the program's command line
// and returns what runs when it is chosen.
#pragma once

#include <functional>
#include <string>

#include "cli_values.h"
#include "frame_io.h"
#include "output.h"
#include "record.h"
#include "step_timer.h"

namespace CLI {
class App;
}

namespace tarnel_tool {

using CommandAction = std::function<int()>;

CommandAction AddAnalyzeCommand(CLI::App& program);
CommandAction AddQualityCommand(CLI::App& program);
CommandAction AddStatsCommand(CLI::App& program);
CommandAction AddRenderCommand(CLI::App& program);
CommandAction AddSplitCommand(CLI::App& program);
CommandAction AddSmoothCommand(CLI::App& program);
CommandAction AddBatchCommand(CLI::App& program);
CommandAction AddSynthCommand(CLI::App& program);
CommandAction AddDemoCommand(CLI::App& program);

// Options that several subcommands share, as the user typed them.
struct CommonOptions {
  std::string format = "text";
  std::string size = "1600x1200";
  std::string centre = "674,468";
  std::string inputFormat = "auto";
  bool timing = false;

  OutputFormat Format() const { return ParseOutputFormat(format); }
  FrameSize Size() const { return ParseFrameSize("--size", size); }
  Point Centre() const { return ParsePoint("--centre", centre); }
  InputFormat Input() const { return ParseInputFormat("--input-format", inputFormat); }
};

void AddFormatOption(CLI::App& command, CommonOptions& options);
void AddSizeOption(CLI::App& command, CommonOptions& options);
void AddCentreOption(CLI::App& command, CommonOptions& options);
void AddTimingOption(CLI::App& command, CommonOptions& options);
// --input-format auto|raw|pgm|png, on every command that reads frames.
void AddInputFormatOption(CLI::App& command, CommonOptions& options);

// Standard input ("-") holds one frame: naming it for two is a UsageError.
void RefuseStandardInputTwice(const std::string& firstFrame, const std::string& secondFrame);

// With --timing, adds the times of the timer's steps to a result's record and
// to its text.
void AppendTiming(const CommonOptions& options, const StepTimer& timer, Record& record,
                  std::string& text);

// Tells the user on standard error when AntiFake_Init replaced the centre.
void ReportCentreReplacement(Point requested, Point used);

}  // namespace tarnel_tool
