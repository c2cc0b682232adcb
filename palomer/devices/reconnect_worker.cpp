#include "devices/reconnect_worker.h"

#include <pthread.h>

namespace palomer::devices {

// One run of the worker: its stop flag and wake-up, shared by the worker,
// its thread and the attempt's Token.
struct ReconnectWorker::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool running = false;
  bool pending_loss = false;
  bool in_attempt = false;
};

bool ReconnectWorker::Token::Sleep(std::chrono::milliseconds duration) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return !state_->wake.wait_for(lock, duration, [this] { return state_->stop; });
}

bool ReconnectWorker::Token::StopRequested() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->stop;
}

ReconnectWorker::ReconnectWorker(std::chrono::milliseconds interval, const char* thread_name)
    : interval_(interval), thread_name_(thread_name), state_(std::make_shared<State>()) {}

bool ReconnectWorker::Trigger(Attempt attempt) {
  return Trigger(TokenAttempt([attempt = std::move(attempt)](const Token&) { return attempt && attempt(); }));
}

bool ReconnectWorker::Trigger(TokenAttempt attempt) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    {
      std::lock_guard<std::mutex> state(state_->mutex);
      if (state_->stop) return false;
      if (state_->running) {
        state_->pending_loss = true;
        return false;
      }
      state_->running = true;
      state_->pending_loss = false;
    }
    // A previous worker has left its loop; it is joined below, outside the lock.
    finished = std::move(thread_);
    thread_ = std::thread([state = state_, attempt = std::move(attempt), interval = interval_,
                           name = thread_name_] { Run(state, attempt, interval, name); });
  }
  if (finished.joinable()) finished.join();
  return true;
}

void ReconnectWorker::StopRun(bool wait) {
  std::thread worker;
  std::shared_ptr<State> state;
  bool leave = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state = state_;
    worker = std::move(thread_);
    std::lock_guard<std::mutex> run(state->mutex);
    state->stop = true;
    if (!wait && state->in_attempt) {
      // The thread keeps the stopped state; the worker goes on with a new
      // one, stopped until the next Arm().
      leave = true;
      state_ = std::make_shared<State>();
      state_->stop = true;
    }
  }
  state->wake.notify_all();
  if (!worker.joinable()) return;
  if (leave || worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else
    worker.join();
}

void ReconnectWorker::Stop() { StopRun(true); }

void ReconnectWorker::StopWithoutWaiting() { StopRun(false); }

void ReconnectWorker::Arm() {
  const std::shared_ptr<State> state = CurrentState();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->stop = false;
}

std::shared_ptr<ReconnectWorker::State> ReconnectWorker::CurrentState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

bool ReconnectWorker::Sleep(std::chrono::milliseconds duration) {
  return Token(CurrentState()).Sleep(duration);
}

bool ReconnectWorker::StopRequested() const { return Token(CurrentState()).StopRequested(); }

bool ReconnectWorker::Running() const {
  const std::shared_ptr<State> state = CurrentState();
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->running;
}

void ReconnectWorker::Run(const std::shared_ptr<State>& state, const TokenAttempt& attempt,
                          std::chrono::milliseconds interval, const char* thread_name) {
  // Named so that a test (or a person with a debugger) sees what still runs.
  ::pthread_setname_np(::pthread_self(), thread_name);
  const Token token(state);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->wake.wait_for(lock, interval, [&] { return state->stop; })) break;
      // Under the same hold as the look at the stop flag: a stop that does
      // not wait sees either the wait or the attempt.
      state->in_attempt = true;
    }
    const bool back = attempt(token);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->in_attempt = false;
    if (back) {
      // A loss reported while this attempt ran means the new stream is gone
      // too. The worker ends in the same hold of the lock: a loss reported
      // after this look starts a new worker instead of being left pending.
      if (!state->pending_loss || state->stop) {
        state->running = false;
        return;
      }
      state->pending_loss = false;
    }
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  state->running = false;
}

}  // namespace palomer::devices
