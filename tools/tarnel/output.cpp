// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstdio>

#include "errors.h"

namespace tarnel_tool {

// Chooses an output format by its exact name and writes results in it. Data goes to stdout through
// WriteData and messages go to stderr, so redirected data stays free of them. EmitRecords uses the
// readable text for the text format alone and builds the others from the records.
OutputFormat ParseOutputFormat(std::string_view text) {
  if (text == "text") return OutputFormat::text;
  if (text == "json") return OutputFormat::json;
  if (text == "jsonl") return OutputFormat::jsonl;
  if (text == "csv") return OutputFormat::csv;
  throw UsageError("--format '" + std::string(text) + "': expected " + kFormatNames);
}

void WriteData(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteMessage(std::string_view message) {
  // Pushes out buffered data first, so that the message appears after it when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "tarnel: %.*s\n", static_cast<int>(message.size()), message.data());
}

void EmitRecords(OutputFormat format, const std::vector<Record>& records,
                 const std::string& readableText) {
  switch (format) {
    case OutputFormat::text:
      WriteData(readableText);
      return;
    case OutputFormat::json: {
      // A single record is written as a bare object; none or several become an array.
      if (records.size() == 1) {
        WriteData(ToJson(records.front()).dump(2) + "\n");
      } else {
        OrderedJson array = OrderedJson::array();
        for (const Record& record : records) array.push_back(ToJson(record));
        WriteData(array.dump(2) + "\n");
      }
      return;
    }
    case OutputFormat::jsonl:
      for (const Record& record : records) WriteData(ToJson(record).dump() + "\n");
      return;
    case OutputFormat::csv:
      // The first record supplies the column names for all rows.
      if (!records.empty()) WriteData(CsvHeader(records.front()));
      for (const Record& record : records) WriteData(CsvRow(record));
      return;
  }
}

// WriteData ignores short writes, so the stream's error flag is checked as well as this flush.
bool FlushData() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

}  // namespace tarnel_tool
