// SPDX-License-Identifier: MIT
// Failures the program reports: each carries the one line that goes to
// standard error and decides the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnel_tool {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitInputFailed = 1,
  kExitUsage = 2,
};

// A file or result that could not be read, written or computed.  The message
// names the file and the problem.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

}  // namespace tarnel_tool
