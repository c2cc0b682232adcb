#include "playersdk/state_notifier.h"

#include <system_error>

namespace playersdk {

bool StateNotifier::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void StateNotifier::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    pending_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable() && !OnNotifierThread()) thread_.join();
}

void StateNotifier::SetCallback(QZ_PLAYER_STATE_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = callback;
  user_ = user;
}

void StateNotifier::Post(uint32_t state) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stop_) return;
    pending_.push_back(state);
  }
  wake_.notify_one();
}

void StateNotifier::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stop_ || !pending_.empty(); });
    if (stop_) return;
    const uint32_t state = pending_.front();
    pending_.pop_front();
    const QZ_PLAYER_STATE_CALLBACK callback = callback_;
    void* const user = user_;
    if (!callback) continue;
    guard.unlock();
    callback(0, QZ_PLAYER_EVENT_STATE, state, user);
    guard.lock();
  }
}

}  // namespace playersdk
