// SPDX-License-Identifier: MIT
// Where a watch's frames come from: a folder (inotify), or a byte stream
// (standard input, a FIFO, a Unix stream socket) of raw frames back to back
// or of frames with a header each (docs/watch.md).  A source runs on the
// watcher's thread, pairs what arrives and hands each pair on; it never
// writes to the folder or the stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "batch/batch_input.h"
#include "common/cli_values.h"
#include "io/pixel_buffer.h"

namespace tarnel_app {

enum class StreamFraming { automatic, raw, header };

// "auto", "raw" or "header"; throws UsageError otherwise.
StreamFraming ParseStreamFraming(std::string_view optionName, std::string_view text);

struct WatchOptions {
  std::string source;           // a folder, "-", a FIFO or a Unix socket
  bool existing = false;        // a folder's frames present at the start are paired first
  std::size_t queueLength = 8;  // pairs waiting to be measured (watch_queue.h)
  std::size_t maxWaiting = 64;  // a folder's files waiting for their partner
  StreamFraming framing = StreamFraming::automatic;
  BatchInputOptions input;               // name tokens, the label of every pair
  FrameSize rawSize = kSensorFrameSize;  // a stream's raw frames
};

// A pair as it completes: its item (a failed one with its error), the
// frames' bytes when they came down a stream (empty for files), and when
// its last frame arrived.
struct ArrivedPair {
  BatchItem item;
  bool inMemory = false;
  PixelBuffer referenceBytes;
  PixelBuffer probeBytes;
  std::chrono::steady_clock::time_point completed;
  std::chrono::system_clock::time_point completedWall;
};

using PairDelivery = std::function<void(ArrivedPair)>;

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Runs until the source ends or stopDescriptor becomes readable; every
  // pair and every failure goes to deliver (item.index left to the caller).
  virtual void Run(int stopDescriptor, const PairDelivery& deliver) = 0;
};

// Opens options.source; throws InputError when it is none of the above or
// cannot be opened.
std::unique_ptr<FrameSource> OpenFolderSource(const WatchOptions& options);
std::unique_ptr<FrameSource> OpenStreamSource(const WatchOptions& options);
std::unique_ptr<FrameSource> OpenFrameSource(const WatchOptions& options);

// A pair's item with the options' label.
BatchItem ArrivedItem(std::string reference, std::string probe, std::string error,
                      const BatchInputOptions& options);

}  // namespace tarnel_app
