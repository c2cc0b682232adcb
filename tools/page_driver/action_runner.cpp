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

void ActionRunner::Tick() {
  if (finished_ || busy_()) return;
  QWidget* dialog = OpenedDialog();
  // An action still under way goes on only inside a dialog it opened.
  if (!modal_before_.empty() && !dialog) return;
  if (next_ >= actions_.size()) {
    finished_ = true;
    timer_.stop();
    finish_(dialog);
    return;
  }
  const Action action = actions_[next_++];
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
