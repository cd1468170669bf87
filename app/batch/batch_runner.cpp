// SPDX-License-Identifier: MIT
#include "batch/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "io/temporary_files.h"
#include "measure/pair_analysis.h"

namespace tarnel_app {
namespace {

class ResultQueue {
 public:
  explicit ResultQueue(std::size_t count) : results_(count) {}

  void Put(std::size_t index, BatchResult result) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      results_[index] = std::make_unique<BatchResult>(std::move(result));
    }
    ready_.notify_one();
  }

  // Waits for the result at index and takes it; null when stop is set first
  // (looked at every 50 ms: a signal handler cannot wake the wait).
  std::unique_ptr<BatchResult> Take(std::size_t index, const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (results_[index] == nullptr) {
      if (stop != nullptr && stop->load()) return nullptr;
      ready_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(results_[index]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<BatchResult>> results_;
};

void Work(const std::vector<BatchItem>& items, const BatchSettings& settings,
          std::atomic<std::size_t>& next, ResultQueue& queue, const std::atomic<bool>* stop) {
  BlockTerminatingSignalsInThisThread();  // they go to the thread writing the outputs
  BatchWorker worker(settings);
  for (std::size_t index = next++; index < items.size(); index = next++) {
    if (stop != nullptr && stop->load()) return;
    queue.Put(index, worker.Measure(items[index]));
  }
}

}  // namespace

BatchWorker::BatchWorker(const BatchSettings& settings) : settings_(settings) {
  try {
    session_ = std::make_unique<MeasurementSession>(settings.centre, kSensorFrameSize.width,
                                                    kSensorFrameSize.height);
  } catch (const RunFailure& error) {
    sessionError_ = error.what();
  }
}

BatchWorker::~BatchWorker() = default;

BatchResult BatchWorker::Measure(const BatchItem& item) {
  BatchResult result;
  result.item = item;
  if (!item.inputError.empty()) {
    result.error = item.inputError;
    return result;
  }
  if (session_ == nullptr) {
    result.error = sessionError_;
    return result;
  }
  StepTimer timer;
  try {
    result.measurements = AnalyzePairFiles(
        *session_, {item.reference, item.probe}, settings_.rawSize, settings_.thresholdSet, timer,
        settings_.limits, settings_.inputFormat, referenceReader_, probeReader_);
    result.steps = timer.Finish();
    std::vector<Warning>& warnings = result.measurements->warnings;
    warnings.insert(warnings.end(), item.notes.begin(), item.notes.end());
  } catch (const RunFailure& error) {
    result.error = error.what();
  } catch (const std::bad_alloc&) {
    result.error = "out of memory";
  } catch (const std::exception& error) {
    result.error = std::string("unexpected failure: ") + error.what();
  }
  return result;
}

std::size_t RunBatch(const std::vector<BatchItem>& items, const BatchSettings& settings,
                     const std::function<void(const BatchResult&)>& deliver,
                     const std::atomic<bool>* stop) {
  ResultQueue queue(items.size());
  std::atomic<std::size_t> next{0};
  const int workerCount = std::max(
      1, std::min(settings.jobs, static_cast<int>(std::max<std::size_t>(items.size(), 1))));
  std::vector<std::jthread> workers;
  for (int w = 0; w < workerCount; ++w) {
    workers.emplace_back([&] { Work(items, settings, next, queue, stop); });
  }
  std::size_t delivered = 0;
  for (; delivered < items.size(); ++delivered) {
    const std::unique_ptr<BatchResult> result = queue.Take(delivered, stop);
    if (result == nullptr) break;
    deliver(*result);
  }
  return delivered;
}

}  // namespace tarnel_app
