// SPDX-License-Identifier: MIT
// A regular file's bytes mapped read-only from the page cache instead of
// copied out of it, guarded against the file shrinking meanwhile
// (bus_guard.h).  Used by one thread: the one that maps, reads and unmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/bus_guard.h"

namespace tarnel_app {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first bytes of descriptor (bytes > 0); false, with nothing
  // mapped, where the handler is not in place or the system refuses.
  bool Map(int descriptor, std::size_t bytes);
  void Unmap();
  std::span<const uint8_t> Bytes() const { return {static_cast<const uint8_t*>(start_), bytes_}; }
  // The file shrank while mapped: Bytes() read zeros from then on.  Stays
  // true after Unmap, until the next Map.
  bool Vanished() const { return guard_.Vanished(); }

 private:
  void* start_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t length_ = 0;  // whole pages
  BusGuard guard_;
};

}  // namespace tarnel_app
