// SPDX-License-Identifier: MIT
#include "batch/batch_row.h"

#include <string>
#include <vector>

#include "measure/warnings.h"
#include "report/report_fields.h"

namespace tarnel_tool {
namespace {

// Step names of a measured pair, so that failed rows get the same fields.
const std::vector<StepTime> kBatchSteps = {
    {"load_reference", 0}, {"load_probe", 0}, {"reference_pass", 0}, {"comparison_pass", 0},
    {"verdict", 0},        {"quality", 0},    {"total", 0}};

}  // namespace

// Both branches below must add the same field names in the same order, since a failed row stands
// beside measured ones in one output. A field added to one branch needs its counterpart in the
// other.
Record BatchRowRecord(const BatchResult& result, bool timing) {
  const BatchItem& item = result.item;
  Record record;
  record.AddInt("index", item.index);
  record.Add("reference", item.reference).Add("probe", item.probe);
  record.Add("label", std::string(PairLabelName(item.label)));
  record.Add("species", item.species);
  record.Add("status", std::string(result.measurements ? "ok" : "error"));
  record.Add("error", result.error);
  if (result.measurements) {
    const PairMeasurements& pair = *result.measurements;
    // All verdict codes come before all accepted flags, so the order is verdict_code_set0,
    // verdict_code_set1 and so on, then accepted_set0 onwards. The null loops of a failed row
    // follow the same order.
    for (int set = 0; set < kThresholdSetCount; ++set) {
      record.AddInt("verdict_code_set" + std::to_string(set),
                    pair.verdictBySet[static_cast<std::size_t>(set)].code);
    }
    for (int set = 0; set < kThresholdSetCount; ++set) {
      record.Add("accepted_set" + std::to_string(set),
                 pair.verdictBySet[static_cast<std::size_t>(set)].accepted);
    }
    record.Append(PairRecord(pair));
    record.Append(WarningsRecord(pair.warnings));
    if (timing) record.Append(TimingRecord(result.steps));
  } else {
    for (int set = 0; set < kThresholdSetCount; ++set) {
      record.AddNull("verdict_code_set" + std::to_string(set));
    }
    for (int set = 0; set < kThresholdSetCount; ++set) {
      record.AddNull("accepted_set" + std::to_string(set));
    }
    // An empty measurement goes through PairRecord only for its field names, and NullRecord then
    // drops the values. The windows member is set first, so that the shape has window scores when
    // PairRecord looks at it.
    PairMeasurements shape;
    shape.probeQuality.windows = WindowScores{};
    record.Append(NullRecord(PairRecord(shape)));
    record.Append(WarningsRecord({}));
    // The zero times in kBatchSteps never reach the output as times; only the step names count
    // here, and they have to match those of a measured pair.
    if (timing) record.Append(NullRecord(TimingRecord(kBatchSteps)));
  }
  return record;
}

Record PairListRecord(const BatchItem& item) {
  Record record;
  record.AddInt("index", item.index);
  record.Add("reference", item.reference).Add("probe", item.probe);
  record.Add("label", std::string(PairLabelName(item.label))).Add("species", item.species);
  // Nothing has been measured yet, so the status rests on inputError alone. A pair listed as ok
  // can still become an error row when the batch measures it.
  record.Add("status", std::string(item.inputError.empty() ? "ok" : "error"));
  record.Add("error", item.inputError);
  return record;
}

}  // namespace tarnel_tool
