// The remote configuration window's one worker thread for device calls.
// A page hands it a series of library calls; the user-interface thread waits
// in an event loop while the series runs, so timers and painting go on (live
// view keeps drawing) while what is clicked or typed into any window, and a
// request to close one, is held and delivered in order once the series has
// returned (HeldInput). The one input that acts at once is the leave
// window's request to leave (its Escape key and its close box): the window
// answers it with Leave(), after which no further call of any series is
// made, so the window closes once the call under way has ended, within that
// call's time-out, and the input held for it is dropped. Only the
// user-interface thread touches widgets: the calls themselves must not.
//
// A series of calls stops at the first call that finds the device not
// answering (no connection, no reply in time): the rest are not made, so a
// silent or slow device holds the window for one call's time-out, not one
// per call. The worker keeps the result of the call that stopped a series
// until it is told to forget it, so the window can say which device did not
// answer after a page's load.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QWidget;

namespace palomer::config {

class CallWorker {
 public:
  // What a call of a series reports when it was not made because the
  // window is leaving. A failure of the transport for every page: no
  // device answered it.
  static constexpr int kNotMade = -0x4C454156;

  CallWorker();
  ~CallWorker();  // waits for a running call, then joins the thread
  CallWorker(const CallWorker&) = delete;
  CallWorker& operator=(const CallWorker&) = delete;

  // Runs `calls` on the worker thread and returns once they have returned.
  // Called on the user-interface thread; a call made while another runs
  // (from a timer in the wait) waits behind it. False when they were not
  // run because the window is leaving (or there were none).
  bool Run(const std::function<void()>& calls);
  // True while a series runs.
  bool Busy() const;

  // One call of a series: its result (0 success).
  using SeriesCall = std::function<int()>;
  // Whether a result means the device did not answer.
  using EndsSeries = bool (*)(int result);
  // Runs `calls` in order on the worker (as Run). Once a result satisfies
  // `ends`, the later calls are not made and report that result; once the
  // window is leaving, they are not made and report kNotMade. The results
  // in order.
  std::vector<int> RunSeries(const std::vector<SeriesCall>& calls, EndsSeries ends);
  // The same on the calling thread (for a page without a worker); `ended`
  // (when given) becomes the result that stopped the series, if one did;
  // `leaving` (when given) stops it as Leave() does.
  static std::vector<int> RunSeriesHere(const std::vector<SeriesCall>& calls, EndsSeries ends,
                                        std::optional<int>* ended = nullptr,
                                        const std::atomic<bool>* leaving = nullptr);
  // The result that last stopped a series since ForgetNoAnswer(), if any
  // did (user-interface thread).
  std::optional<int> NoAnswer() const { return no_answer_; }
  void ForgetNoAnswer() { no_answer_.reset(); }

  // The window whose Escape key and close box act while a series runs (null:
  // none); it must outlive the worker's series.
  void SetLeaveWindow(QWidget* window) { leave_window_ = window; }
  // The window is leaving: no call is made from now on (the one under way
  // ends by its time-out) until Stay(). Any thread.
  void Leave() { leaving_ = true; }
  void Stay() { leaving_ = false; }
  bool Leaving() const { return leaving_; }

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool has_job_ = false;
  bool stop_ = false;
  int running_ = 0;  // nested Run calls of the user-interface thread
  std::optional<int> no_answer_;  // user-interface thread only
  QWidget* leave_window_ = nullptr;
  std::atomic<bool> leaving_{false};
  std::thread thread_;
};

}  // namespace palomer::config
