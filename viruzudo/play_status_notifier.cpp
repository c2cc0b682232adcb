/*
 * Post puts records in a queue and Run takes them out one at a time, calling the receiver with the
 * lock released. One mutex guards the queue, the run flags and the mark of the record in delivery.
 * Run signals the end of each delivery, which is what Forget waits for.
 */
#include "viruzudo/play_status_notifier.h"

#include <algorithm>

namespace viruzudo {

PlayStatusNotifier::~PlayStatusNotifier() { Stop(); }

void PlayStatusNotifier::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  // After a Stop made from a delivery, thread_ still holds the old thread. Assigning over a
  // joinable std::thread ends the process, so Start does nothing until that thread has been
  // joined.
  if (running_ || thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread(&PlayStatusNotifier::Run, this);
  running_ = true;
}

void PlayStatusNotifier::Stop() {
  std::thread t;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    running_ = false;
    queue_.clear();
    // Stopped from a delivery: the thread ends when the delivery returns and
    // is joined by a later Stop or the destructor.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    // Moved out so that the join runs without the lock, which Run needs in order to finish.
    t = std::move(thread_);
  }
  wake_.notify_all();
  t.join();
}

void PlayStatusNotifier::Post(const Record& record) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    queue_.push_back(record);
  }
  wake_.notify_one();
}

void PlayStatusNotifier::Forget(const void* tag) {
  std::unique_lock<std::mutex> lock(lock_);
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [tag](const Record& r) { return r.tag == tag; }),
               queue_.end());
  if (thread_.get_id() == std::this_thread::get_id()) return;
  // Another handle's delivery does not hold this up. The caller must not hold a lock that its own
  // callback needs, or both wait forever.
  delivered_.wait(lock, [&] { return !delivering_ || in_flight_ != tag; });
}

void PlayStatusNotifier::SetWindowSender(WindowSender sender) {
  std::lock_guard<std::mutex> guard(lock_);
  window_sender_ = sender;
}

std::size_t PlayStatusNotifier::Pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return queue_.size();
}

void PlayStatusNotifier::Deliver(const Record& r, WindowSender sender) {
  try {
    if (r.window && sender) sender(r.window, r.message, r.code, r.value);
    if (r.callback) {
      // The callback gets a pointer to this local, valid only during the call.
      const QZ_DVR_MEDIA_PLAY_INFO_S info{r.code, r.value};
      r.callback(r.user, &info);
    }
  } catch (...) {
    // The caller's code failed; the next record is delivered all the same.
  }
}

void PlayStatusNotifier::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) break;
    // A copy, because the queue may change while the lock is released.
    const Record record = queue_.front();
    queue_.pop_front();
    const WindowSender sender = window_sender_;
    in_flight_ = record.tag;
    delivering_ = true;
    lock.unlock();
    Deliver(record, sender);
    lock.lock();
    delivering_ = false;
    in_flight_ = nullptr;
    delivered_.notify_all();
  }
}

}  // namespace viruzudo
