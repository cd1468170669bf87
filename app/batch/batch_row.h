// SPDX-License-Identifier: MIT
// The record of one batch row: the pair's place, label, species and status,
// its verdict under every threshold set, then the analyze fields (null in a
// failed row, whose warnings are an empty list, so that every row has the
// same fields), and the readable row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "report/record.h"

namespace tarnel_app {

Record BatchRowRecord(const BatchResult& result, bool timing);

// A pair as --list-pairs shows it, before anything is measured: index,
// reference, probe, label, species, status (ok, or error when the files do
// not form a pair) and error.
Record PairListRecord(const BatchItem& item);

// The readable rows: index, status, label (padded to labelWidth) and the
// pair's names or its error, a measured row with its verdicts and a line
// for each warning.
std::string BatchRowText(const BatchResult& result, std::size_t labelWidth);
std::string PairListText(const BatchItem& item, std::size_t labelWidth);
// The label column is as wide as the widest label (fake:gelatin), so that
// the text rows stay aligned.
std::size_t LabelWidth(const std::vector<BatchItem>& items);

}  // namespace tarnel_app
