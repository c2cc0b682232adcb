// One channel's reconnect worker: after a stream loss it waits the retry
// interval, makes an attempt to restart the stream, and repeats until an
// attempt succeeds or the owner stops it. There is never more than one
// thread per worker.
//
// Two ways to stop it: Stop() joins the thread, so the owner can free the
// state the attempts use right after it returns; StopWithoutWaiting() joins
// a thread that only waits between attempts, and leaves one whose attempt is
// under way (a connect to a device that no longer answers, say) to end by
// itself. Such an attempt must hold only state it owns (shared pointers) and
// wait and look through the Token it is given, never through the worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace palomer::devices {

class ReconnectWorker {
 public:
  struct State;

  // What an attempt waits on and looks at: the stop of the run it belongs
  // to. It stays valid while the attempt holds it, whatever became of the
  // worker.
  class Token {
   public:
    // Waits up to `duration`; false when the run was stopped meanwhile.
    bool Sleep(std::chrono::milliseconds duration) const;
    bool StopRequested() const;

   private:
    friend class ReconnectWorker;
    explicit Token(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // Returns true when the stream runs again. Runs on the worker's thread.
  // The first kind may call the worker's Sleep() and StopRequested(); the
  // second is given its run's Token instead (for StopWithoutWaiting).
  using Attempt = std::function<bool()>;
  using TokenAttempt = std::function<bool(const Token&)>;

  static constexpr std::chrono::milliseconds kRetryInterval{3000};
  // The name of a worker's thread unless the owner gives another (threads
  // it starts inherit it).
  static constexpr const char* kThreadName = "pl-reconnect";

  // `thread_name`: the name of the worker's thread (a string literal).
  explicit ReconnectWorker(std::chrono::milliseconds interval = kRetryInterval,
                           const char* thread_name = kThreadName);
  ~ReconnectWorker() { Stop(); }
  ReconnectWorker(const ReconnectWorker&) = delete;
  ReconnectWorker& operator=(const ReconnectWorker&) = delete;

  // A stream loss: starts the worker with `attempt` unless the worker is
  // stopped. When it already runs, the loss is remembered: after its next
  // successful attempt it goes on retrying instead of ending. Returns true
  // when a new thread was started. Safe from any thread but the worker's own.
  bool Trigger(Attempt attempt);
  bool Trigger(TokenAttempt attempt);

  // Sets the stop flag, wakes a waiting worker and joins it. Later triggers
  // start nothing until Arm(). Never call it from the worker's own attempt.
  void Stop();
  // The same, but an attempt under way is not waited for: its thread ends by
  // itself once the attempt returns (the attempt's Token tells it stopped).
  // Returns at once whatever the attempt waits on.
  void StopWithoutWaiting();
  // Lets triggers start the worker again (a new stream start).
  void Arm();

  // For attempts of the first kind: waits up to `duration`; false when
  // stopped meanwhile.
  bool Sleep(std::chrono::milliseconds duration);
  bool StopRequested() const;
  // A worker thread is running (it has not ended its loop yet; a thread
  // left to end by itself no longer counts).
  bool Running() const;

 private:
  static void Run(const std::shared_ptr<State>& state, const TokenAttempt& attempt,
                  std::chrono::milliseconds interval, const char* thread_name);
  // Sets the stop flag and takes the thread out; `wait` false: a thread
  // inside an attempt is detached (and the worker goes on with a new state).
  void StopRun(bool wait);
  std::shared_ptr<State> CurrentState() const;

  const std::chrono::milliseconds interval_;
  const char* const thread_name_;
  // Guards state_ and thread_ (taken before a state's own lock).
  mutable std::mutex mutex_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace palomer::devices
