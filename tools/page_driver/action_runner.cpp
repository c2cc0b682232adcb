#include "action_runner.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "control_driver.h"

namespace page_driver {

ActionRunner::ActionRunner(std::vector<Action> actions, Target target, Busy busy, Finish finish)
    : actions_(std::move(actions)), target_(std::move(target)), busy_(std::move(busy)), finish_(std::move(finish)) {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void ActionRunner::Start() { timer_.start(); }

QWidget* ActionRunner::OpenedDialog() const {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return nullptr;
  for (const auto& before : modal_before_)
    if (before == modal) return nullptr;
  return modal;
}

bool ActionRunner::Ready() const {
  if (finished_ || queued_ || busy_()) return false;
  // An action still under way goes on only inside a dialog it opened.
  return modal_before_.empty() || OpenedDialog();
}

void ActionRunner::Tick() {
  if (!Ready()) return;
  if (next_ >= actions_.size()) {
    finished_ = true;
    timer_.stop();
    finish_(OpenedDialog());
    return;
  }
  // The action runs from its own queued call, not from this timer's slot: a
  // timer is not delivered again while its slot runs, so an action that
  // opens a modal dialog from here would leave the runner stopped for as
  // long as the dialog stays open.
  queued_ = true;
  QMetaObject::invokeMethod(this, [this] { ApplyNext(); }, Qt::QueuedConnection);
}

void ActionRunner::ApplyNext() {
  queued_ = false;
  if (finished_ || next_ >= actions_.size()) return;
  const Action action = actions_[next_++];
  QWidget* dialog = OpenedDialog();
  QWidget* root = dialog ? dialog : target_();
  std::printf("action: %s\n", DescribeAction(root, action).toUtf8().constData());
  std::fflush(stdout);
  modal_before_.emplace_back(QApplication::activeModalWidget());
  QString error;
  const bool ok = ApplyAction(root, action, &error);
  modal_before_.pop_back();
  if (!ok) {
    ++failures_;
    std::printf("error: %s\n", error.toUtf8().constData());
    std::fflush(stdout);
  }
}

}  // namespace page_driver
