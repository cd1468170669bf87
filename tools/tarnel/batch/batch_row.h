// SPDX-License-Identifier: MIT
// The record of one batch row: the pair's place, label, species and status,
// its verdict under every threshold set, then the analyze fields (null in a
// failed row, whose warnings are an empty list, so that every row has the
// same fields).
#pragma once

#include "batch/batch_runner.h"
#include "report/record.h"

namespace tarnel_tool {

Record BatchRowRecord(const BatchResult& result, bool timing);

// A pair as --list-pairs shows it, before anything is measured: index,
// reference, probe, label, species, status (ok, or error when the files do
// not form a pair) and error.
Record PairListRecord(const BatchItem& item);

}  // namespace tarnel_tool
