// The remote configuration window's one worker thread for device calls.
// A page hands it a series of library calls; the user-interface thread waits
// in an event loop that takes no user input until the series has returned,
// so timers and painting go on (live view keeps drawing) while nothing can
// be clicked, typed or closed. Only the user-interface thread touches
// widgets: the calls themselves must not.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace palomer::config {

class CallWorker {
 public:
  CallWorker();
  ~CallWorker();  // waits for a running call, then joins the thread
  CallWorker(const CallWorker&) = delete;
  CallWorker& operator=(const CallWorker&) = delete;

  // Runs `calls` on the worker thread and returns once they have returned.
  // Called on the user-interface thread; a call made while another runs
  // (from a timer in the wait) waits behind it.
  void Run(const std::function<void()>& calls);
  // True while a series runs.
  bool Busy() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool has_job_ = false;
  bool stop_ = false;
  int running_ = 0;  // nested Run calls of the user-interface thread
  std::thread thread_;
};

}  // namespace palomer::config
