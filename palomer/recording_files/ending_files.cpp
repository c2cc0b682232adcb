#include "recording_files/ending_files.h"

#include <pthread.h>

#include <system_error>

namespace palomer::recording_files {

EndingFiles::~EndingFiles() {
  if (!Wait(std::chrono::milliseconds(0))) {
    LetGo();
  } else if (thread_.joinable()) {
    thread_.join();
  }
}

void EndingFiles::Finish(std::function<bool()> finish, std::function<FileFault()> fault) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->waiting.push_back({std::move(finish), std::move(fault)});
  ++state_->unfinished;
  if (state_->running) return;
  // The thread of the files before ended with them (or is ending).
  if (thread_.joinable()) thread_.join();
  state_->running = true;
  try {
    thread_ = std::thread([state = state_] {
      ::pthread_setname_np(::pthread_self(), kThreadName);
      Run(state);
    });
  } catch (const std::system_error&) {
    lock.unlock();
    Run(state_);
  }
}

void EndingFiles::Run(const std::shared_ptr<State>& state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->waiting.empty()) {
    Job job = std::move(state->waiting.front());
    state->waiting.pop_front();
    lock.unlock();
    const bool finished = job.finish();
    const FileFault fault = finished ? FileFault{} : job.fault();
    job = Job{};  // the file goes here, off the owner's thread
    lock.lock();
    if (!finished) {
      state->fault = fault;
      state->failed = true;
    }
    --state->unfinished;
    state->idle.notify_all();
  }
  state->running = false;
}

bool EndingFiles::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->idle.wait_for(lock, limit, [&] { return state_->unfinished == 0; });
}

std::size_t EndingFiles::unfinished() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->unfinished;
}

FileFault EndingFiles::fault() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->fault;
}

void EndingFiles::NoteFault(const FileFault& fault) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->fault = fault;
}

void EndingFiles::ForgetFault() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->fault = FileFault{};
  state_->failed = false;
}

void EndingFiles::LetGo() {
  if (thread_.joinable()) thread_.detach();
  state_ = std::make_shared<State>();
}

}  // namespace palomer::recording_files
