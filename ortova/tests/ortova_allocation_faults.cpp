// SPDX-License-Identifier: MIT
#include "ortova_allocation_faults.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ORTOVA_TEST_LSAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define ORTOVA_TEST_LSAN 1
#endif
#if defined(ORTOVA_TEST_LSAN)
#  include <sanitizer/lsan_interface.h>
#endif
#if __has_include(<valgrind/memcheck.h>)
#  include <valgrind/memcheck.h>
#  define ORTOVA_TEST_VALGRIND 1
#endif

namespace {

// The one record shared by AllocationFault and the replaced operators below. Its fields are plain
// and unlocked, so only one AllocationFault may exist at a time and watched code must stay on one
// thread.
struct State {
  bool active = false;       // an AllocationFault exists
  bool watching = false;     // inside its Watch
  bool bookkeeping = false;  // inside the set's own allocations
  // Counted from 0 over watched allocations; -1 matches no index, so a fault built with it only
  // counts.
  int failAt = -1;
  int attempts = 0;
  bool failed = false;
  int outstanding = 0;
  std::set<void*>* live = nullptr;  // blocks allocated while watching
};

// A local static is ready at its first use, even if operator new runs during another file's static
// initialisation.
State& Get() {
  static State state;
  return state;
}

// alignment 0: what malloc gives.  aligned_alloc wants a multiple of the
// alignment as the size.
void* Obtain(std::size_t bytes, std::size_t alignment) noexcept {
  // malloc(0) may return null, which the callers would take for a failed allocation.
  if (bytes == 0) bytes = 1;
  if (alignment == 0) return std::malloc(bytes);
  // Keeps the rounding below from wrapping round to a small size.
  if (bytes > SIZE_MAX - alignment) return nullptr;
  // Rounds up to a whole multiple: 100 bytes at alignment 64 give 163 / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void* Allocate(std::size_t bytes, std::size_t alignment = 0) noexcept {
  State& s = Get();
  if (!s.watching || s.bookkeeping) return Obtain(bytes, alignment);
  // The refused request is counted too. With failAt 2 the third watched request gets null, and
  // later ones succeed again.
  const int index = s.attempts++;
  if (index == s.failAt) {
    s.failed = true;
    return nullptr;
  }
  void* block = Obtain(bytes, alignment);
  if (block != nullptr) {
    // The insert allocates its node through operator new and so re-enters Allocate; the flag sends
    // that call straight to Obtain, where it would otherwise recurse and be counted.
    s.bookkeeping = true;
    s.live->insert(block);
    s.bookkeeping = false;
    ++s.outstanding;
  }
  return block;
}

// Tests active rather than watching, so a block obtained inside Watch is still counted out when it
// is released outside it. Blocks the set does not hold leave the count alone.
void Release(void* block) noexcept {
  if (block == nullptr) return;
  State& s = Get();
  if (s.active && !s.bookkeeping) {
    // Erasing frees a node through operator delete, which re-enters here and must not touch the
    // set again.
    s.bookkeeping = true;
    if (s.live->erase(block) != 0) --s.outstanding;
    s.bookkeeping = false;
  }
  // free takes blocks from both malloc and aligned_alloc, so the plain and aligned deletes can
  // share this function.
  std::free(block);
}

}  // namespace

namespace ortova_test {

AllocationFault::AllocationFault(int failAt) {
  State& s = Get();
  // Allocated while nothing is watched, so the set itself never appears in the counts.
  s.live = new std::set<void*>();
  s.failAt = failAt;
  s.attempts = 0;
  s.failed = false;
  s.outstanding = 0;
  s.watching = false;
  s.active = true;
}

AllocationFault::~AllocationFault() {
  State& s = Get();
  // Cleared before the delete, so that the nodes freed by the set's destructor do not look
  // themselves up in it. Blocks still listed are forgotten, not freed.
  s.active = false;
  s.watching = false;
  delete s.live;
  s.live = nullptr;
}

void AllocationFault::SetWatching(bool on) { Get().watching = on; }
int AllocationFault::attempts() const { return Get().attempts; }
bool AllocationFault::failed() const { return Get().failed; }
int AllocationFault::outstanding() const { return Get().outstanding; }

// Without either tool the result is false, which then means only that nothing was looked for.
bool HeapHasLeaks() {
#if defined(ORTOVA_TEST_LSAN)
  if (__lsan_do_recoverable_leak_check() != 0) return true;
#endif
#if defined(ORTOVA_TEST_VALGRIND)
  if (RUNNING_ON_VALGRIND) {
    // The counts read next come from the latest leak check, so this has to run first.
    VALGRIND_DO_LEAK_CHECK;
    unsigned long leaked = 0, dubious = 0, reachable = 0, suppressed = 0;
    VALGRIND_COUNT_LEAK_BLOCKS(leaked, dubious, reachable, suppressed);
    (void)dubious;
    (void)reachable;
    (void)suppressed;
    if (leaked != 0) return true;
  }
#endif
  return false;
}

}  // namespace ortova_test

// The replaced forms.  A failed throwing allocation throws, as the standard
// asks: a library that must not throw has to use the nothrow forms.
void* operator new(std::size_t bytes) {
  void* block = Allocate(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes) {
  void* block = Allocate(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
// The nothrow forms hand the null on to the caller.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
// The size is not needed: Release finds the block by its address.
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

// The aligned forms, which the mapping tables use.
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  void* block = Allocate(bytes, static_cast<std::size_t>(alignment));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  void* block = Allocate(bytes, static_cast<std::size_t>(alignment));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return Allocate(bytes, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}
