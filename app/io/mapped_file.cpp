// SPDX-License-Identifier: MIT
#include "io/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tarnel_app {

bool MappedFile::Map(int descriptor, std::size_t bytes) {
  Unmap();
  if (bytes == 0 || !BusGuardReady()) return false;
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const std::size_t length = (bytes + pageBytes - 1) / pageBytes * pageBytes;
  // Faulted in as it is read: populating the mapping up front, or asking
  // for read-ahead, measured slower (docs/performance.md).
  void* start = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (start == MAP_FAILED) return false;
  start_ = start;
  bytes_ = bytes;
  length_ = length;
  guard_.Arm(start_, length_);
  return true;
}

void MappedFile::Unmap() {
  if (start_ == nullptr) return;
  guard_.Disarm();
  munmap(start_, length_);
  start_ = nullptr;
  bytes_ = 0;
  length_ = 0;
}

}  // namespace tarnel_app
