// A callback and its user value that a worker thread calls while other
// threads may replace or clear them. A call runs under the slot's lock, so
// once Set or Clear has returned the old callback is no longer running and
// is never called again. The lock is re-entrant: a callback may set or
// clear its own slot. Drop is Clear for threads that must not wait for a
// call under way on another thread (a callback of another slot).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace jwnet {

template <typename Fn>
class CallbackSlot {
 public:
  void Set(Fn fn, void* user) {
    std::lock_guard lock(mutex_);
    fn_ = fn;
    user_ = user;
    dropped_ = false;
    ready_.notify_all();
  }
  void Clear() { Set(nullptr, nullptr); }
  // Clears without waiting: a call under way goes on, no call starts after
  // it; a later Set brings a callback back.
  void Drop() {
    dropped_ = true;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) ready_.notify_all();
  }

  // Waits until a callback is set or `running` turns false (whoever clears
  // it calls Clear afterwards; a flag turned without that is seen within a
  // short period). True when a callback is there.
  bool WaitUntilSet(const std::atomic<bool>& running) {
    std::unique_lock lock(mutex_);
    while (!HasCallback() && running.load()) ready_.wait_for(lock, kRecheck);
    return HasCallback() && running.load();
  }

  // Calls the callback, when one is set, with `args` and the user value
  // placed by `call`: call(fn, user). False when no callback was set.
  template <typename Call>
  bool Invoke(Call&& call) {
    std::lock_guard lock(mutex_);
    if (!HasCallback()) return false;
    call(fn_, user_);
    return true;
  }

 private:
  static constexpr auto kRecheck = std::chrono::milliseconds(50);

  // Under the lock: a dropped callback is cleared here.
  bool HasCallback() {
    if (dropped_.exchange(false)) {
      fn_ = nullptr;
      user_ = nullptr;
    }
    return fn_ != nullptr;
  }

  std::recursive_mutex mutex_;
  std::condition_variable_any ready_;
  Fn fn_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> dropped_{false};
};

}  // namespace jwnet
