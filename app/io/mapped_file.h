// SPDX-License-Identifier: MIT
// A regular file's bytes mapped read-only from the page cache instead of
// copied out of it, guarded against the file shrinking meanwhile
// (bus_guard.h).  Used by one thread at a time: the one that maps, reads
// and releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/bus_guard.h"

namespace tarnel_app {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first bytes of descriptor (bytes > 0); false, with nothing
  // mapped, where the handler is not in place or the system refuses.
  bool Map(int descriptor, std::size_t bytes);
  // Done with the bytes: they are no longer guarded or to be read.  The
  // file stays mapped, unread, until the next Map lays the next file over
  // it (one system call instead of two) or the object ends.
  void Release();
  std::span<const uint8_t> Bytes() const { return {start_, bytes_}; }
  // The file shrank while mapped: Bytes() read zeros from then on.  Stays
  // true after Release, until the next Map.
  bool Vanished() const { return guard_.Vanished(); }

 private:
  // Address space kept from file to file, its start on a 2 MiB boundary,
  // so a file's mapping is aligned as its page-cache folios are: the
  // kernel maps a folio's pages at one fault, half as many faults as at an
  // arbitrary address (docs/performance.md).
  void* reserved_ = nullptr;
  std::size_t reservedBytes_ = 0;
  const uint8_t* start_ = nullptr;
  std::size_t bytes_ = 0;
  BusGuard guard_;
};

}  // namespace tarnel_app
