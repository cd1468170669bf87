// SPDX-License-Identifier: MIT
// A labelled synthetic set: live pairs in DIR/live, fakes in
// DIR/fake/<species>, each pair NNNN-reference and NNNN-probe (one number per
// pair across the set), every pair drawn from its own seed, which comes from
// the set's seed and the pair's number.  The set is written into a temporary
// folder beside DIR and renamed onto it when complete, so a failed or
// interrupted run leaves nothing; DIR must be new or an empty folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/frame.h"
#include "synth/synth.h"

namespace tarnel_app {

struct DatasetRequest {
  std::string folder;
  int32_t pairs = 0;
  uint64_t seed = 1;
  double liveFraction = 0.5;
  std::vector<SynthSpecies> species;  // the fakes' species, in turn; empty: all
  Point centre = kDefaultCentre;
  FrameSize size = kSensorFrameSize;
  FileFormat format = FileFormat::raw;
  unsigned jobs = 0;  // worker threads; 0: one per processor
};

struct DatasetPair {
  int32_t number = 0;  // 1 ... pairs
  SynthKind kind = SynthKind::live;
  SynthSpecies species = kDefaultSpecies;
  uint64_t seed = 0;      // synth --kind ... --species ... --seed SEED gives the same pair
  std::string reference;  // paths from the set's folder
  std::string probe;
};

// The pairs of a set, live first, then the fakes with their species in turn.
std::vector<DatasetPair> PlanDataset(const DatasetRequest& request);

// Bytes the set's files take (raw and PGM; PNG files are smaller).
uint64_t DatasetBytes(const DatasetRequest& request);

// Writes the planned set.  Throws OutputError naming the folder and the
// problem (existing content, no room, a failed write); leaves nothing behind.
void WriteDataset(const DatasetRequest& request, const std::vector<DatasetPair>& pairs);

}  // namespace tarnel_app
