// SPDX-License-Identifier: MIT
// Letter case of names, roles and extensions: ASCII only, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace tarnel_app {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

}  // namespace tarnel_app
