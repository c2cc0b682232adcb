// DeviceWorker: the one thread on which the playback window calls its device
// (calendar, search, playback start, download start and stop), one call at a
// time, so that a device that takes long to answer never holds up the
// window. Jobs run in the order given; each reports back by itself (the
// window's jobs post their results to the window's thread). Stop waits for
// the running job and drops those not yet started.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace palomer::playback {

class DeviceWorker {
 public:
  DeviceWorker();
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // Queues a job; false once stopped.
  bool Run(std::function<void()> job);
  // True while a job runs or waits.
  bool Busy() const;
  // Waits until every job given so far has run.
  void Drain();
  // Waits for the running job, drops the others and ends the thread.
  void Stop();

 private:
  void Loop();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_job_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace palomer::playback
