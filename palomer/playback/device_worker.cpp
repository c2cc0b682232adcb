/*
 * Runs queued jobs one at a time on a single thread. Run adds a job and wakes Loop, which signals
 * idle_ when the queue empties so that Drain can return; one mutex guards the queue and the flags.
 */
#include "playback/device_worker.h"

namespace palomer::playback {

// thread_ is declared last, so the lock, the queue and the flags exist before Loop starts.
DeviceWorker::DeviceWorker() : thread_([this] { Loop(); }) {}

DeviceWorker::~DeviceWorker() { Stop(); }

bool DeviceWorker::Run(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ || !job) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool DeviceWorker::Busy() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_job_ || !jobs_.empty();
}

void DeviceWorker::Drain() {
  std::unique_lock<std::mutex> guard(lock_);
  idle_.wait(guard, [this] { return (!running_job_ && jobs_.empty()) || ended_; });
}

void DeviceWorker::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  idle_.notify_all();
}

void DeviceWorker::Loop() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) break;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    // Unlocked while the job runs, so Run and Busy do not wait behind a slow call.
    guard.unlock();
    job();
    guard.lock();
    running_job_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  running_job_ = false;
  ended_ = true;
  idle_.notify_all();
}

}  // namespace palomer::playback
