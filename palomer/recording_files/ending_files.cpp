/*
 * Runs queued file finishes one after another on a worker thread that is started on demand and
 * ends when the queue is empty. Finish queues a job and counts it both here and in FinishingFiles;
 * Run takes it, stores its outcome and lowers both counts. Owner and worker share a State held by
 * shared_ptr, so LetGo can detach the worker and give the owner a fresh State while the old one
 * lives on until its jobs are done.
 */
#include "recording_files/ending_files.h"

#include <pthread.h>

#include <optional>
#include <system_error>

#include "recording_files/finishing_files.h"

namespace palomer::recording_files {

EndingFiles::~EndingFiles() {
  if (!Wait(std::chrono::milliseconds(0))) {
    LetGo();
  } else if (thread_.joinable()) {
    thread_.join();
  }
}

void EndingFiles::Finish(std::function<bool()> finish, std::function<FileFault()> fault, bool told) {
  FinishingFiles::Begin();
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->waiting.push_back({std::move(finish), std::move(fault), told});
  ++state_->unfinished;
  // A false value, read under the mutex, means the worker has left its loop and needs the mutex no
  // more, so the join below cannot deadlock.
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
    // The finish runs without the mutex, so the owner can queue and ask meanwhile; fault is asked
    // only after a failure, before the job is dropped.
    const bool finished = job.finish();
    const FileFault fault = finished ? FileFault{} : job.fault();
    const bool told = job.told;
    job = Job{};  // the file goes here, off the owner's thread
    lock.lock();
    std::optional<FileFault> untold;
    if (!finished && state->let_go) {
      if (!told) untold = fault;
    } else if (!finished) {
      state->fault = fault;
      state->failed = true;
    }
    // Lowered only after the outcome is stored, so an owner whose Wait returned true finds the
    // failure already recorded.
    --state->unfinished;
    state->idle.notify_all();
    lock.unlock();
    // Told before the finish stops counting: whoever waits for the
    // program's finishes hears of it first.
    if (untold) FinishingFiles::TellFailure(*untold);
    FinishingFiles::End();
    lock.lock();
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

bool EndingFiles::LetGo(FileFault* fault) {
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->let_go = true;
    failed = state_->failed.exchange(false);
    if (fault) *fault = state_->fault;
  }
  // The detached thread holds its own reference to the old State and never touches this object.
  if (thread_.joinable()) thread_.detach();
  state_ = std::make_shared<State>();
  return failed;
}

}  // namespace palomer::recording_files
