#include "config/page/call_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include "config/page/held_input.h"

namespace palomer::config {

CallWorker::CallWorker() : thread_([this] { Loop(); }) {}

CallWorker::~CallWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool CallWorker::Busy() const {
  std::lock_guard lock(mutex_);
  return running_ > 0;
}

void CallWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || has_job_; });
    if (!has_job_) return;  // stopping with nothing left to run
    std::function<void()> job = std::move(job_);
    lock.unlock();
    job();
    lock.lock();
    has_job_ = false;
    wake_.notify_all();
  }
}

bool CallWorker::Run(const std::function<void()>& calls) {
  if (!calls || leaving_) return false;
  // The window system's input is taken while the calls run, so the leave
  // window's request to leave comes through now; the rest is held and
  // delivered once the calls are over.
  const HeldInput::Scope holding(HeldInput::Of(), {leave_window_, &leaving_});
  QCoreApplication* app = QCoreApplication::instance();
  QEventLoop loop;
  bool done = false;
  bool made = false;
  {
    std::unique_lock lock(mutex_);
    // A series already queued from an outer wait goes first.
    while (has_job_) {
      lock.unlock();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      lock.lock();
    }
    ++running_;
    job_ = [&] {
      // Not begun once the window is leaving (also while it waited behind
      // another series).
      if (!leaving_) {
        calls();
        made = true;
      }
      // Posted under the lock: the loop outlives the post, and its
      // destruction drops the posted quit if it was never delivered.
      std::lock_guard inner(mutex_);
      done = true;
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    };
    has_job_ = true;
  }
  wake_.notify_all();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done) break;
    }
    if (app)
      loop.exec();
    else {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return done; });
    }
  }
  std::lock_guard lock(mutex_);
  --running_;
  return made;
}

std::vector<int> CallWorker::RunSeriesHere(const std::vector<SeriesCall>& calls, EndsSeries ends,
                                           std::optional<int>* ended, const std::atomic<bool>* leaving) {
  std::vector<int> results(calls.size(), 0);
  std::optional<int> stop;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!stop && leaving && *leaving) {
      results[i] = kNotMade;
      continue;
    }
    results[i] = stop ? *stop : calls[i] ? calls[i]() : 0;
    if (!stop && ends && ends(results[i])) stop = results[i];
  }
  if (ended) *ended = stop;
  return results;
}

std::vector<int> CallWorker::RunSeries(const std::vector<SeriesCall>& calls, EndsSeries ends) {
  std::vector<int> results(calls.size(), kNotMade);
  std::optional<int> ended;
  if (!Run([&] { results = RunSeriesHere(calls, ends, &ended, &leaving_); })) return results;
  if (ended) no_answer_ = ended;
  return results;
}

}  // namespace palomer::config
