// The remote configuration window's one worker thread for device calls.
// A page hands it a series of library calls; the user-interface thread waits
// in an event loop that takes no user input until the series has returned,
// so timers and painting go on (live view keeps drawing) while nothing can
// be clicked, typed or closed. Only the user-interface thread touches
// widgets: the calls themselves must not.
//
// A series of calls stops at the first call that finds the device not
// answering (no connection, no reply in time): the rest are not made, so a
// silent or slow device holds the window for one call's time-out, not one
// per call. The worker keeps the result of the call that stopped a series
// until it is told to forget it, so the window can say which device did not
// answer after a page's load.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace palomer::config {

class CallWorker {
 public:
  CallWorker();
  ~CallWorker();  // waits for a running call, then joins the thread
  CallWorker(const CallWorker&) = delete;
  CallWorker& operator=(const CallWorker&) = delete;

  // Runs `calls` on the worker thread and returns once they have returned.
  // Called on the user-interface thread; a call made while another runs
  // (from a timer in the wait) waits behind it.
  void Run(const std::function<void()>& calls);
  // True while a series runs.
  bool Busy() const;

  // One call of a series: its result (0 success).
  using SeriesCall = std::function<int()>;
  // Whether a result means the device did not answer.
  using EndsSeries = bool (*)(int result);
  // Runs `calls` in order on the worker (as Run). Once a result satisfies
  // `ends`, the later calls are not made and report that result. The
  // results in order.
  std::vector<int> RunSeries(const std::vector<SeriesCall>& calls, EndsSeries ends);
  // The same on the calling thread (for a page without a worker); `ended`
  // (when given) becomes the result that stopped the series, if one did.
  static std::vector<int> RunSeriesHere(const std::vector<SeriesCall>& calls, EndsSeries ends,
                                        std::optional<int>* ended = nullptr);
  // The result that last stopped a series since ForgetNoAnswer(), if any
  // did (user-interface thread).
  std::optional<int> NoAnswer() const { return no_answer_; }
  void ForgetNoAnswer() { no_answer_.reset(); }

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool has_job_ = false;
  bool stop_ = false;
  int running_ = 0;  // nested Run calls of the user-interface thread
  std::optional<int> no_answer_;  // user-interface thread only
  std::thread thread_;
};

}  // namespace palomer::config
