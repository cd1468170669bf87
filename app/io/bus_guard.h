// SPDX-License-Identifier: MIT
// A file mapped into memory turns into a SIGBUS where the file has shrunk
// since: its pages past the new end are gone.  A thread guards the mappings
// it reads: a process-wide handler, installed once, looks up the faulting
// address among the faulting thread's guards, lays zero pages over that
// mapping and marks the guard, so the access goes on and the code reading
// the pixels ends as it would on any frame; its owner then sees Vanished()
// and reads the file again.  Any other SIGBUS goes to the handler that was
// in place before (or the default action): a real fault still ends the
// process.  Returning from the handler, not jumping out of it, leaves the
// library's own frames and state as they are at the end of any call.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace tarnel_app {

class BusGuard {
 public:
  BusGuard() = default;
  ~BusGuard() { Disarm(); }
  BusGuard(const BusGuard&) = delete;
  BusGuard& operator=(const BusGuard&) = delete;

  // Guards [begin, begin + bytes) for the calling thread, the one that reads
  // it; bytes whole pages.  Arm, Disarm and the reading on that thread only.
  void Arm(const void* begin, std::size_t bytes);
  // Before the mapping is unmapped; the mark stays until the next Arm.
  void Disarm();
  // The mapping was laid over with zeros: its file shrank while guarded.
  bool Vanished() const { return vanished_ != 0; }

 private:
  friend struct BusGuardAccess;
  std::uintptr_t begin_ = 0;
  std::uintptr_t end_ = 0;
  volatile sig_atomic_t vanished_ = 0;
  bool armed_ = false;
  BusGuard* next_ = nullptr;
};

// Installs the handler once and tells whether it is the one in place now
// (something may have replaced it since): a file is mapped only then.
bool BusGuardReady();

// How many faults the handler has turned into zero pages, for tests.
std::size_t BusFaultsRecovered();

}  // namespace tarnel_app
