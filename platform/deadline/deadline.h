// The time a whole exchange with a device may take, counted from its start:
// every wait within the exchange lasts only what is left of it, so a peer
// that sends its answer a byte at a time cannot stretch the exchange by
// restarting the wait with every byte.
#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

namespace platform {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // No limit: every wait may last as long as it takes.
  static Deadline None() { return Deadline(); }
  // `ms` from now; a negative span has already passed.
  static Deadline In(int ms) { return Deadline(Clock::now() + std::chrono::milliseconds(ms)); }

  bool Limited() const { return limited_; }
  // True once the time is up (never without a limit).
  bool Passed() const { return limited_ && Clock::now() >= at_; }
  // What one wait may last, in milliseconds rounded up: -1 without a limit,
  // 0 once the time is up (a wait then only takes what has already come).
  int WaitMs() const {
    if (!limited_) return -1;
    const auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
  }

 private:
  Deadline() = default;
  explicit Deadline(Clock::time_point at) : at_(at), limited_(true) {}

  Clock::time_point at_{};
  bool limited_ = false;
};

}  // namespace platform
