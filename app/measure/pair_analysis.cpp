// SPDX-License-Identifier: MIT
#include "measure/pair_analysis.h"

#include "io/frame_io.h"

namespace tarnel_app {
// Turns a reference and a probe frame into measurements with their warnings. Both file-based entry
// points load the reference, then the probe, mark each load on the timer, and pass the frames to
// MeasureFramePair, which has the session measure them and derives the warnings from the result.
// One form also hands the probe frame back, the other returns the measurements alone.
PairResult AnalyzePairFiles(MeasurementSession& session, const PairFiles& files, FrameSize rawSize,
                            int32_t thresholdSet, StepTimer& timer, const WarningLimits& limits,
                            InputFormat inputFormat) {
  const LoadedFrame reference = LoadFrame(files.reference, rawSize, inputFormat);
  timer.Mark("load_reference");
  LoadedFrame probe = LoadFrame(files.probe, rawSize, inputFormat);
  timer.Mark("load_probe");
  PairResult result;
  result.measurements =
      MeasureFramePair(session, reference.frame, probe.frame, files, thresholdSet, timer, limits);
  // Moved only after measuring, which still reads the probe; the reference is dropped on return.
  result.probe = std::move(probe.frame);
  return result;
}

PairMeasurements AnalyzePairFiles(MeasurementSession& session, const PairFiles& files,
                                  FrameSize rawSize, int32_t thresholdSet, StepTimer& timer,
                                  const WarningLimits& limits, InputFormat inputFormat,
                                  FrameReader& referenceReader, FrameReader& probeReader) {
  const LoadedFrame& reference = referenceReader.Read(files.reference, rawSize, inputFormat);
  timer.Mark("load_reference");
  // Both frames are in use at once, so the two readers must be different objects, each with its
  // own buffer.
  const LoadedFrame& probe = probeReader.Read(files.probe, rawSize, inputFormat);
  timer.Mark("load_probe");
  return MeasureFramePair(session, reference.frame, probe.frame, files, thresholdSet, timer,
                          limits);
}

PairMeasurements MeasureFramePair(MeasurementSession& session, const Frame& reference,
                                  const Frame& probe, const PairFiles& names, int32_t thresholdSet,
                                  StepTimer& timer, const WarningLimits& limits) {
  PairMeasurements measurements =
      session.MeasurePair(reference, probe, thresholdSet, timer, names.reference, names.probe);
  // The geometry checks get the probe's size, not the reference's.
  measurements.warnings = PairWarnings(measurements, {probe.width, probe.height}, limits);
  return measurements;
}

}  // namespace tarnel_app
