// SPDX-License-Identifier: MIT
#include "report/output.h"

#include <cstdio>

#include "common/errors.h"
#include "io/atomic_file.h"

namespace tarnel_app {

// Reads the output format's name and sends report data to a stream. DataStreamBeside moves the
// data to standard error when a file itself goes to standard output, so the two do not mix.
// WriteData ignores write errors; FlushData reports those of standard output at the end.
OutputFormat ParseOutputFormat(std::string_view text) {
  if (text == "text") return OutputFormat::text;
  if (text == "json") return OutputFormat::json;
  if (text == "jsonl") return OutputFormat::jsonl;
  if (text == "csv") return OutputFormat::csv;
  throw UsageError("--format '" + std::string(text) + "': expected " + kFormatNames);
}

DataStream DataStreamBeside(const std::string& fileOutputPath) {
  return fileOutputPath == kStandardStreamName ? DataStream::standardError
                                               : DataStream::standardOutput;
}

void WriteData(std::string_view text, DataStream stream) {
  if (stream == DataStream::standardError) {
    std::fflush(stdout);  // the file's bytes first
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// The stream's error flag stays set, so an earlier failed write counts too.
bool FlushData() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

}  // namespace tarnel_app
