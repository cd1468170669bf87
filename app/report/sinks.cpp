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

class JsonSink final : public RecordSink {
 public:
  explicit JsonSink(SinkTargets targets) : targets_(std::move(targets)) {}
  void Add(const Record& record, std::string_view) override { rows_.push_back(ToJson(record)); }
  void Finish() override {
    const OrderedJson& document = rows_.size() == 1 ? rows_.front() : rows_;
    targets_.data(document.dump(2) + "\n");
  }
  void Finish(const SummaryOutput& summary) override {
    OrderedJson document;
    document["rows"] = std::move(rows_);
    document["summary"] = summary.json;
    targets_.data(document.dump(2) + "\n");
  }

 private:
  SinkTargets targets_;
  OrderedJson rows_ = OrderedJson::array();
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

std::unique_ptr<RecordSink> MakeRecordSink(OutputFormat format, SinkTargets targets) {
  switch (format) {
    case OutputFormat::text:
      return std::make_unique<TextSink>(std::move(targets));
    case OutputFormat::json:
      return std::make_unique<JsonSink>(std::move(targets));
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
