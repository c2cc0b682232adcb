// When the recordings a failed write stopped on a drive (a failing disk, a
// drive that takes no more files) try again, and what of it the operator
// hears. The first try comes kFirstWait after the fault, each later one
// after twice the wait before it, up to kLongestWait: a fault that lasts
// costs one file made and removed per try, not one a second. A fault is
// news once, and so is its end (a recording of the drive wrote again); a
// fault that comes back soon after its end keeps the grown wait. Drives are
// named by their mount point. No threads or clock of its own: the caller
// gives the time.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace palomer {

class WriteFaultRetry {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFirstWait{5};
  static constexpr std::chrono::seconds kLongestWait{60};

  // A recording's write on `drive` failed at `now`: true when this begins a
  // fault of the drive (to be told), false while the drive is in one.
  bool Failed(const std::string& drive, Clock::time_point now);
  // Whether the drive's stopped recordings try again now; when they do, the
  // next try waits twice as long (up to kLongestWait).
  bool TryNow(const std::string& drive, Clock::time_point now);
  // A recording of `drive` wrote again after a fault: true when this ends
  // the drive's fault (to be told), false when it was over.
  bool WroteAgain(const std::string& drive, Clock::time_point now);
  bool InFault(const std::string& drive) const;
  // The wait from the drive's last try (or its fault) to its next try.
  Clock::duration Wait(const std::string& drive) const;

 private:
  struct Drive {
    bool fault = false;
    Clock::duration wait = kFirstWait;
    Clock::time_point next_try;
    Clock::time_point ended;  // when its last fault ended
  };
  std::map<std::string, Drive> drives_;
};

}  // namespace palomer
