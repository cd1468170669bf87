// SPDX-License-Identifier: MIT
// Failures the program reports: each carries the one line that goes to
// standard error and decides the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnel_app {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitInputFailed = 1,
  kExitUsage = 2,
};

// No result for this run's input: the one line that goes to standard error
// names what failed (the file, the library call), and the exit status is 1.
// What is thrown is one of the kinds below, named for what failed.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An input could not be read, or what it holds is not what it must be: a
// frame file, a manifest, a folder of pairs, a frame the pass does not take.
class InputError : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// An output file, set of files or folder could not be written.
class OutputError : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// libtarnel or libortova refused a call or could not set up its objects.
class LibraryError : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// The picture could not be drawn (its size, or the drawing library).
class PictureError : public RunFailure {
 public:
  using RunFailure::RunFailure;
};

// An argument that does not parse or does not fit.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "path: what went wrong", the form of every message about a file.
std::string FileMessage(const std::string& path, const std::string& problem);

// The text of errno as a message fragment.
std::string SystemErrorText(int errorNumber);

// What a file that is not a regular one is, from its st_mode: "a FIFO", "a
// character device", "a directory" and so on.
const char* NodeKindName(unsigned mode);

}  // namespace tarnel_app
