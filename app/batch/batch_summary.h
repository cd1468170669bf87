// SPDX-License-Identifier: MIT
// The error rates of a labelled batch, per threshold set.  A pair counts
// as accepted (classified live) when its verdict code is 0xFFFFFFFF, both
// tests passed; any other code rejects it.  Pairs that failed, and pairs
// without a label, take no part in the rates; nor do flagged pairs (with a
// warning) when they are to be excluded.
//   APCER of a species = its fake pairs accepted / its fake pairs
//   APCER pooled       = fake pairs accepted / fake pairs, all species
//                        together (not the APCER of ISO/IEC 30107-3, which
//                        is that of the most successful species)
//   BPCER              = live pairs rejected / live pairs
// A batch stopped before its end (Ctrl-C) says so: its rows and rates
// cover the pairs measured until then.
#pragma once

#include <array>
#include <map>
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

// The species a fake pair without one is counted under.
inline constexpr const char* kUnspecifiedSpecies = "unspecified";

class BatchSummary {
 public:
  // The sets' limits as the library has them, to tell whether they differ.
  BatchSummary(bool excludeFlagged,
               const std::array<ThresholdSet, kThresholdSetCount>& thresholdSets);

  void AddFailed() {
    ++pairs_;
    ++failed_;
  }
  void AddMeasured(PairLabel label, const std::string& species, const PairMeasurements& pair);
  // The batch stopped after `done` of its `given` pairs.
  void SetInterrupted(int done, int given) {
    interrupted_ = true;
    given_ = given;
    (void)done;
  }

  int Failed() const { return failed_; }
  bool Interrupted() const { return interrupted_; }
  // "interrupted after N of M pairs"
  std::string InterruptedText() const;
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
  int excludedFakeAccepted_ = 0;  // left out, though the verdict (its set) accepted them
  bool excludeFlagged_ = false;
  bool interrupted_ = false;
  int given_ = 0;
  std::array<ThresholdSet, kThresholdSetCount> thresholdSets_{};
  std::array<SetRates, kThresholdSetCount> sets_{};
  // Per species: fakeTotal and fakeAccepted of each set.
  std::map<std::string, std::array<SetRates, kThresholdSetCount>> species_;
};

}  // namespace tarnel_app
