// SPDX-License-Identifier: MIT
#include "report/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarnel_app {
namespace {

// Keeps a one-line bar on standard error by rewriting the same line: Update measures the terminal
// anew, has Line compose the text and prints it after a carriage return. shown_ says whether
// drawing is allowed, drawn_ whether there is something to erase; Hide resets only drawn_, while
// Clear, which the destructor also runs, ends drawing for good.
constexpr int kBarWidth = 30;
constexpr int kNarrowestBar = 5;

// The terminal's width: its own, else COLUMNS, else 80.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

}  // namespace

ProgressBar::ProgressBar(int total, bool wanted)
    : total_(total), shown_(wanted && total > 0 && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Clear(); }

std::string ProgressBar::Line(int done, int total, int failed, int columns) {
  const std::string counts = " " + std::to_string(done) + "/" + std::to_string(total) + " pairs, " +
                             std::to_string(failed) + " failed";
  const int room = std::max(columns - 1, 0);
  // Signed, as it goes below zero on a narrow terminal; the 2 is for the brackets. With 40 columns
  // and " 12/40 pairs, 0 failed" (22 characters) it is 39 - 22 - 2 = 15, of which 12 * 15 / 40 = 4
  // are filled.
  const int barWidth = std::min(kBarWidth, room - static_cast<int>(counts.size()) - 2);
  std::string line;
  if (barWidth >= kNarrowestBar) {
    const int filled = total == 0 ? barWidth : done * barWidth / total;
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
  }
  line += counts;
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<std::size_t>(room));
  return line;
}

void ProgressBar::Hide() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::Clear() {
  Hide();
  shown_ = false;
}

void ProgressBar::Update(int done, int failed) {
  if (!shown_) return;
  std::fprintf(stderr, "\r%s\033[K", Line(done, total_, failed, TerminalColumns()).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tarnel_app
