// SPDX-License-Identifier: MIT
// Wall-clock time of the named steps of one piece of work, for --timing.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnel_app {

struct StepTime {
  std::string step;
  double milliseconds = 0.0;
};

class StepTimer {
 public:
  StepTimer() : start_(Clock::now()), last_(start_) {}

  // Closes the step that ran since the previous mark (or the start).
  void Mark(std::string step) {
    const Clock::time_point now = Clock::now();
    steps_.push_back({std::move(step), Milliseconds(now - last_)});
    last_ = now;
  }
  // All steps so far, then the total.
  std::vector<StepTime> Finish() const {
    std::vector<StepTime> steps = steps_;
    steps.push_back({"total", Milliseconds(last_ - start_)});
    return steps;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
  }

  Clock::time_point start_;
  Clock::time_point last_;
  std::vector<StepTime> steps_;
};

}  // namespace tarnel_app
