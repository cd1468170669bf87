// SPDX-License-Identifier: MIT
// The records of each report, with their stable field names.
#pragma once

#include <string>
#include <vector>

#include "measure/measurements.h"
#include "measure/step_timer.h"
#include "report/record.h"

namespace tarnel_tool {

std::string VerdictHex(int32_t code);

Record QualityRecord(const QualityScores& quality);
Record PairRecord(const PairMeasurements& pair);
Record StatisticsRecord(const RegionStatistics& stats);
// time_<step>_ms for each step.
Record TimingRecord(const std::vector<StepTime>& steps);

// The same fields with every value null, for a row whose pair failed.
Record NullRecord(const Record& shape);

}  // namespace tarnel_tool
