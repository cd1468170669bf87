// SPDX-License-Identifier: MIT
// Where results go: data to standard output in the chosen format, messages
// to standard error.
#pragma once

#include <string>
#include <string_view>

#include "common/messages.h"

namespace tarnel_app {

enum class OutputFormat { text, json, jsonl, csv };

inline constexpr const char* kFormatNames = "text, json, jsonl or csv";
OutputFormat ParseOutputFormat(std::string_view text);  // throws UsageError

// Where data go: standard output, unless a picture or frame is written
// there ("-"); then the data (a report, step times) go to standard error, so
// that the file's bytes stay alone on standard output.
enum class DataStream { standardOutput, standardError };
DataStream DataStreamBeside(const std::string& fileOutputPath);

// Writes to standard output; a failed write is reported when the program ends.
void WriteData(std::string_view text, DataStream stream = DataStream::standardOutput);

// False when writing standard output failed.
bool FlushData();

}  // namespace tarnel_app
