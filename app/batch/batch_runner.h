// SPDX-License-Identifier: MIT
// Measures the pairs of a batch on worker threads.  Each worker has its own
// library objects; results are handed on strictly in input order, whatever
// the number of workers.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "io/frame_io.h"
#include "measure/measurements.h"
#include "measure/step_timer.h"
#include "measure/warnings.h"

namespace tarnel_app {

struct BatchResult {
  BatchItem item;
  std::optional<PairMeasurements> measurements;  // absent when the pair failed
  std::string error;
  std::vector<StepTime> steps;
};

struct BatchSettings {
  Point centre;
  FrameSize rawSize;
  int32_t thresholdSet = 0;
  int jobs = 1;
  WarningLimits limits;
  InputFormat inputFormat = InputFormat::automatic;
};

// One worker's state, kept from pair to pair (and, in the Python package,
// from chunk to chunk): its library objects and the buffers its frames are
// read into, so a worker allocates no frame-sized block per pair.  Used by
// one thread at a time.
class BatchWorker {
 public:
  explicit BatchWorker(const BatchSettings& settings);
  ~BatchWorker();
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  const BatchSettings& Settings() const { return settings_; }
  // A pair that cannot be read or measured gives a result with its error.
  BatchResult Measure(const BatchItem& item);

 private:
  BatchSettings settings_;
  std::unique_ptr<MeasurementSession> session_;
  std::string sessionError_;
  FrameReader referenceReader_;
  FrameReader probeReader_;
};

// Calls deliver once per item, in input order, on the calling thread.  When
// stop becomes true (a signal handler may set it) no further pair is
// started and delivery ends after the pairs in order so far; both return
// how many were delivered.
std::size_t RunBatch(const std::vector<BatchItem>& items, const BatchSettings& settings,
                     const std::function<void(const BatchResult&)>& deliver,
                     const std::atomic<bool>* stop = nullptr);

// The same for items read one at a time by next (false at the end), on the
// calling thread, while the workers measure: at most ItemsInFlight(jobs)
// items are read and not yet delivered, so memory stays flat whatever the
// number of items; a slow deliver holds the reading back.  An exception from
// next or deliver stops the workers and is passed on.
std::size_t RunBatchStream(const std::function<bool(BatchItem&)>& next,
                           const BatchSettings& settings,
                           const std::function<void(const BatchResult&)>& deliver,
                           const std::atomic<bool>* stop = nullptr);

std::size_t ItemsInFlight(int jobs);

}  // namespace tarnel_app
