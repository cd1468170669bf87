// SPDX-License-Identifier: MIT
// The pairs waiting to be measured, between the thread that sees frames
// arrive and the one that measures them.  Its length is bounded; when the
// measuring falls behind the sensor and the queue is full, the oldest
// waiting pair is dropped and counted, never the newest: a live view shows
// the attempt in front of the sensor now, and the thread reading the frames
// never stops (a folder's kernel event queue would overflow and lose events
// without saying which; a pipe's writer would stall the capture).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnel_app {

template <class T>
class DropOldestQueue {
 public:
  explicit DropOldestQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // Adds item, dropping the oldest first when the queue is full; the dropped
  // item is returned (to name it in a message).
  std::optional<T> Push(T item) {
    std::optional<T> dropped;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (items_.size() >= capacity_) {
        dropped = std::move(items_.front());
        items_.pop_front();
        ++droppedCount_;
      }
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return dropped;
  }

  // No more items will come; Pop returns what is left, then nothing.
  void Close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Waits up to timeout for an item.  Nothing when none came in time, or the
  // queue is closed and empty (Ended tells which).
  std::optional<T> PopFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
    return TakeFront();
  }

  // Waits for an item; nothing once the queue is closed and empty.
  std::optional<T> Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    return TakeFront();
  }

  bool Ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return closed_ && items_.empty();
  }
  std::size_t Dropped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return droppedCount_;
  }
  std::size_t Capacity() const { return capacity_; }

 private:
  std::optional<T> TakeFront() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::size_t droppedCount_ = 0;
  bool closed_ = false;
};

}  // namespace tarnel_app
