// SPDX-License-Identifier: MIT
#include "batch/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/errors.h"
#include "io/temporary_files.h"
#include "measure/pair_analysis.h"

namespace tarnel_app {
namespace {

// The items read and not yet delivered: waiting, being measured, or
// measured and waiting for the ones before them.
class Window {
 public:
  // Hands an item to the workers.
  void Put(std::size_t index, BatchItem item) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.emplace_back(index, std::move(item));
    }
    changed_.notify_all();
  }
  // A worker's next item; false when the input has ended and none is left.
  bool Take(std::size_t& index, BatchItem& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_.empty() || ended_; });
    if (waiting_.empty()) return false;
    index = waiting_.front().first;
    item = std::move(waiting_.front().second);
    waiting_.pop_front();
    return true;
  }
  void Done(std::size_t index, BatchResult result) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(index, std::move(result));
    }
    changed_.notify_all();
  }
  // Waits for the result at index and takes it; nothing when stop is set
  // first (looked at every 50 ms: a signal handler cannot wake the wait).
  std::optional<BatchResult> Result(std::size_t index, const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (done_.count(index) == 0) {
      if (stop != nullptr && stop->load()) return std::nullopt;
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    BatchResult result = std::move(done_.at(index));
    done_.erase(index);
    return result;
  }
  // No more items: the workers end once the waiting ones are taken; with
  // drop, those are dropped.
  void End(bool drop) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      if (drop) waiting_.clear();
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, BatchItem>> waiting_;
  std::map<std::size_t, BatchResult> done_;
  bool ended_ = false;
};

void Work(const BatchSettings& settings, Window& window) {
  BlockTerminatingSignalsInThisThread();  // they go to the thread writing the outputs
  BatchWorker worker(settings);
  std::size_t index = 0;
  BatchItem item;
  while (window.Take(index, item)) window.Done(index, worker.Measure(item));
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

std::size_t ItemsInFlight(int jobs) {
  return 4 * static_cast<std::size_t>(std::max(jobs, 1)) + 16;
}

std::size_t RunBatchStream(const std::function<bool(BatchItem&)>& next,
                           const BatchSettings& settings,
                           const std::function<void(const BatchResult&)>& deliver,
                           const std::atomic<bool>* stop) {
  const auto stopped = [&] { return stop != nullptr && stop->load(); };
  Window window;
  const std::size_t limit = ItemsInFlight(settings.jobs);
  std::vector<std::jthread> workers;
  for (int w = 0; w < std::max(1, settings.jobs); ++w) {
    workers.emplace_back([&] { Work(settings, window); });
  }
  std::size_t delivered = 0;
  try {
    std::size_t read = 0;
    bool ended = false;
    for (;;) {
      BatchItem item;
      while (!ended && read - delivered < limit && !stopped()) {
        if (!next(item)) {
          ended = true;
          window.End(false);
          break;
        }
        window.Put(read++, std::move(item));
        item = BatchItem{};
      }
      if (delivered == read) break;
      std::optional<BatchResult> result = window.Result(delivered, stop);
      if (!result) {
        window.End(true);  // the pairs being measured end; the others are dropped
        break;
      }
      ++delivered;
      deliver(*result);
    }
  } catch (...) {
    window.End(true);
    throw;  // the workers end their pair and are joined
  }
  return delivered;
}

std::size_t RunBatch(const std::vector<BatchItem>& items, const BatchSettings& settings,
                     const std::function<void(const BatchResult&)>& deliver,
                     const std::atomic<bool>* stop) {
  std::size_t at = 0;
  BatchSettings used = settings;
  used.jobs = std::max(1, std::min(settings.jobs, static_cast<int>(std::max<std::size_t>(
                                                      items.size(), 1))));
  return RunBatchStream(
      [&](BatchItem& item) {
        if (at == items.size()) return false;
        item = items[at++];
        return true;
      },
      used, deliver, stop);
}

}  // namespace tarnel_app
