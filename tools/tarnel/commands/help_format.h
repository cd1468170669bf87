// SPDX-License-Identifier: MIT
// How the program's help and usage errors read: 80 columns, value names
// (N, FILE, X,Y) instead of C++ types, and messages worded for a person.
#pragma once

#include <memory>
#include <string>

namespace CLI {
class App;
class Error;
class Formatter;
}  // namespace CLI

namespace tarnel_tool {

std::shared_ptr<CLI::Formatter> MakeHelpFormatter();

// A usage error worded for a person: "tarnel: --peak-start: '300' is
// not a whole number from 0 to 254 (see tarnel stats --help)".
std::string UsageMessage(const CLI::App& program, const CLI::Error& error);

}  // namespace tarnel_tool
