// SPDX-License-Identifier: MIT
// The temporary files the program has open, so that a terminating signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes them before the
// program ends as the signal asks.  Registering and the handler touch only
// fixed slots with atomic flags, which is safe in a signal handler and
// across threads.
//
// A temporary file is created and registered with the terminating signals
// blocked in the creating thread (SignalsHeld), after the handlers are in
// place, so no signal can fall between its creation and its registration.
// Threads that write no outputs (batch workers) keep the signals blocked, so
// they reach the thread that does.
#pragma once

#include <signal.h>

#include <array>

namespace tarnel_app {

inline constexpr std::array<int, 5> kTerminatingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                                           SIGPIPE};

// Installs the handlers, once (only for signals whose action is the
// default, so an ignored signal stays ignored and a host's own handler, such
// as Python's for SIGINT, stays in place).
void InstallTemporaryFileHandlers();

// Records a path to remove on a signal; returns its slot.  Throws
// OutputError when no slot is free or the path is too long.
int RegisterTemporaryFile(const char* path);

// The path is no longer the program's to remove (renamed or removed).
void ForgetTemporaryFile(int slot);

// Blocks the terminating signals in this thread while it lives; a signal
// that came meanwhile is delivered when the previous mask returns.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// For a thread that writes no outputs: the terminating signals stay blocked
// in it for good, so they go to a thread that can clean up.
void BlockTerminatingSignalsInThisThread();

}  // namespace tarnel_app
