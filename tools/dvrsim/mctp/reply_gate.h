// A gate a scripted reply waits at until the test opens it, on the device
// port and on the text-RPC port alike.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dvrsim {

// A gate a scripted reply waits at until the test opens it: the test knows
// the client's call is pending while the reply is held.
class ReplyGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // How many replies wait at the gate now.
  int Held() const {
    std::lock_guard<std::mutex> lock(lock_);
    return held_;
  }
  // Waits up to `slice` for the gate; true once it is open.
  bool WaitOpen(std::chrono::milliseconds slice) {
    std::unique_lock<std::mutex> lock(lock_);
    ++held_;
    changed_.notify_all();
    const bool open = changed_.wait_for(lock, slice, [this] { return open_; });
    --held_;
    return open;
  }
  // Waits until `n` replies are held (the client's calls are pending).
  bool WaitHeld(int n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return held_ >= n; });
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int held_ = 0;
};

}  // namespace dvrsim
