// A library thread of a device or of the library: the start returns once
// the thread runs; a stop sets a flag, wakes the thread's timed pauses and
// joins it. Waits on sockets are woken by their owner (Shutdown or Wake)
// between the request and the join. Threads carry a name, so a test can see
// which of them still run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "XJ_VorEvi.h"

namespace vorevi {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts `body` on a thread named `name` (at most 15 characters) that
  // works for `device` (nullptr: for the library). A thread that has
  // finished is joined first. False when one still runs or the thread
  // cannot be started.
  bool Start(const char* name, QZ_DVR_NET_HANDLE device, std::function<void()> body);

  void RequestStop();
  bool stop_requested() const { return stop_.load(std::memory_order_acquire); }
  // Waits `wait` unless a stop comes first; true when the whole time passed.
  bool Pause(std::chrono::milliseconds wait);

  // Waits for the thread to end. Called on the thread itself it returns at
  // once; the thread is then joined by the next Start, Join or the owner's
  // destruction.
  void Join();
  void Stop() {
    RequestStop();
    Join();
  }

  // Started and its body has not returned yet.
  bool running() const { return running_.load(std::memory_order_acquire); }
  bool OnThisThread() const;

 private:
  std::mutex thread_lock_;  // start and join
  std::thread thread_;
  std::atomic<std::thread::id> id_{};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::mutex pause_lock_;
  std::condition_variable pause_;
};

// The device whose library thread the caller runs on (nullptr on any other
// thread): a close from inside one of its callbacks would wait for itself.
QZ_DVR_NET_HANDLE CurrentWorkerDevice();

// Runs a callback of the caller's; an exception that escapes it stays here.
template <class Call>
void CallOut(Call&& call) noexcept {
  try {
    call();
  } catch (...) {
  }
}

}  // namespace vorevi
