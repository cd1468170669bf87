// SPDX-License-Identifier: MIT
// A progress bar on standard error, drawn only when it is a terminal.
#pragma once

#include <string>

namespace tarnel_tool {

class ProgressBar {
 public:
  ProgressBar(int total, bool wanted);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done, int failed);
  // Removes the bar, before other messages follow.
  void Clear();

 private:
  int total_;
  bool shown_;
};

}  // namespace tarnel_tool
