// SPDX-License-Identifier: MIT
#include "common/messages.h"

#include <cstdio>
#include <string>

#include "common/shown_text.h"

namespace tarnel_app {

void WriteMessage(std::string_view message) {
  std::fflush(stdout);
  const std::string shown = EscapeControls(message);
  std::fprintf(stderr, "tarnel: %s\n", shown.c_str());
}

}  // namespace tarnel_app
