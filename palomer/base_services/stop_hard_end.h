// The hard end of the program's stop: whatever asked the stop (a stop
// signal, the Exit button or menu, the window's close box, the tray's
// Close), the process ends at once, by _exit with a line on standard error,
// kLimit after the moment the stop was asked when it still runs then. It
// covers everything from the request to the process's end: the orderly
// stop (StopDeadline), the teardown after the main window closed (its
// destructors, the database's close, the lock file's removal) and what
// runs after main, any of which may wait on a dark or hung drive. What was
// left open is left as a kill leaves it, for the next start to finish.
//
// The end is kept by a thread of its own, started with the StopHardEnd
// object that the program's main owns (one at a time in a process): it
// sleeps until a stop starts the hard end and then until its time, and so
// it ends the process even while every other thread waits in the kernel.
// Without such an object (a test that runs the program's windows in its
// own process) Start does nothing. Once started, the hard end is kept to
// the process's end, past the object's destruction.
//
// The process's status at the hard end is the one the stop that started
// it gave: 128 + the signal's number for a stop signal (as a shell reports
// a process a signal ended), kExitStatus (1) for a stop asked in the
// program (Exit, the close box, the tray's Close).
#pragma once

#include <chrono>
#include <cstddef>
#include <thread>

namespace palomer {

class StopHardEnd {
 public:
  using Clock = std::chrono::steady_clock;
  // From the stop's request to the process's end at the latest.
  static constexpr std::chrono::seconds kLimit{10};
  // The status of a process whose stop by Exit (or the close box) the hard
  // end cut.
  static constexpr int kExitStatus = 1;

  StopHardEnd();
  // Without a started hard end its thread ends and is joined; with one it
  // is left to end the process.
  ~StopHardEnd();
  StopHardEnd(const StopHardEnd&) = delete;
  StopHardEnd& operator=(const StopHardEnd&) = delete;

  // False when another StopHardEnd already keeps the process's end, or its
  // thread could not be started (this one then does nothing).
  bool Keeping() const { return keeping_; }

  // Starts the hard end of a stop asked at `asked`, the process ending
  // with `status` (above 0) kLimit after it. Only the first call counts:
  // a later stop neither moves the end nor changes the status. False when
  // this call did not start it (one was started already, `status` is not
  // above 0, or no StopHardEnd keeps the process's end). Safe in a signal
  // handler.
  static bool Start(Clock::time_point asked, int status) noexcept;
  // Whether a hard end was started. Safe in a signal handler.
  static bool Started() noexcept;

  // Ends the process now: writes `line` (`length` bytes) to standard error
  // and calls _exit(status). Safe in a signal handler.
  [[noreturn]] static void EndNow(const char* line, std::size_t length, int status) noexcept;

 private:
  bool keeping_ = false;
  std::thread watch_;
};

}  // namespace palomer
