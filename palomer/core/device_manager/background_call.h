// Runs device opens and logins on the connect workers while the
// user-interface thread goes on handling its events (live pictures, the
// clock, a dialog's cancel button): the workers' ends come back as queued
// calls. A call may be cancelled from an event handled meanwhile: the wait
// ends at once, the work itself ends on its worker when the library call
// returns, and its owner (ConnectWorkers) joins it.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace palomer::devices {
class ConnectWorkers;
}

namespace palomer {

class BackgroundCall {
 public:
  enum class Result { kDone, kBusy, kCancelled };
  // One piece of work for the worker of device `key`.
  using Job = std::pair<int, std::function<void()>>;

  BackgroundCall() = default;
  ~BackgroundCall();
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // Starts every job on its worker and handles events until all have
  // ended (kDone) or Cancel() is called (kCancelled). kBusy, with nothing
  // started, when the worker of a job's device is still busy with an
  // earlier call. Work that may outlive a cancelled wait must own what it
  // uses.
  Result Run(devices::ConnectWorkers& workers, std::vector<Job> jobs);
  Result Run(devices::ConnectWorkers& workers, int key, std::function<void()> work);
  // Ends the wait of Run now (from an event handled while it waits).
  void Cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace palomer
