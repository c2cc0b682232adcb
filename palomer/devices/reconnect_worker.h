// One channel's reconnect worker: after a stream loss it waits the retry
// interval, makes an attempt to restart the stream, and repeats until an
// attempt succeeds or the owner stops it. There is never more than one
// thread per worker; Stop() joins it, so the owner can free the state the
// attempts use right after Stop() returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace palomer::devices {

class ReconnectWorker {
 public:
  // Returns true when the stream runs again. Runs on the worker's thread;
  // may call Sleep() and StopRequested().
  using Attempt = std::function<bool()>;

  static constexpr std::chrono::milliseconds kRetryInterval{3000};
  // The name of a worker's thread unless the owner gives another (threads
  // it starts inherit it).
  static constexpr const char* kThreadName = "pl-reconnect";

  // `thread_name`: the name of the worker's thread (a string literal).
  explicit ReconnectWorker(std::chrono::milliseconds interval = kRetryInterval, const char* thread_name = kThreadName)
      : interval_(interval), thread_name_(thread_name) {}
  ~ReconnectWorker() { Stop(); }
  ReconnectWorker(const ReconnectWorker&) = delete;
  ReconnectWorker& operator=(const ReconnectWorker&) = delete;

  // A stream loss: starts the worker with `attempt` unless the worker is
  // stopped. When it already runs, the loss is remembered: after its next
  // successful attempt it goes on retrying instead of ending. Returns true
  // when a new thread was started. Safe from any thread but the worker's own.
  bool Trigger(Attempt attempt);

  // Sets the stop flag, wakes a waiting worker and joins it. Later triggers
  // start nothing until Arm(). Never call it from the worker's own attempt.
  void Stop();
  // Lets triggers start the worker again (a new stream start).
  void Arm();

  // For attempts: waits up to `duration`; false when stopped meanwhile.
  bool Sleep(std::chrono::milliseconds duration);
  bool StopRequested() const;
  // A worker thread is running (it has not ended its loop yet).
  bool Running() const;

 private:
  void Run();

  const std::chrono::milliseconds interval_;
  const char* const thread_name_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  Attempt attempt_;
  bool stop_ = false;
  bool running_ = false;
  bool pending_loss_ = false;
};

}  // namespace palomer::devices
