// The threads that open devices and log in to cameras away from the
// user-interface thread: at most one per device (by its identifier), each
// joined by the owner; a finished one is joined when the next starts and
// every one when the owner goes.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace palomer::devices {

class ConnectWorkers {
 public:
  ConnectWorkers() = default;
  // Waits for every worker that still runs.
  ~ConnectWorkers();
  ConnectWorkers(const ConnectWorkers&) = delete;
  ConnectWorkers& operator=(const ConnectWorkers&) = delete;

  // Runs `work` on a thread of its own for device `key`. False (nothing
  // started) when a worker for `key` still runs or `work` is empty.
  bool Start(int key, std::function<void()> work);
  // Whether a worker for `key` still runs.
  bool Busy(int key) const;
  // Waits for every worker that still runs (the owner's thread only).
  void JoinAll();

 private:
  struct Worker {
    int key = 0;
    bool finished = false;  // under lock_
    std::thread thread;
  };
  void JoinFinished();

  mutable std::mutex lock_;
  std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace palomer::devices
