// SPDX-License-Identifier: MIT
#include "io/bus_guard.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tarnel_app {

struct BusGuardAccess {
  static std::uintptr_t Begin(const BusGuard& guard) { return guard.begin_; }
  static std::uintptr_t End(const BusGuard& guard) { return guard.end_; }
  static BusGuard* Next(const BusGuard& guard) { return guard.next_; }
  static void MarkVanished(BusGuard& guard) { guard.vanished_ = 1; }
};

namespace {

// The calling thread's guards, newest first.  Only that thread changes the
// list, and its signal handler reads it between two of its instructions: a
// signal fence orders the writes for it.
thread_local BusGuard* threadGuards = nullptr;

struct sigaction previousAction {};
std::once_flag installed;
std::atomic<std::size_t> recovered{0};

// What would have happened without this handler.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler == SIG_IGN && info->si_code <= 0) return;  // a sent one, ignored
  if (previousAction.sa_handler == SIG_DFL || previousAction.sa_handler == SIG_IGN) {
    // The default action from here on: a fault recurs as the handler
    // returns, a sent signal is raised again (blocked until then).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGBUS, &byDefault, nullptr);
    if (info->si_code <= 0) raise(SIGBUS);
    return;
  }
  previousAction.sa_handler(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // Only a fault the kernel reports (not a signal someone sent) in a
  // mapping this thread guards.
  if (info->si_code > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (BusGuard* guard = threadGuards; guard != nullptr; guard = BusGuardAccess::Next(*guard)) {
      const std::uintptr_t begin = BusGuardAccess::Begin(*guard);
      const std::uintptr_t end = BusGuardAccess::End(*guard);
      if (address < begin || address >= end) continue;
      // Zero pages in place of the whole mapping (one system call, which
      // the kernel serves at any point of the thread).
      void* zeros = mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      BusGuardAccess::MarkVanished(*guard);
      recovered.fetch_add(1, std::memory_order_relaxed);
      errno = savedErrno;
      return;
    }
  }
  errno = savedErrno;
  PassOn(signal, info, context);
}

void Install() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

void BusGuard::Arm(const void* begin, std::size_t bytes) {
  Disarm();
  begin_ = reinterpret_cast<std::uintptr_t>(begin);
  end_ = begin_ + bytes;
  vanished_ = 0;
  next_ = threadGuards;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  threadGuards = this;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed_ = true;
}

void BusGuard::Disarm() {
  if (!armed_) return;
  armed_ = false;
  for (BusGuard** link = &threadGuards; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  next_ = nullptr;
}

bool BusGuardReady() {
  std::call_once(installed, Install);
  struct sigaction current {};
  if (sigaction(SIGBUS, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnBusError;
}

std::size_t BusFaultsRecovered() { return recovered.load(std::memory_order_relaxed); }

}  // namespace tarnel_app
