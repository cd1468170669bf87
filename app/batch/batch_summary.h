// SPDX-License-Identifier: MIT
// The error rates of a labelled batch, per threshold set.  A pair counts
// as accepted (classified live) when its verdict code is 0xFFFFFFFF, both
// tests passed; any other code rejects it.  Pairs that failed, and pairs
// without a label, take no part in the rates; nor do flagged pairs (with a
// warning) when they are to be excluded.
//   APCER = fake pairs accepted / fake pairs
//   BPCER = live pairs rejected / live pairs
#pragma once

#include <array>
#include <optional>
#include <string>

#include "batch/batch_input.h"
#include "measure/measurements.h"
#include "report/json_type.h"

namespace tarnel_app {

struct SetRates {
  int fakeTotal = 0;
  int fakeAccepted = 0;
  int liveTotal = 0;
  int liveRejected = 0;
  std::optional<double> Apcer() const;
  std::optional<double> Bpcer() const;
};

class BatchSummary {
 public:
  // The sets' limits as the library has them, to tell whether they differ.
  BatchSummary(bool excludeFlagged,
               const std::array<ThresholdSet, kThresholdSetCount>& thresholdSets);

  void AddFailed() {
    ++pairs_;
    ++failed_;
  }
  void AddMeasured(PairLabel label, const PairMeasurements& pair);

  int Failed() const { return failed_; }
  OrderedJson Json() const;
  std::string Text() const;

 private:
  int pairs_ = 0;
  int failed_ = 0;
  int live_ = 0;
  int fake_ = 0;
  int unlabelled_ = 0;
  int flagged_ = 0;
  int excludedFlagged_ = 0;
  bool excludeFlagged_ = false;
  std::array<ThresholdSet, kThresholdSetCount> thresholdSets_{};
  std::array<SetRates, kThresholdSetCount> sets_{};
};

}  // namespace tarnel_app
