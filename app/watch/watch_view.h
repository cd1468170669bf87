// SPDX-License-Identifier: MIT
// The terminal view of a watch: the last pairs, newest first, each with its
// verdict, the probe's main FIQ as a bar (with the --min-fiq limit marked
// when one is given), the warnings in words and the latency.  Names are
// shown with control characters escaped, so that a file name cannot move
// the cursor or change the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/watcher.h"

namespace tarnel_app {

// What the warnings (measure/warnings.h) ask of the person at the sensor:
// "no finger", "too bright", "press harder", "finger off centre",
// "no reading"; each once, in the order of the warnings.
std::vector<std::string> WarningWords(const std::vector<Warning>& warnings);

// Text with each control character (and DEL) as \xNN, a backslash as \\,
// and bytes that are not UTF-8 replaced.
std::string EscapedName(std::string_view text);

class WatchView {
 public:
  WatchView(std::string source, std::optional<int32_t> minFiq, std::size_t rows = 10);

  void Add(const WatchResult& result);
  void SetDropped(std::size_t dropped) { dropped_ = dropped; }
  // The whole screen, columns wide (at least 40): cursor home, clear, lines.
  std::string Screen(int columns) const;

 private:
  std::string source_;
  std::optional<int32_t> minFiq_;
  std::size_t rows_;
  std::deque<WatchResult> last_;
  int pairs_ = 0;
  int accepted_ = 0;
  int failed_ = 0;
  std::size_t dropped_ = 0;
};

}  // namespace tarnel_app
