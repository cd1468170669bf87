// SPDX-License-Identifier: MIT
// A progress bar on standard error, drawn only when it is a terminal, fitted
// to the terminal's width.  Whatever else may go to that terminal (messages,
// and the rows when standard output is the same terminal) is written with the
// bar taken off the line first (Hide); the next Update draws it again.
#pragma once

#include <string>

namespace tarnel_app {

class ProgressBar {
 public:
  ProgressBar(int total, bool wanted);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done, int failed);
  // Takes the bar off its line until the next Update.
  void Hide();
  // Removes the bar for good, before other messages follow.
  void Clear();

  // The bar's line for a terminal of the given width (at most columns - 1
  // characters, so that it never wraps).
  static std::string Line(int done, int total, int failed, int columns);

 private:
  int total_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace tarnel_app
