// SPDX-License-Identifier: MIT
// A watch: a source's thread pairs frames as they arrive and queues them
// (watch_queue.h: bounded, the oldest dropped and counted when full); the
// caller takes each pair, measured, with Next.  Stop ends the source from
// any thread, a signal handler too (it writes to StopDescriptor); the
// destructor stops and joins the thread and closes every descriptor.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include "batch/batch_runner.h"
#include "batch/batch_summary.h"
#include "report/record.h"
#include "watch/watch_queue.h"
#include "watch/watch_source.h"

namespace tarnel_app {

struct WatchResult {
  BatchResult batch;
  std::chrono::system_clock::time_point arrived;  // when the pair's last frame arrived
  double latencyMs = 0.0;                         // from then to its result
};

class Watcher {
 public:
  // Opens the source and starts its thread; throws InputError.
  Watcher(const WatchOptions& options, const BatchSettings& settings);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Ends the source: the pairs already queued are still given, then the
  // files still waiting for a partner as failed pairs.  Safe in a signal
  // handler.
  void Stop() noexcept;
  int StopDescriptor() const { return stopDescriptor_; }

  // The next pair, measured; nothing once the watch has ended.
  std::optional<WatchResult> Next();
  // The same, waiting at most timeout: nothing when none came in time too
  // (Ended tells which).
  std::optional<WatchResult> NextFor(std::chrono::milliseconds timeout);
  bool Ended() const { return queue_.Ended(); }
  std::size_t Dropped() const { return queue_.Dropped(); }

 private:
  void Deliver(ArrivedPair pair);
  WatchResult Measure(ArrivedPair pair);

  WatchOptions options_;
  BatchSettings settings_;
  int stopDescriptor_ = -1;
  std::unique_ptr<FrameSource> source_;
  DropOldestQueue<ArrivedPair> queue_;
  BatchWorker worker_;                           // pairs of files
  std::unique_ptr<MeasurementSession> session_;  // pairs from a stream, made when needed
  int nextIndex_ = 1;
  std::thread thread_;
};

// The batch row's fields, then arrived (UTC, ISO 8601 to the millisecond)
// and latency_ms.
Record WatchRowRecord(const WatchResult& result, bool timing);
std::string WatchRowText(const WatchResult& result);

// A batch summary with the count of dropped pairs.
class WatchSummary {
 public:
  WatchSummary(bool excludeFlagged,
               const std::array<ThresholdSet, kThresholdSetCount>& thresholdSets)
      : batch_(excludeFlagged, thresholdSets) {}
  void Add(const WatchResult& result);
  void SetDropped(std::size_t dropped) { dropped_ = dropped; }
  int Failed() const { return batch_.Failed(); }
  OrderedJson Json() const;
  std::string Text() const;

 private:
  BatchSummary batch_;
  std::size_t dropped_ = 0;
};

}  // namespace tarnel_app
