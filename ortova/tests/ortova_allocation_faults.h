// SPDX-License-Identifier: MIT
// Fails one chosen allocation made through operator new, for tests of what a
// library does when memory runs out.  Linking ortova_allocation_faults
// replaces the global operator new and delete of the whole executable (so a
// library linked into it statically, or loaded by it, allocates through
// them); outside an AllocationFault they pass straight to malloc and free.
//
// The replacement is not compatible with ThreadSanitizer, whose runtime
// brings its own operator new; such builds leave these tests out.
#pragma once

#include <cstddef>

namespace ortova_test {

// Counts the allocations made through operator new inside Watch and fails
// the one numbered failAt (0-based; -1 fails none), and counts the blocks
// allocated there that are still live, wherever they are released.  The
// test's own allocations stay outside Watch.  One at a time, on one thread.
class AllocationFault {
 public:
  explicit AllocationFault(int failAt = -1);
  ~AllocationFault();
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;

  // Runs call() with its allocations counted; returns what it returns.
  template <typename Call>
  auto Watch(Call&& call) {
    struct Scope {
      Scope() { SetWatching(true); }
      ~Scope() { SetWatching(false); }
    } scope;
    return call();
  }

  int attempts() const;     // allocations attempted so far, the failed one included
  bool failed() const;      // whether the chosen allocation has been failed
  int outstanding() const;  // blocks allocated in Watch and not released

 private:
  static void SetWatching(bool on);
};

// Whether the heap holds a block that nothing points to any more, by
// LeakSanitizer (AddressSanitizer builds) or valgrind's memcheck (blocks
// definitely lost, when the program runs under it); false when neither is
// present.  Reports what it finds on standard error.
bool HeapHasLeaks();

}  // namespace ortova_test
