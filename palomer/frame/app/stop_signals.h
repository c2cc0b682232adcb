// StopSignals: the signals that ask the program to end (SIGTERM from a
// shutdown, SIGHUP from a logout or a closing terminal, SIGINT from Ctrl-C)
// are caught while it exists and only noted where they arrive: the handler
// writes the signal's number to a pipe. The window's thread reads the pipe
// (a socket notifier, or Caught) and calls the stop given at construction
// once, with the first signal. The previous handling of the three signals
// comes back at destruction. A signal ignored when the program started
// (nohup, a background job) stays ignored. One at a time in a process.
//
// Stop signals that come together are one stop: a service manager ending a
// login session sends SIGTERM and SIGHUP a few milliseconds apart, and a
// closing terminal may send SIGHUP twice. Only a stop signal that comes
// kTogetherSeconds or more after the first (a person insisting) asks for
// more than the first did.
//
// A stop signal always ends the process, also when the window's thread
// cannot act on it (it waits on the display for ever, say): the first
// starts the stop's hard end (StopHardEnd, which the program's main keeps:
// the process ends with 128 + the signal's number and a line on standard
// error kStopLimitSeconds after it when it still runs then; a stop asked
// before by Exit keeps its own end), and a stop signal kTogetherSeconds or
// more after the first ends the process at once, with 128 + the first
// signal's number and a line on standard error that says so. What it had open is
// left as a kill leaves it, for the next start to finish.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

#include "base_services/stop_hard_end.h"

class QSocketNotifier;

namespace palomer {

class StopSignals : public QObject {
 public:
  using Stop = std::function<void(int signal)>;
  // How long a stop may take before the process ends itself.
  static constexpr unsigned kStopLimitSeconds = StopHardEnd::kLimit.count();
  // Stop signals within this time of the first are the same stop.
  static constexpr unsigned kTogetherSeconds = 3;

  explicit StopSignals(Stop stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe or a handler could not be set up (the signals keep
  // their previous handling).
  bool Installed() const { return installed_; }
  // Reads what arrived (calling the stop for a first signal) and returns
  // the first signal caught, 0 while none came.
  int Caught();
  // When the first stop signal arrived (the steady clock); now while none
  // came.
  static std::chrono::steady_clock::time_point FirstAt();

 private:
  void ReadPipe();

  Stop stop_;
  int read_fd_ = -1;
  bool installed_ = false;
  int caught_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace palomer
