// SPDX-License-Identifier: MIT
// The man page, made from the program's own help texts.
#pragma once

#include <string>

#include "commands/app_layer.h"

namespace CLI {
class App;
}

namespace tarnel_tool {

std::string ManPage(const CLI::App& program, const std::string& version);

}  // namespace tarnel_tool
