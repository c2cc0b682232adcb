// Runs the page driver's actions one at a time from the event loop. An
// action that opens a modal dialog (a page's Copy or motion area button,
// the users page's user manager) does not return until the dialog closes,
// so the next action runs inside the dialog's own loop once the dialog is
// up and no device call is under way, and acts on the dialog. When the actions are done, `finish` is
// called with the dialog that is still open (null for none); it closes what
// it wants and ends the run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "driver_options.h"

class QWidget;

namespace page_driver {

class ActionRunner : public QObject {
 public:
  using Target = std::function<QWidget*()>;
  using Busy = std::function<bool()>;
  using Finish = std::function<void(QWidget* open_dialog)>;

  // `target`: what the actions act on while no dialog of theirs is open;
  // `busy`: whether device calls are under way.
  ActionRunner(std::vector<Action> actions, Target target, Busy busy, Finish finish);
  void Start();
  // Actions that could not be applied.
  int Failures() const { return failures_; }

 private:
  void Tick();
  // Applies the next action; an action that opens a modal dialog returns
  // when the dialog closes, while later ticks go on inside it.
  void ApplyNext();
  // Whether the next action may run (or the run end) now.
  bool Ready() const;
  QWidget* OpenedDialog() const;

  std::vector<Action> actions_;
  Target target_;
  Busy busy_;
  Finish finish_;
  QTimer timer_;
  std::size_t next_ = 0;
  // The modal widget when each action still under way began.
  std::vector<QPointer<QWidget>> modal_before_;
  bool finished_ = false;
  bool queued_ = false;  // an action waits for its queued call
  int failures_ = 0;
};

}  // namespace page_driver
