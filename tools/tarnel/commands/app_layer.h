// SPDX-License-Identifier: MIT
// The program's code names the application layer's types and functions
// (namespace tarnel_app, app/) as its own.
#pragma once

namespace tarnel_app {}

namespace tarnel_tool {
using namespace tarnel_app;
}  // namespace tarnel_tool
