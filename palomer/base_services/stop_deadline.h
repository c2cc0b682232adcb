// The one deadline of the program's stop, counted from the moment the stop
// was asked (the Exit button or menu, the window's close, the first stop
// signal): every wait of the stop takes what is left of it, and nothing
// waits past it. What is still under way then (a recording's file being
// finished keeps its temporary index) is left to the process's end and
// the next start.
#pragma once

#include <algorithm>
#include <chrono>

namespace palomer {

class StopDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  // The stop ends within 5 s of the request: its waits within this, the
  // exit line and the end of the process in the rest.
  static constexpr std::chrono::milliseconds kStopTime{4500};

  explicit StopDeadline(Clock::time_point asked = Clock::now()) : end_(asked + kStopTime) {}

  Clock::time_point End() const { return end_; }
  // What is left of it, never below zero.
  std::chrono::milliseconds Left() const {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()),
                    std::chrono::milliseconds(0));
  }
  bool Passed() const { return Clock::now() >= end_; }

 private:
  Clock::time_point end_;
};

}  // namespace palomer
