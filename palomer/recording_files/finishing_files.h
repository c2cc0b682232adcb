// The recording files being finished off their recordings' threads
// (EndingFiles), counted for the whole program. A recording's stop hands
// its files on and returns at once, whatever the drive; the program's stop
// waits here for every finish together, within its bound, and what is
// still finishing then keeps its temporary index for the start-up
// finishing.
//
// A finish that fails once its recording no longer asks (the recording
// stopped, or ended) is told to the program's one listener, which the
// program sets while it can tell the operator.
//
// Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "recording_files/file_fault.h"

namespace palomer::recording_files {

class FinishingFiles {
 public:
  using FailureListener = std::function<void(const FileFault& fault)>;

  // A finish begins, and ends (EndingFiles calls these).
  static void Begin();
  static void End();

  // The finishes under way.
  static std::size_t UnderWay();
  // Waits until no finish is under way, at most `limit`; true when none is.
  static bool WaitAll(std::chrono::milliseconds limit);

  // Who hears of a finish that failed after its recording stopped asking;
  // an empty listener: nobody. The listener runs on the finishing thread
  // and must not wait; once this returns, the listener replaced is no
  // longer called.
  static void SetFailureListener(FailureListener listener);
  // Tells the listener of a failed finish (nothing without one).
  static void TellFailure(const FileFault& fault);
};

}  // namespace palomer::recording_files
