// SPDX-License-Identifier: MIT
// One sink per output format.  A command hands each record to the sink with
// its readable text; the sink writes them in its format, then ends the
// document, with the batch summary when there is one.  Every command and
// batch write through these, so a format is written in one place.
//   text   each record's readable text as it comes; the summary's text after
//          a blank line
//   json   one record: an object; several: an array; with a summary: an
//          object {"rows": [...], "summary": {...}}; indented by 2, written
//          as the records come (memory stays flat whatever their number)
//   jsonl  one object a line as each record comes; the summary's text aside
//   csv    a header line from the first record, then one line a record; the
//          summary's text aside
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "report/json_type.h"
#include "report/output.h"
#include "report/record.h"

namespace tarnel_app {

using TextWriter = std::function<void(std::string_view)>;

// Where a sink writes: its data, and the text that stays out of a data
// stream of one kind of row (the summary of csv and jsonl).
struct SinkTargets {
  TextWriter data;
  TextWriter aside;
};

// data to the given stream, aside to standard error.
SinkTargets StandardTargets(DataStream stream = DataStream::standardOutput);

// A batch stopped before its end leaves its output marked incomplete:
// json through the summary's "complete": false, jsonl by a last line
// {"incomplete": true, "interrupted": "..."} after the rows, csv by a last
// line "# incomplete: ...", text by the summary's own words.
struct SummaryOutput {
  OrderedJson json;
  std::string text;
  std::string incomplete;  // "" for a whole batch, else "interrupted after N of M pairs"
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // One record and its readable text (only the text sink writes the text).
  virtual void Add(const Record& record, std::string_view text) = 0;
  // Ends a document of records.
  virtual void Finish() = 0;
  // Ends a document of rows and their summary.
  virtual void Finish(const SummaryOutput& summary) = 0;
};

// What a json document holds; the sink writes it as the records come, so it
// must know its shape from the start.
enum class JsonDocument {
  records,         // one record: an object; several: an array (Finish())
  rowsAndSummary,  // {"rows": [...], "summary": {...}} (Finish(summary))
};

std::unique_ptr<RecordSink> MakeRecordSink(OutputFormat format, SinkTargets targets,
                                           JsonDocument shape = JsonDocument::records);

// A document of one record, through the format's sink.
void EmitRecord(OutputFormat format, const Record& record, std::string_view text,
                DataStream stream = DataStream::standardOutput);

}  // namespace tarnel_app
