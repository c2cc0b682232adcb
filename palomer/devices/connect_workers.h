// The threads that open devices and log in to cameras away from the
// user-interface thread: at most one per device (by its identifier), each
// joined by the owner; a finished one is joined when the next starts and
// every one when the owner goes. A stop ends at once what a worker may
// leave: a host name's lookup waits on StopFdOfThisThread(), so no stop
// waits for a name server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace palomer::devices {

class ConnectWorkers {
 public:
  ConnectWorkers();
  // Stops the workers (Stop) and waits for every one that still runs.
  ~ConnectWorkers();
  ConnectWorkers(const ConnectWorkers&) = delete;
  ConnectWorkers& operator=(const ConnectWorkers&) = delete;

  // Runs `work` on a thread of its own for device `key`. False (nothing
  // started) when a worker for `key` still runs or `work` is empty.
  bool Start(int key, std::function<void()> work);
  // Whether a worker for `key` still runs.
  bool Busy(int key) const;
  // Whether any worker still runs.
  bool AnyBusy() const;
  // Waits for every worker that still runs (the owner's thread only).
  void JoinAll();
  // Waits until every worker has finished, at most until `end`, and joins
  // those finished (the owner's thread only); true when none still runs.
  // Those still running are joined later (JoinAll, the destructor).
  bool JoinAllUntil(std::chrono::steady_clock::time_point end);
  // Wakes every worker out of the waits it may leave, now and in every
  // work started later: the program closes, or the owner goes.
  void Stop();

  // On a worker's thread: a descriptor that becomes readable once its
  // workers are stopped. -1 on any other thread.
  static int StopFdOfThisThread();

 private:
  struct Worker {
    int key = 0;
    bool finished = false;  // under lock_
    std::thread thread;
  };
  void JoinFinished();

  mutable std::mutex lock_;
  std::condition_variable finished_;  // a worker finished (under lock_)
  std::list<std::unique_ptr<Worker>> workers_;
  int stop_fd_ = -1;  // eventfd, readable once Stop() was called
};

}  // namespace palomer::devices
