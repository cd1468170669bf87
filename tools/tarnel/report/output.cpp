// SPDX-License-Identifier: MIT
#include "report/output.h"

#include <cstdio>

#include "common/errors.h"
#include "files/atomic_file.h"

namespace tarnel_tool {

// Matching is exact and case-sensitive: "JSON" throws.
OutputFormat ParseOutputFormat(std::string_view text) {
  if (text == "text") return OutputFormat::text;
  if (text == "json") return OutputFormat::json;
  if (text == "jsonl") return OutputFormat::jsonl;
  if (text == "csv") return OutputFormat::csv;
  throw UsageError("--format '" + std::string(text) + "': expected " + kFormatNames);
}

// When the file itself goes to standard output, the data moves to standard error so that the two
// do not mix.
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

void WriteMessage(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarnel: %.*s\n", static_cast<int>(message.size()), message.data());
}

void EmitRecords(OutputFormat format, const std::vector<Record>& records,
                 const std::string& readableText, DataStream stream) {
  switch (format) {
    case OutputFormat::text:
      WriteData(readableText, stream);
      return;
    case OutputFormat::json: {
      if (records.size() == 1) {
        WriteData(ToJson(records.front()).dump(2) + "\n", stream);
      } else {
        OrderedJson array = OrderedJson::array();
        for (const Record& record : records) array.push_back(ToJson(record));
        WriteData(array.dump(2) + "\n", stream);
      }
      return;
    }
    case OutputFormat::jsonl:
      for (const Record& record : records) WriteData(ToJson(record).dump() + "\n", stream);
      return;
    case OutputFormat::csv:
      if (!records.empty()) WriteData(CsvHeader(records.front()), stream);
      for (const Record& record : records) WriteData(CsvRow(record), stream);
      return;
  }
}

// The stream's error flag persists, so this also reports a failed earlier write to standard output
// that WriteData did not check, even if the last flush succeeds.
bool FlushData() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

}  // namespace tarnel_tool
