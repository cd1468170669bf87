// SPDX-License-Identifier: MIT
#include "io/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tarnel_app {
namespace {

constexpr std::size_t kAlignment = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

MappedFile::~MappedFile() {
  guard_.Disarm();
  if (reserved_ != nullptr) munmap(reserved_, reservedBytes_);
}

bool MappedFile::Map(int descriptor, std::size_t bytes) {
  Release();
  start_ = nullptr;
  bytes_ = 0;
  if (bytes == 0 || !BusGuardReady()) return false;
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t length = RoundUp(bytes, page > 0 ? static_cast<std::size_t>(page) : 4096);
  if (reserved_ == nullptr || reservedBytes_ < length + kAlignment) {
    if (reserved_ != nullptr) munmap(reserved_, reservedBytes_);
    reservedBytes_ = RoundUp(length, kAlignment) + kAlignment;
    reserved_ = mmap(nullptr, reservedBytes_, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved_ == MAP_FAILED) {
      reserved_ = nullptr;
      reservedBytes_ = 0;
      return false;
    }
  }
  auto* aligned =
      reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(reserved_), kAlignment));
  // Faulted in as it is read: populating the mapping up front, or asking
  // for read-ahead, measured slower (docs/performance.md).
  void* start = mmap(aligned, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, descriptor, 0);
  if (start == MAP_FAILED) {
    // MAP_FIXED failed: the range may no longer be reserved; start afresh.
    munmap(reserved_, reservedBytes_);
    reserved_ = nullptr;
    reservedBytes_ = 0;
    return false;
  }
  start_ = static_cast<const uint8_t*>(start);
  bytes_ = bytes;
  guard_.Arm(start_, length);
  return true;
}

void MappedFile::Release() {
  guard_.Disarm();
  bytes_ = 0;
}

}  // namespace tarnel_app
