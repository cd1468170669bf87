// SPDX-License-Identifier: MIT
#include "errors.h"

#include <cstring>
#include <system_error>

namespace tarnel_tool {

// Joins a path and its problem into one message, and turns an errno value into text that can serve
// as the problem.
std::string FileMessage(const std::string& path, const std::string& problem) {
  return path + ": " + problem;
}

std::string SystemErrorText(int errorNumber) {
  return std::generic_category().message(errorNumber);
}

}  // namespace tarnel_tool
