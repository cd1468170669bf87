// SPDX-License-Identifier: MIT
// --timing: the steps' times as fields time_<step>_ms and as a line of text.
// Every command and every batch row reports its times through these.
#pragma once

#include <string>
#include <vector>

#include "measure/step_timer.h"
#include "report/record.h"

namespace tarnel_app {

// time_<step>_ms for each step.
Record TimingRecord(const std::vector<StepTime>& steps);

// "timing: load 1.234 ms; ...; total 5.678 ms"
std::string TimingText(const std::vector<StepTime>& steps);

// Appends the steps' fields to a result's record and their line to its text.
void AppendTiming(const std::vector<StepTime>& steps, Record& record, std::string& text);

}  // namespace tarnel_app
