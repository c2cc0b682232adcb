// A callback and its user value that a worker thread calls while other
// threads may replace or clear them. A call runs under the slot's lock, so
// once Set or Clear has returned the old callback is no longer running and
// is never called again. The lock is re-entrant: a callback may set or
// clear its own slot.
#pragma once

#include <atomic>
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
    ready_.notify_all();
  }
  void Clear() { Set(nullptr, nullptr); }

  // Waits until a callback is set or `running` turns false (whoever clears
  // it calls Clear or Wake afterwards). True when a callback is there.
  bool WaitUntilSet(const std::atomic<bool>& running) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return fn_ != nullptr || !running.load(); });
    return fn_ != nullptr && running.load();
  }
  void Wake() {
    std::lock_guard lock(mutex_);
    ready_.notify_all();
  }

  // Calls the callback, when one is set, with `args` and the user value
  // placed by `call`: call(fn, user). False when no callback was set.
  template <typename Call>
  bool Invoke(Call&& call) {
    std::lock_guard lock(mutex_);
    if (fn_ == nullptr) return false;
    call(fn_, user_);
    return true;
  }

 private:
  std::recursive_mutex mutex_;
  std::condition_variable_any ready_;
  Fn fn_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace jwnet
