// SPDX-License-Identifier: MIT
#include "common/errors.h"

#include <sys/stat.h>

#include <cstring>
#include <system_error>

namespace tarnel_app {

std::string FileMessage(const std::string& path, const std::string& problem) {
  return path + ": " + problem;
}

std::string SystemErrorText(int errorNumber) {
  return std::generic_category().message(errorNumber);
}

const char* NodeKindName(unsigned mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "an unknown kind of file";
}

}  // namespace tarnel_app
