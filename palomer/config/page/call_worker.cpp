#include "config/page/call_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

namespace palomer::config {
namespace {

// Eats user input (and close requests) of every window while a series runs.
class InputBlocker : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      case QEvent::Close:
        event->ignore();
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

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

void CallWorker::Run(const std::function<void()>& calls) {
  if (!calls) return;
  QEventLoop loop;
  bool done = false;
  {
    std::unique_lock lock(mutex_);
    // A series already queued from an outer wait goes first.
    while (has_job_) {
      lock.unlock();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 10);
      lock.lock();
    }
    ++running_;
    job_ = [&] {
      calls();
      // Posted under the lock: the loop outlives the post, and its
      // destruction drops the posted quit if it was never delivered.
      std::lock_guard inner(mutex_);
      done = true;
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    };
    has_job_ = true;
  }
  wake_.notify_all();
  InputBlocker blocker;
  QCoreApplication* app = QCoreApplication::instance();
  if (app) app->installEventFilter(&blocker);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done) break;
    }
    if (app)
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    else {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return done; });
    }
  }
  if (app) app->removeEventFilter(&blocker);
  std::lock_guard lock(mutex_);
  --running_;
}

std::vector<int> CallWorker::RunSeriesHere(const std::vector<SeriesCall>& calls, EndsSeries ends,
                                           std::optional<int>* ended) {
  std::vector<int> results(calls.size(), 0);
  std::optional<int> stop;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    results[i] = stop ? *stop : calls[i] ? calls[i]() : 0;
    if (!stop && ends && ends(results[i])) stop = results[i];
  }
  if (ended) *ended = stop;
  return results;
}

std::vector<int> CallWorker::RunSeries(const std::vector<SeriesCall>& calls, EndsSeries ends) {
  std::vector<int> results;
  std::optional<int> ended;
  Run([&] { results = RunSeriesHere(calls, ends, &ended); });
  if (ended) no_answer_ = ended;
  return results;
}

}  // namespace palomer::config
