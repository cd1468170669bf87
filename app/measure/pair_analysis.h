// SPDX-License-Identifier: MIT
// The analysis of one reference and probe pair from files, shared by
// analyze, render, batch and demo.
#pragma once

#include <string>
#include <vector>

#include "io/frame.h"
#include "io/frame_io.h"
#include "measure/measurements.h"
#include "measure/step_timer.h"
#include "measure/warnings.h"

namespace tarnel_app {

struct PairFiles {
  std::string reference;
  std::string probe;
};

struct PairResult {
  Frame probe;
  PairMeasurements measurements;
};

// Loads both frames, measures them and checks the result (the pair's
// warnings).  Marks "load_reference", "load_probe", then the measurement
// steps.  Throws InputError for a frame that cannot be read or measured,
// LibraryError when the library refuses a call.
PairResult AnalyzePairFiles(MeasurementSession& session, const PairFiles& files, FrameSize rawSize,
                            int32_t thresholdSet, StepTimer& timer,
                            const WarningLimits& limits = {},
                            InputFormat inputFormat = InputFormat::automatic);

// The same for one batch worker, pair after pair: the frames are read into
// the readers' buffers, reused from pair to pair.
PairMeasurements AnalyzePairFiles(MeasurementSession& session, const PairFiles& files,
                                  FrameSize rawSize, int32_t thresholdSet, StepTimer& timer,
                                  const WarningLimits& limits, InputFormat inputFormat,
                                  FrameReader& referenceReader, FrameReader& probeReader);

// Measures two frames already in memory (names as the files they came
// from, for messages) and checks the result: the pair's warnings.
PairMeasurements MeasureFramePair(MeasurementSession& session, const Frame& reference,
                                  const Frame& probe, const PairFiles& names, int32_t thresholdSet,
                                  StepTimer& timer, const WarningLimits& limits = {});

}  // namespace tarnel_app
