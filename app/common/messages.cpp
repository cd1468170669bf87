// SPDX-License-Identifier: MIT
#include "common/messages.h"

#include <cstdio>

namespace tarnel_app {

void WriteMessage(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarnel: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace tarnel_app
