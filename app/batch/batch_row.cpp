// SPDX-License-Identifier: MIT
#include "batch/batch_row.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report/report_fields.h"
#include "report/timing.h"

namespace tarnel_app {
namespace {

// Step names of a measured pair, so that failed rows get the same fields.
const std::vector<StepTime> kBatchSteps = {
    {"load_reference", 0}, {"load_probe", 0}, {"reference_pass", 0}, {"comparison_pass", 0},
    {"verdict", 0},        {"quality", 0},    {"total", 0}};

// The one place a label's text is made, "fake" with species "gelatin" giving "fake:gelatin".
// LabelWidth measures this text and LabelColumn pads it, so both must go through here or the
// columns drift.
std::string ShownLabel(const BatchItem& item) {
  std::string label = PairLabelName(item.label);
  if (!item.species.empty()) label += ":" + item.species;
  return ShownText(label);
}

// The width is a minimum: taking the larger of the two sizes keeps resize from cutting a label
// wider than the column. With width 12, "live" gets 8 spaces and then the 2 that part the columns.
// Sizes are in bytes.
std::string LabelColumn(const BatchItem& item, std::size_t width) {
  std::string label = ShownLabel(item);
  label.resize(std::max(width, label.size()), ' ');
  return label + "  ";
}

// An index of more than five digits widens its own row instead of being cut.
std::string IndexColumn(const BatchItem& item) {
  char index[16];
  std::snprintf(index, sizeof index, "%5d  ", item.index);
  return index;
}

std::string PairNames(const BatchItem& item) {
  return ShownText(item.reference) + " -> " + ShownText(item.probe);
}

// The subject and the attributes the input gives, in every row.
void AddPairFacts(Record& record, const BatchItem& item) {
  record.Add("subject", item.subject);
  for (const auto& [name, value] : item.attributes) record.Add(name, value);
}

}  // namespace

// Both branches must add the same names in the same order, since every row is to have the same
// fields; a field added to one needs its null twin in the other. The presence of measurements
// decides the status, not the error text.
Record BatchRowRecord(const BatchResult& result, bool timing) {
  const BatchItem& item = result.item;
  Record record;
  record.AddInt("index", item.index);
  record.Add("reference", item.reference).Add("probe", item.probe);
  record.Add("label", std::string(PairLabelName(item.label)));
  record.Add("species", item.species);
  AddPairFacts(record, item);
  record.Add("status", std::string(result.measurements ? "ok" : "error"));
  record.Add("error", result.error);
  if (result.measurements) {
    const PairMeasurements& pair = *result.measurements;
    // Two loops, so that the codes of all sets stand together before the accepted flags; the
    // failed branch repeats this order.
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
    // An empty measurement is sent through PairRecord just for its field names, and NullRecord
    // blanks the values. Fields added to PairRecord thus reach failed rows without a second list
    // here.
    PairMeasurements shape;
    // Filled in so that the window scores, too, have their place among the null fields.
    shape.probeQuality.windows = WindowScores{};
    record.Append(NullRecord(PairRecord(shape)));
    record.Append(WarningsRecord({}));
    // A failed pair has no finished steps to take names from, so kBatchSteps supplies them; its
    // names and order have to match those of a measured pair.
    if (timing) record.Append(NullRecord(TimingRecord(kBatchSteps)));
  }
  return record;
}

// No frame is opened here: the status rests on inputError alone, so a pair listed as ok can still
// fail when it is measured.
Record PairListRecord(const BatchItem& item) {
  Record record;
  record.AddInt("index", item.index);
  record.Add("reference", item.reference).Add("probe", item.probe);
  record.Add("label", std::string(PairLabelName(item.label))).Add("species", item.species);
  AddPairFacts(record, item);
  record.Add("status", std::string(item.inputError.empty() ? "ok" : "error"));
  record.Add("error", item.inputError);
  return record;
}

// An empty list gives the starting width of 4.
std::size_t LabelWidth(const std::vector<BatchItem>& items) {
  std::size_t width = 4;  // live, fake
  for (const BatchItem& item : items) width = std::max(width, ShownLabel(item).size());
  return width;
}

std::string BatchRowText(const BatchResult& result, std::size_t labelWidth) {
  const BatchItem& item = result.item;
  std::string text = IndexColumn(item);
  if (result.measurements) {
    const PairMeasurements& pair = *result.measurements;
    char verdict[96];
    // Both verdict words have eight letters, so the code after them lines up. The word and the
    // code come from pair.verdict, the A/R letters from verdictBySet. Three sets are written out
    // here, while BatchRowRecord loops to kThresholdSetCount, so a change of that count has to be
    // made here by hand.
    std::snprintf(verdict, sizeof verdict, "%-8s  %s  sets 0/1/2: %s/%s/%s  ",
                  pair.verdict.accepted ? "accepted" : "rejected",
                  VerdictHex(pair.verdict.code).c_str(), pair.verdictBySet[0].accepted ? "A" : "R",
                  pair.verdictBySet[1].accepted ? "A" : "R",
                  pair.verdictBySet[2].accepted ? "A" : "R");
    // The status texts "ok", "ERROR" and, in PairListText, "pair" are each padded to seven
    // characters, which keeps the label column in place.
    text += "ok     " + LabelColumn(item, labelWidth) + verdict + PairNames(item) + "\n";
    for (const Warning& warning : pair.warnings) {
      // Seven spaces, the width of the index column, put the warning under the status.
      text += "       WARNING  " + warning.text + " [" + warning.code + "]\n";
    }
  } else {
    text += "ERROR  " + LabelColumn(item, labelWidth) + ShownText(result.error) + "\n";
  }
  return text;
}

std::string PairListText(const BatchItem& item, std::size_t labelWidth) {
  return IndexColumn(item) + (item.inputError.empty() ? "pair   " : "ERROR  ") +
         LabelColumn(item, labelWidth) +
         (item.inputError.empty() ? PairNames(item) : ShownText(item.inputError)) + "\n";
}

}  // namespace tarnel_app
