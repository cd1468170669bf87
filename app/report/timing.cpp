// SPDX-License-Identifier: MIT
#include "report/timing.h"

#include <cstdio>

namespace tarnel_app {

// Turns step times into record fields and into one line of text, and AppendTiming adds both forms
// to an existing result.
Record TimingRecord(const std::vector<StepTime>& steps) {
  Record record;
  for (const StepTime& step : steps) record.Add("time_" + step.step + "_ms", step.milliseconds);
  return record;
}

std::string TimingText(const std::vector<StepTime>& steps) {
  std::string out = "timing:";
  char item[512];
  for (const StepTime& step : steps) {
    std::snprintf(item, sizeof item, " %s %.3f ms;", step.step.c_str(), step.milliseconds);
    out += item;
  }
  // Overwrites the last character: the final semicolon becomes the line end, or the colon when
  // there are no steps.
  out.back() = '\n';
  return out;
}

void AppendTiming(const std::vector<StepTime>& steps, Record& record, std::string& text) {
  record.Append(TimingRecord(steps));
  text += TimingText(steps);
}

}  // namespace tarnel_app
