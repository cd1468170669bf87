// SPDX-License-Identifier: MIT
// Messages for people go to standard error, one line each, after whatever
// data standard output holds so far.
#pragma once

#include <string_view>

namespace tarnel_app {

// "tarnel: message" on standard error.
void WriteMessage(std::string_view message);

}  // namespace tarnel_app
