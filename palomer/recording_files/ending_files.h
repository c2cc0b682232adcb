// The files a recording ended as it went on in its next file, finished on a
// thread of their own in the order they ended: the index, the closed
// header, the flush to the disk and only then the temporary index's
// removal. The thread that feeds the recording goes on into the next file
// meanwhile, however slow the drive. The thread runs while files wait to be
// finished and ends when none does.
//
// `Writer` has a Close that finishes its file and a Fault that tells what
// failed (as AviWriterBase). Finish, Wait and the rest are called by one
// owner at a time; the files' finishes run on the thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "recording_files/file_fault.h"

namespace palomer::recording_files {

template <typename Writer>
class EndingFiles {
 public:
  static constexpr const char* kThreadName = "pl-filefinish";

  EndingFiles() = default;
  // Files still finishing are left to the thread (LetGo).
  ~EndingFiles() {
    if (Wait(std::chrono::milliseconds(0))) {
      if (thread_.joinable()) thread_.join();
    } else {
      LetGo();
    }
  }
  EndingFiles(const EndingFiles&) = delete;
  EndingFiles& operator=(const EndingFiles&) = delete;

  // `file` is finished on the thread after the files handed over before it.
  // Where no thread can be started it is finished here and now.
  void Finish(std::unique_ptr<Writer> file) {
    if (!file) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->waiting.push_back(std::move(file));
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

  // Waits until every file handed over is finished, at most `limit`; true
  // when they are.
  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->idle.wait_for(lock, limit, [&] { return state_->unfinished == 0; });
  }
  // The files handed over and not finished yet.
  std::size_t unfinished() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->unfinished;
  }

  // Whether a file's finish failed since the last TakeFailed.
  bool failed() const { return state_->failed.load(); }
  // As failed(), which it clears.
  bool TakeFailed() { return state_->failed.exchange(false); }
  // The fault of the last finish that failed, here or given to NoteFault.
  FileFault fault() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->fault;
  }
  // A finish of the owner's own failed: its fault becomes the last one.
  void NoteFault(const FileFault& fault) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
  }
  // Forgets the last fault and a failure not taken.
  void ForgetFault() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = FileFault{};
    state_->failed = false;
  }

  // The files still finishing are left to the thread, which ends by itself
  // once they are finished; what becomes of them is no longer told. One
  // the program does not live to finish keeps its temporary index beside it
  // for the start-up finishing. Files handed over from now on begin anew.
  void LetGo() {
    if (thread_.joinable()) thread_.detach();
    state_ = std::make_shared<State>();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Writer>> waiting;
    std::size_t unfinished = 0;  // handed over, not finished
    bool running = false;        // a thread finishes the waiting files
    std::atomic<bool> failed{false};
    FileFault fault;
  };

  // Finishes the waiting files until none is left.
  static void Run(const std::shared_ptr<State>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->waiting.empty()) {
      std::unique_ptr<Writer> file = std::move(state->waiting.front());
      state->waiting.pop_front();
      lock.unlock();
      const bool finished = file->Close();
      const FileFault fault = finished ? FileFault{} : file->Fault();
      file.reset();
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

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

}  // namespace palomer::recording_files
