// SPDX-License-Identifier: MIT
#include "measure/pair_analysis.h"

#include "common/errors.h"
#include "io/frame_io.h"

namespace tarnel_app {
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
  result.probe = std::move(probe.frame);
  return result;
}

namespace {

PairMeasurements ReadAndMeasure(MeasurementSession& session, const PairFiles& files,
                                FrameSize rawSize, int32_t thresholdSet, StepTimer& timer,
                                const WarningLimits& limits, InputFormat inputFormat,
                                FrameAccess access, FrameReader& referenceReader,
                                FrameReader& probeReader) {
  const FrameView reference = referenceReader.Read(files.reference, rawSize, inputFormat, access);
  timer.Mark("load_reference");
  const FrameView probe = probeReader.Read(files.probe, rawSize, inputFormat, access);
  timer.Mark("load_probe");
  return MeasureFramePair(session, reference, probe, files, thresholdSet, timer, limits);
}

// Unmaps both frames however the measurement ends.
struct ReleaseAtEnd {
  FrameReader& reference;
  FrameReader& probe;
  ~ReleaseAtEnd() {
    reference.Release();
    probe.Release();
  }
};

}  // namespace

PairMeasurements AnalyzePairFiles(MeasurementSession& session, const PairFiles& files,
                                  FrameSize rawSize, int32_t thresholdSet, StepTimer& timer,
                                  const WarningLimits& limits, InputFormat inputFormat,
                                  FrameReader& referenceReader, FrameReader& probeReader) {
  const ReleaseAtEnd release{referenceReader, probeReader};
  const auto vanished = [&] { return referenceReader.Vanished() || probeReader.Vanished(); };
  try {
    PairMeasurements measured =
        ReadAndMeasure(session, files, rawSize, thresholdSet, timer, limits, inputFormat,
                       FrameAccess::mapped, referenceReader, probeReader);
    if (!vanished()) return measured;
  } catch (const RunFailure&) {
    if (!vanished()) throw;
  }
  timer = StepTimer();
  return ReadAndMeasure(session, files, rawSize, thresholdSet, timer, limits, inputFormat,
                        FrameAccess::read, referenceReader, probeReader);
}

PairMeasurements MeasureFramePair(MeasurementSession& session, FrameView reference, FrameView probe,
                                  const PairFiles& names, int32_t thresholdSet, StepTimer& timer,
                                  const WarningLimits& limits) {
  PairMeasurements measurements =
      session.MeasurePair(reference, probe, thresholdSet, timer, names.reference, names.probe);
  measurements.warnings = PairWarnings(measurements, {probe.width, probe.height}, limits);
  return measurements;
}

}  // namespace tarnel_app
