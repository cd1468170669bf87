// SPDX-License-Identifier: MIT
#include "watch/watcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "batch/batch_row.h"
#include "common/errors.h"
#include "common/messages.h"
#include "measure/pair_analysis.h"

namespace tarnel_app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs a frame source on its own thread and measures the pairs on the caller's. The source hands
// each pair to Deliver, which stamps, numbers and queues it; Next and NextFor take pairs off the
// queue and measure them before returning. An event descriptor tells the source to stop, and
// closing the queue after the source has ended tells the caller that nothing more will come. The
// functions at the end turn results into rows and a summary.
int MakeStopDescriptor() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    throw InputError(std::string("cannot make an event descriptor: ") + std::strerror(errno));
  return fd;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
  // Split into whole seconds for gmtime_r and a remainder for the fraction: 1234 ms gives second 1
  // and .234.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(milliseconds % 1000));
  return text;
}

}  // namespace

Watcher::Watcher(const WatchOptions& options, const BatchSettings& settings)
    : options_(options),
      settings_(settings),
      stopDescriptor_(MakeStopDescriptor()),
      queue_(options.queueLength),
      worker_(settings) {
  try {
    source_ = OpenFrameSource(options_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    close(stopDescriptor_);
    throw;
  }
  // Started last, when the source and the queue it uses exist.
  thread_ = std::thread([this] {
    source_->Run(stopDescriptor_, [this](ArrivedPair pair) { Deliver(std::move(pair)); });
    // Runs once the source has delivered its last pair; without it Next would wait forever on an
    // empty queue.
    queue_.Close();
  });
}

// The order matters: without Stop the join could wait on a source that never ends, and the
// descriptor stays open until the thread that watches it is gone.
Watcher::~Watcher() {
  Stop();
  if (thread_.joinable()) thread_.join();
  source_.reset();
  close(stopDescriptor_);
}

void Watcher::Stop() noexcept {
  const uint64_t one = 1;
  // An eventfd write of 8 bytes; nothing to do when it fails (already full).
  [[maybe_unused]] const ssize_t written = write(stopDescriptor_, &one, sizeof one);
}

void Watcher::Deliver(ArrivedPair pair) {
  // The steady clock serves the latency, which a change of the system time must not disturb; the
  // wall clock serves the time shown.
  pair.completed = SteadyClock::now();
  pair.completedWall = std::chrono::system_clock::now();
  // Numbered before the push, so a dropped pair leaves a gap: with 8 queued, pair 9 pushes out
  // pair 1 and the results go on from 2. Only the source's thread touches nextIndex_.
  pair.item.index = nextIndex_++;
  if (std::optional<ArrivedPair> dropped = queue_.Push(std::move(pair))) {
    const BatchItem& item = dropped->item;
    WriteMessage("pair " + std::to_string(item.index) + " (" + Utf8Text(item.reference) + " -> " +
                 Utf8Text(item.probe) + ") dropped: the measuring fell behind the arrivals (" +
                 std::to_string(queue_.Capacity()) + " pairs queued)");
  }
}

std::optional<WatchResult> Watcher::Next() {
  std::optional<ArrivedPair> pair = queue_.Pop();
  if (!pair) return std::nullopt;
  return Measure(std::move(*pair));
}

std::optional<WatchResult> Watcher::NextFor(std::chrono::milliseconds timeout) {
  std::optional<ArrivedPair> pair = queue_.PopFor(timeout);
  if (!pair) return std::nullopt;
  return Measure(std::move(*pair));
}

WatchResult Watcher::Measure(ArrivedPair pair) {
  WatchResult result;
  result.arrived = pair.completedWall;
  // Pairs of files, and pairs that arrived with an error, go to the batch worker; only intact
  // stream pairs are decoded below.
  if (!pair.inMemory || !pair.item.inputError.empty()) {
    result.batch = worker_.Measure(pair.item);
  } else {
    result.batch.item = pair.item;
    StepTimer timer;
    try {
      // Made at the first stream pair and kept for later ones. Inside the try, so a failure to
      // make it becomes this pair's error and the next pair tries again.
      if (!session_) {
        session_ = std::make_unique<MeasurementSession>(settings_.centre, kSensorFrameSize.width,
                                                        kSensorFrameSize.height);
      }
      const LoadedFrame reference =
          DecodeFrame(std::move(pair.referenceBytes), pair.item.reference, settings_.rawSize,
                           settings_.inputFormat);
      timer.Mark("load_reference");
      const LoadedFrame probe = DecodeFrame(std::move(pair.probeBytes), pair.item.probe,
                                                 settings_.rawSize, settings_.inputFormat);
      timer.Mark("load_probe");
      result.batch.measurements = MeasureFramePair(*session_, reference.frame, probe.frame,
                                                   {pair.item.reference, pair.item.probe},
                                                   settings_.thresholdSet, timer, settings_.limits);
      result.batch.steps = timer.Finish();
    } catch (const RunFailure& error) {
      result.batch.error = error.what();
    } catch (const std::bad_alloc&) {
      result.batch.error = "out of memory";
    } catch (const std::exception& error) {
      result.batch.error = std::string("unexpected failure: ") + error.what();
    }
  }
  // Counts from Deliver, so the time spent in the queue is included, and failed pairs get a
  // latency too.
  result.latencyMs =
      std::chrono::duration<double, std::milli>(SteadyClock::now() - pair.completed).count();
  return result;
}

Record WatchRowRecord(const WatchResult& result, bool timing) {
  Record record = BatchRowRecord(result.batch, timing);
  record.Add("arrived", UtcText(result.arrived));
  record.Add("latency_ms", result.latencyMs);
  return record;
}

std::string WatchRowText(const WatchResult& result) {
  // The label width comes from this one item, since rows are made singly and later labels are not
  // known.
  std::string text = BatchRowText(result.batch, LabelWidth({result.batch.item}));
  char latency[64];
  std::snprintf(latency, sizeof latency, "       arrived %s, latency %.1f ms\n",
                UtcText(result.arrived).c_str(), result.latencyMs);
  return text + latency;
}

void WatchSummary::Add(const WatchResult& result) {
  if (result.batch.measurements) {
    batch_.AddMeasured(result.batch.item.label, result.batch.item.species, *result.batch.measurements);
  } else {
    batch_.AddFailed();
  }
}

OrderedJson WatchSummary::Json() const {
  OrderedJson json = batch_.Json();
  json["dropped"] = dropped_;
  return json;
}

std::string WatchSummary::Text() const {
  return batch_.Text() + "dropped (the measuring fell behind): " + std::to_string(dropped_) + "\n";
}

}  // namespace tarnel_app
