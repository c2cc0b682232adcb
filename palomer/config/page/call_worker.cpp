#include "config/page/call_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace palomer::config {
namespace {

// Eats user input (and close requests) of every window while a series runs,
// but for the leave window's Escape key and close box.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(QWidget* leave_window) : leave_window_(leave_window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && InLeaveWindow(watched)) return false;
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::Drop:
        return true;
      case QEvent::Close:
        if (IsLeaveWindow(watched)) return false;
        event->ignore();
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  // The leave window itself (the widget or its window-system window).
  bool IsLeaveWindow(QObject* watched) const {
    if (!leave_window_ || !watched) return false;
    return watched == leave_window_ || watched == leave_window_->windowHandle();
  }
  // The leave window or a widget inside it (not another window it opened).
  bool InLeaveWindow(QObject* watched) const {
    if (IsLeaveWindow(watched)) return true;
    return leave_window_ && watched && watched->isWidgetType() &&
           static_cast<QWidget*>(watched)->window() == leave_window_;
  }

  QPointer<QWidget> leave_window_;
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

bool CallWorker::Run(const std::function<void()>& calls) {
  if (!calls || leaving_) return false;
  // User input is delivered to the blocker, not held back until the series
  // is over: the leave window's request to leave must come through now.
  InputBlocker blocker(leave_window_);
  QCoreApplication* app = QCoreApplication::instance();
  if (app) app->installEventFilter(&blocker);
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
  if (app) app->removeEventFilter(&blocker);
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
