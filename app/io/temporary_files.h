// SPDX-License-Identifier: MIT
// The temporary files the program has open, so that an interrupt (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE) removes them before the program ends as the
// signal asks.  Registering and the handler touch only fixed slots with
// atomic flags, which is safe in a signal handler and across threads.
#pragma once

namespace tarnel_app {

// Records a path to remove on an interrupt; returns its slot.  Installs the
// handlers the first time (only for signals whose action is the default, so
// an ignored signal stays ignored).  Throws OutputError when no slot is free
// or the path is too long.
int RegisterTemporaryFile(const char* path);

// The path is no longer the program's to remove (renamed or removed).
void ForgetTemporaryFile(int slot);

}  // namespace tarnel_app
