#include "devices/reconnect_worker.h"

#include <pthread.h>

namespace palomer::devices {

bool ReconnectWorker::Trigger(Attempt attempt) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    if (running_) {
      pending_loss_ = true;
      return false;
    }
    // A previous worker has left its loop; it is joined below, outside the lock.
    finished = std::move(thread_);
    attempt_ = std::move(attempt);
    running_ = true;
    pending_loss_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  if (finished.joinable()) finished.join();
  return true;
}

void ReconnectWorker::Stop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    worker = std::move(thread_);
  }
  wake_.notify_all();
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
  std::lock_guard<std::mutex> lock(mutex_);
  attempt_ = nullptr;
}

void ReconnectWorker::Arm() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = false;
}

bool ReconnectWorker::Sleep(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return stop_; });
}

bool ReconnectWorker::StopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool ReconnectWorker::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void ReconnectWorker::Run() {
  // Named so that a test (or a person with a debugger) sees what still runs.
  ::pthread_setname_np(::pthread_self(), thread_name_);
  Attempt attempt;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    attempt = attempt_;
  }
  for (;;) {
    if (!Sleep(interval_)) break;
    if (attempt && attempt()) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A loss reported while this attempt ran means the new stream is gone
      // too. The worker ends in the same hold of the lock: a loss reported
      // after this look starts a new worker instead of being left pending.
      if (!pending_loss_ || stop_) {
        running_ = false;
        return;
      }
      pending_loss_ = false;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

}  // namespace palomer::devices
