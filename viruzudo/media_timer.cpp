/*
 * Calls a callback at a fixed period from one worker thread, steered by flags under one mutex. Set
 * retires the old thread through StopThread, then starts Run on a new one. Run sleeps on the
 * condition variable between ticks and calls back with the mutex released, so the callback may
 * itself use the timer.
 */
#include "viruzudo/media_timer.h"

#include "viruzudo/recording/status_codes.h"

namespace viruzudo {

MediaTimer::~MediaTimer() { Kill(); }

bool MediaTimer::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return thread_.joinable() && !stop_;
}

void MediaTimer::StopThread(std::unique_lock<std::mutex>& lock) {
  stop_ = true;
  wake_.notify_all();
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  // The lock must be dropped before the join, because Run has to retake it to see stop_ and
  // return.
  std::thread t = std::move(thread_);
  lock.unlock();
  t.join();
  lock.lock();
}

void MediaTimer::Hold() {
  std::lock_guard<std::mutex> guard(lock_);
  // No wake-up is needed: when the current wait times out, its predicate sees held_ and that tick
  // is skipped.
  held_ = true;
}

bool MediaTimer::Held() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_;
}

void MediaTimer::Release() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!held_) return;
    held_ = false;
  }
  wake_.notify_all();
}

void MediaTimer::Kill() {
  std::unique_lock<std::mutex> lock(lock_);
  StopThread(lock);
}

int32_t MediaTimer::Set(int period_ms, Callback callback, void* user) {
  std::unique_lock<std::mutex> lock(lock_);
  StopThread(lock);
  if (thread_.joinable()) return kTimer;  // called from our own callback: cannot restart here
  if (period_ms < 1 || period_ms > kLongestPeriod) return kTimer;
  callback_ = callback;
  user_ = user;
  stop_ = false;
  held_ = false;
  try {
    thread_ = std::thread(&MediaTimer::Run, this, std::chrono::milliseconds(period_ms));
  } catch (...) {
    stop_ = true;
    return kTimer;
  }
  return kOk;
}

void MediaTimer::Run(std::chrono::milliseconds period) {
  auto due = std::chrono::steady_clock::now() + period;
  std::unique_lock<std::mutex> lock(lock_);
  while (!stop_) {
    if (held_) {
      wake_.wait(lock, [this] { return stop_ || !held_; });
      due = std::chrono::steady_clock::now() + period;
      continue;
    }
    if (wake_.wait_until(lock, due, [this] { return stop_ || held_; })) continue;
    due += period;
    const auto now = std::chrono::steady_clock::now();
    // With a 100 ms period, a tick due at 1000 but run at 1250 moves due to 1100, which has
    // passed, so the next is at 1350.
    if (due < now) due = now + period;  // late ticks are not made up
    Callback callback = callback_;
    void* user = user_;
    lock.unlock();
    if (callback) callback(user);
    lock.lock();
  }
}

}  // namespace viruzudo
