// A periodic timer with one callback and one user pointer, on a thread of its
// own. Setting it replaces a running one; killing it stops the thread and
// waits for it (a kill from inside the callback only stops the ticks, the
// thread is joined by the next Set, Kill or the destructor). A timer with
// nothing to do for a while can be held (from any thread, its own callback
// too): its thread then sleeps without ticking until released, and ticks
// again one period after that.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace viruzudo {

class MediaTimer {
 public:
  using Callback = void (*)(void* user);
  static constexpr int kLongestPeriod = 1000000;  // ms

  MediaTimer() = default;
  ~MediaTimer();
  MediaTimer(const MediaTimer&) = delete;
  MediaTimer& operator=(const MediaTimer&) = delete;

  // Ticks every `period_ms` (1..1000000); 0 or 0x80070002.
  int32_t Set(int period_ms, Callback callback, void* user);
  void Kill();
  // Running, also while held.
  bool Running() const;
  void Hold();
  void Release();
  bool Held() const;

 private:
  void Run(std::chrono::milliseconds period);
  void StopThread(std::unique_lock<std::mutex>& lock);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = false;
  bool held_ = false;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace viruzudo
