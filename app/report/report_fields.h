// SPDX-License-Identifier: MIT
// The records of each report, with their stable field names.
#pragma once

#include <string>
#include <vector>

#include "measure/measurements.h"
#include "measure/pair_analysis.h"
#include "report/record.h"

namespace tarnel_app {

std::string VerdictHex(int32_t code);

Record QualityRecord(const QualityScores& quality);
Record PairRecord(const PairMeasurements& pair);
Record StatisticsRecord(const RegionStatistics& stats);
// The fields `warnings` (the codes) and `warnings_text` (the sentences joined
// by "; ", "" when none).
Record WarningsRecord(const std::vector<Warning>& warnings);
// The analyze record: the two file names, the measurements and the warnings.
Record AnalyzeRecord(const PairFiles& files, const PairMeasurements& pair);

// The same fields with every value null, for a row whose pair failed.
Record NullRecord(const Record& shape);

}  // namespace tarnel_app
