// SPDX-License-Identifier: MIT
#include "report/sinks.h"

#include <utility>

namespace tarnel_app {
namespace {

class TextSink final : public RecordSink {
 public:
  explicit TextSink(SinkTargets targets) : targets_(std::move(targets)) {}
  void Add(const Record&, std::string_view text) override { targets_.data(text); }
  void Finish() override {}
  void Finish(const SummaryOutput& summary) override { targets_.data("\n" + summary.text); }

 private:
  SinkTargets targets_;
};

// Every line of a dumped value but the first shifted right by depth spaces:
// the value as a document indented by 2 shows it at that depth.  JSON text
// holds no raw line break inside a string, so lines are the dump's own.
std::string Shifted(const std::string& dumped, std::size_t depth) {
  std::string out;
  out.reserve(dumped.size() + dumped.size() / 8);
  for (const char c : dumped) {
    out += c;
    if (c == '\n') out.append(depth, ' ');
  }
  return out;
}

// Written as the records come, byte for byte as the whole document dumped
// with an indent of 2 would be: memory stays that of one record.  One record
// alone is held until the end, as it is an object and not an array.
class JsonSink final : public RecordSink {
 public:
  JsonSink(SinkTargets targets, JsonDocument shape)
      : targets_(std::move(targets)), shape_(shape) {}
  void Add(const Record& record, std::string_view) override {
    const std::string dumped = ToJson(record).dump(2);
    if (shape_ == JsonDocument::rowsAndSummary) {
      targets_.data((count_ == 0 ? "{\n  \"rows\": [\n    " : ",\n    ") + Shifted(dumped, 4));
    } else if (count_ == 0) {
      held_ = dumped;
    } else {
      if (count_ == 1) targets_.data("[\n  " + Shifted(held_, 2));
      held_.clear();
      targets_.data(",\n  " + Shifted(dumped, 2));
    }
    ++count_;
  }
  void Finish() override {
    if (shape_ == JsonDocument::rowsAndSummary) {
      Finish(SummaryOutput{OrderedJson::object(), "", ""});
    } else if (count_ == 0) {
      targets_.data("[]\n");
    } else if (count_ == 1) {
      targets_.data(held_ + "\n");
    } else {
      targets_.data("\n]\n");
    }
  }
  void Finish(const SummaryOutput& summary) override {
    std::string end = count_ == 0 ? "{\n  \"rows\": [],\n" : "\n  ],\n";
    end += "  \"summary\": " + Shifted(summary.json.dump(2), 2) + "\n}\n";
    targets_.data(end);
  }

 private:
  SinkTargets targets_;
  JsonDocument shape_;
  std::size_t count_ = 0;
  std::string held_;
};

class JsonLinesSink final : public RecordSink {
 public:
  explicit JsonLinesSink(SinkTargets targets) : targets_(std::move(targets)) {}
  void Add(const Record& record, std::string_view) override {
    targets_.data(ToJson(record).dump() + "\n");
  }
  void Finish() override {}
  // The lines stay one kind of row; the summary goes with the messages.
  void Finish(const SummaryOutput& summary) override {
    if (!summary.incomplete.empty()) {
      OrderedJson marker;
      marker["incomplete"] = true;
      marker["interrupted"] = summary.incomplete;
      targets_.data(marker.dump() + "\n");
    }
    targets_.aside(summary.text);
  }

 private:
  SinkTargets targets_;
};

class CsvSink final : public RecordSink {
 public:
  explicit CsvSink(SinkTargets targets) : targets_(std::move(targets)) {}
  void Add(const Record& record, std::string_view) override {
    if (!headerWritten_) targets_.data(CsvHeader(record));
    headerWritten_ = true;
    targets_.data(CsvRow(record));
  }
  void Finish() override {}
  // The rows stay one kind of row; the summary goes with the messages.
  void Finish(const SummaryOutput& summary) override {
    if (!summary.incomplete.empty()) targets_.data("# incomplete: " + summary.incomplete + "\n");
    targets_.aside(summary.text);
  }

 private:
  SinkTargets targets_;
  bool headerWritten_ = false;
};

}  // namespace

SinkTargets StandardTargets(DataStream stream) {
  return {[stream](std::string_view text) { WriteData(text, stream); },
          [](std::string_view text) { WriteData(text, DataStream::standardError); }};
}

std::unique_ptr<RecordSink> MakeRecordSink(OutputFormat format, SinkTargets targets,
                                           JsonDocument shape) {
  switch (format) {
    case OutputFormat::text:
      return std::make_unique<TextSink>(std::move(targets));
    case OutputFormat::json:
      return std::make_unique<JsonSink>(std::move(targets), shape);
    case OutputFormat::jsonl:
      return std::make_unique<JsonLinesSink>(std::move(targets));
    case OutputFormat::csv:
      return std::make_unique<CsvSink>(std::move(targets));
  }
  return std::make_unique<TextSink>(std::move(targets));
}

void EmitRecord(OutputFormat format, const Record& record, std::string_view text,
                DataStream stream) {
  const std::unique_ptr<RecordSink> sink = MakeRecordSink(format, StandardTargets(stream));
  sink->Add(record, text);
  sink->Finish();
}

}  // namespace tarnel_app
