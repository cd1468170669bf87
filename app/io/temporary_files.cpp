// SPDX-License-Identifier: MIT
#include "io/temporary_files.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/errors.h"

namespace tarnel_app {
namespace {

// split writes four files at once, synth two: a few slots are plenty.
constexpr int kSlotCount = 16;
// A slot goes from free to filling to active and back to free. The filling state claims a slot
// while its path is still being copied, so the handler, which acts on active slots alone, never
// unlinks half a path.
enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot slots[kSlotCount];
std::once_flag handlersInstalled;

// errno is saved because the signal may interrupt code that is about to read it. The raised signal
// is blocked while its own handler runs, so it takes effect only after the return.
extern "C" void RemoveTemporariesAndReraise(int signalNumber) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kActive) unlink(slot.path);
  }
  // SA_RESETHAND has restored the default action: the signal ends the
  // program once the handler returns, with the status the signal gives.
  raise(signalNumber);
  errno = savedErrno;
}

void InstallHandlers() {
  for (const int signalNumber : kTerminatingSignals) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndReraise;
    // The other terminating signals wait while the files are removed.
    sigemptyset(&action.sa_mask);
    for (const int other : kTerminatingSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigaction(signalNumber, &action, nullptr);
  }
}

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kTerminatingSignals) sigaddset(&set, signalNumber);
  return set;
}

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free flags");

}  // namespace

void InstallTemporaryFileHandlers() { std::call_once(handlersInstalled, InstallHandlers); }

int RegisterTemporaryFile(const char* path) {
  InstallTemporaryFileHandlers();
  const std::size_t length = std::strlen(path);
  // The longest path accepted has PATH_MAX - 1 characters, which leaves room for the terminator
  // copied below.
  if (length >= PATH_MAX) throw OutputError(FileMessage(path, "path too long"));
  for (int index = 0; index < kSlotCount; ++index) {
    // Reset on each round, because a failed exchange overwrites it with the state it found.
    int expected = kFree;
    if (slots[index].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(slots[index].path, path, length + 1);
      // The release store pairs with the handler's acquire load: whoever sees the slot active also
      // sees the whole path.
      slots[index].state.store(kActive, std::memory_order_release);
      return index;
    }
  }
  throw OutputError(FileMessage(path, "too many output files open at once"));
}

void ForgetTemporaryFile(int slot) {
  // A slot number outside the table, such as -1, is ignored.
  if (slot >= 0 && slot < kSlotCount) slots[slot].state.store(kFree, std::memory_order_release);
}

SignalsHeld::SignalsHeld() {
  const sigset_t set = TerminatingSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// Restores the saved mask rather than unblocking, so signals that were already blocked before stay
// blocked.
SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void BlockTerminatingSignalsInThisThread() {
  const sigset_t set = TerminatingSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace tarnel_app
