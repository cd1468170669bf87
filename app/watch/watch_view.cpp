// SPDX-License-Identifier: MIT
#include "watch/watch_view.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "report/record.h"
#include "tarnel.h"

namespace tarnel_app {
namespace {

// Turns measured results into the text of a live terminal screen. Add counts each result and keeps
// the newest few at the front of a deque; Screen reads those counts and that deque and builds the
// whole screen as one string, leaving the output to its caller. Warning codes become short
// phrases, and file names and errors are escaped before they are cut to the width.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Null for a code without a phrase; WarningWords then shows the code itself, so a new warning
// still appears.
const char* WordOf(std::string_view code) {
  if (code == "blank_reference" || code == "blank_probe") return "no finger";
  if (StartsWith(code, "saturated_")) return "too bright";
  if (StartsWith(code, "blank_region_") || code == "low_fiq") return "press harder";
  if (code == "region_outside_frame" || code == "scan_line_outside_frame") {
    return "finger off centre";
  }
  if (code == "lower_ratio_not_finite" || code == "middle_ratio_not_finite") return "no reading";
  return nullptr;
}

// At most width bytes of text, not cutting a UTF-8 sequence.
std::string Fit(const std::string& text, std::size_t width) {
  // The size test also keeps text[end] below within the string. Example: "aé" is 3 bytes; with
  // width 2, byte 2 continues the é, so end steps back to 1 and "a" is left.
  if (text.size() <= width) return text;
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The cell count rounds down: half of TARNEL_MAIN_FIQ_MAX fills 10 of 20 cells. Values outside the
// scale are clamped first, so the fill cannot run past the bar.
std::string Bar(int32_t fiq, std::optional<int32_t> limit, int width) {
  const auto cell = [&](int32_t value) {
    const int32_t clamped = std::clamp<int32_t>(value, 0, TARNEL_MAIN_FIQ_MAX);
    return static_cast<int>(static_cast<int64_t>(clamped) * width / TARNEL_MAIN_FIQ_MAX);
  };
  std::string bar(static_cast<std::size_t>(width), '.');
  std::fill(bar.begin(), bar.begin() + cell(fiq), '#');
  // Drawn after the fill so that the mark stays visible inside it. A limit at the maximum gives
  // cell == width, one past the end, hence the min.
  if (limit) bar[static_cast<std::size_t>(std::min(cell(*limit), width - 1))] = '|';
  return "[" + bar + "]";
}

std::string ShownName(const std::string& path) {
  return EscapedName(std::filesystem::path(path).filename().string());
}

}  // namespace

std::vector<std::string> WarningWords(const std::vector<Warning>& warnings) {
  std::vector<std::string> words;
  for (const Warning& warning : warnings) {
    const char* word = WordOf(warning.code);
    const std::string shown = word != nullptr ? word : warning.code;
    // Compares the phrases, not the codes: low_fiq and a blank_region_ code both read "press
    // harder" and give one entry.
    if (std::find(words.begin(), words.end(), shown) == words.end()) words.push_back(shown);
  }
  return words;
}

std::string EscapedName(std::string_view text) {
  std::string escaped;
  for (const char c : Utf8Text(std::string(text))) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else if (c == '\\') {
      // Doubled so that a name that really contains the text \x1B differs from an escaped ESC
      // byte.
      escaped += "\\\\";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

WatchView::WatchView(std::string source, std::optional<int32_t> minFiq, std::size_t rows)
    : source_(std::move(source)), minFiq_(minFiq), rows_(std::max<std::size_t>(rows, 1)) {}

// Rejected pairs have no counter: Screen derives them, so 12 pairs with 7 accepted and 2 failed
// show 3 rejected.
void WatchView::Add(const WatchResult& result) {
  ++pairs_;
  if (!result.batch.measurements) {
    ++failed_;
  } else if (result.batch.measurements->verdict.accepted) {
    ++accepted_;
  }
  last_.push_front(result);
  if (last_.size() > rows_) last_.pop_back();
}

std::string WatchView::Screen(int columns) const {
  // One less than the terminal's width, so that a full line does not reach the last column and
  // wrap.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 40) - 1);
  const int barWidth = columns >= 120 ? 40 : 20;
  std::string screen = "\x1b[H\x1b[2J";
  char line[256];
  std::snprintf(line, sizeof line, "%d pairs  %d accepted  %d rejected  %d failed  %zu dropped",
                pairs_, accepted_, pairs_ - accepted_ - failed_, failed_, dropped_);
  screen += Fit("tarnel watch " + EscapedName(source_), width) + "\n" + Fit(line, width) + "\n";
  std::string legend = "FIQ 0.." + std::to_string(TARNEL_MAIN_FIQ_MAX);
  if (minFiq_) legend += ", | the limit " + std::to_string(*minFiq_);
  screen += Fit(legend + "; Ctrl-C ends with the summary", width) + "\n\n";
  for (const WatchResult& result : last_) {
    const BatchResult& batch = result.batch;
    std::snprintf(line, sizeof line, "%5d  ", batch.item.index);
    std::string first = line;
    if (!batch.measurements) {
      first += "ERROR     " + EscapedName(batch.error);
      screen += Fit(first, width) + "\n";
      continue;
    }
    const PairMeasurements& pair = *batch.measurements;
    std::snprintf(line, sizeof line, "%-8s  %s %3d  %6.1f ms  ",
                  pair.verdict.accepted ? "ACCEPTED" : "REJECTED",
                  Bar(pair.probeQuality.mainFiq, minFiq_, barWidth).c_str(),
                  pair.probeQuality.mainFiq, result.latencyMs);
    // With a 20-cell bar and values within their fields, 56 bytes come before the name; 80 columns
    // leave it 23.
    first += line + ShownName(batch.item.probe);
    screen += Fit(first, width) + "\n";
    const std::vector<std::string> words = WarningWords(pair.warnings);
    if (!words.empty()) {
      std::string said = "       ";
      for (std::size_t i = 0; i < words.size(); ++i) said += (i > 0 ? ", " : "") + words[i];
      screen += Fit(said, width) + "\n";
    }
  }
  return screen;
}

}  // namespace tarnel_app
