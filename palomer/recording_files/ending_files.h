// The files a recording ended as it went on in its next file, and those it
// ended when it stopped, finished on a thread of their own in the order
// they ended: the index, the closed header, the flush to the disk and only
// then the temporary index's removal. The thread that feeds the recording
// goes on into the next file meanwhile, and the one that stops it returns,
// however slow the drive. The thread runs while files wait to be finished
// and ends when none does. Every finish counts among the program's
// (FinishingFiles), which the program's stop waits for.
//
// One owner at a time hands files over and asks; the files' finishes run
// on the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "recording_files/file_fault.h"

namespace palomer::recording_files {

class EndingFiles {
 public:
  static constexpr const char* kThreadName = "pl-filefinish";

  EndingFiles() = default;
  // Files still finishing are left to the thread (LetGo).
  ~EndingFiles();
  EndingFiles(const EndingFiles&) = delete;
  EndingFiles& operator=(const EndingFiles&) = delete;

  // A file is finished on the thread after the files handed over before
  // it, by `finish` (false when that failed, `fault` then telling what),
  // and dropped there with the last of them. Where no thread can be
  // started it is finished here and now. `told`: the file's fault was told
  // already (a write of it failed), so a finish that fails after LetGo is
  // not told again.
  void Finish(std::function<bool()> finish, std::function<FileFault()> fault, bool told = false);
  // The same for a writer (AviWriterBase): its Close finishes it, its
  // Fault tells what failed, and a writer whose write failed was told.
  template <typename Writer>
  void Finish(std::unique_ptr<Writer> file) {
    if (!file) return;
    const bool told = file->Failed();
    std::shared_ptr<Writer> held(std::move(file));
    Finish([held] { return held->Close(); }, [held] { return held->Fault(); }, told);
  }

  // Waits until every file handed over is finished, at most `limit`; true
  // when they are.
  bool Wait(std::chrono::milliseconds limit);
  // The files handed over and not finished yet.
  std::size_t unfinished() const;

  // Whether a file's finish failed since the last TakeFailed.
  bool failed() const { return state_->failed.load(); }
  // As failed(), which it clears.
  bool TakeFailed() { return state_->failed.exchange(false); }
  // The fault of the last finish that failed, here or given to NoteFault.
  FileFault fault() const;
  // A finish of the owner's own failed: its fault becomes the last one.
  void NoteFault(const FileFault& fault);
  // Forgets the last fault and a failure not taken.
  void ForgetFault();

  // The files still finishing are left to the thread, which ends by itself
  // once they are finished; a finish of theirs that fails from now on is
  // told to the program (FinishingFiles::TellFailure) unless the file was
  // told already. One the program does not live to finish keeps its
  // temporary index beside it for the start-up finishing. Files handed over
  // from now on begin anew. Returns whether a finish failed before (as
  // TakeFailed), and its fault in `fault` when given.
  bool LetGo(FileFault* fault = nullptr);

 private:
  struct Job {
    std::function<bool()> finish;
    std::function<FileFault()> fault;
    bool told = false;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> waiting;
    std::size_t unfinished = 0;  // handed over, not finished
    bool running = false;        // a thread finishes the waiting files
    bool let_go = false;         // the owner no longer asks
    std::atomic<bool> failed{false};
    FileFault fault;
  };

  // Finishes the waiting files until none is left.
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

}  // namespace palomer::recording_files
