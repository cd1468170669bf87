// SPDX-License-Identifier: MIT
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace tarnel_tool {

// Negative and zero totals keep the bar off, as does standard error going to a file or pipe.
ProgressBar::ProgressBar(int total, bool wanted)
    : total_(total), shown_(wanted && total > 0 && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Clear(); }

// Clearing is final: Update draws nothing afterwards, and the destructor's own call then writes
// nothing.
void ProgressBar::Clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

void ProgressBar::Update(int done, int failed) {
  if (!shown_) return;
  constexpr int kWidth = 30;
  // Integer division rounds down, so 59 of 60 gives 59 * 30 / 60 = 29 marks.
  const int filled = total_ == 0 ? kWidth : done * kWidth / total_;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %d/%d pairs, %d failed", bar, done, total_, failed);
  std::fflush(stderr);
}

}  // namespace tarnel_tool
