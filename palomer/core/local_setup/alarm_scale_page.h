// CDlgAlarmScale: the alarm polling page of the local setup window. Start
// hands the chosen interval and the motion and input switches to the
// program's alarm handling, Stop switches both off; each writes the choices
// to Alarm.dat, from which the page fills itself the next time it opens.
// Only the button that applies is enabled: Start while polling is off, Stop
// while it runs.
#pragma once

#include "core/local_setup/setup_page_base.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer {

class LocalSetupHost;

class CDlgAlarmScale : public SetupPageBase {
  Q_OBJECT

 public:
  enum Id { kTemplate = 122, kInterval = 1137, kMotion = 1132, kInput = 1133, kStart = 225, kStop = 1420 };

  CDlgAlarmScale(OperatorContext& op, LocalSetupHost& host, QWidget* parent = nullptr);

  void OnStartPolling();
  void OnStopPolling();
  QComboBox* IntervalList() const { return interval_; }
  QCheckBox* MotionBox() const { return motion_; }
  QCheckBox* InputBox() const { return input_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }

 private:
  std::string FilePath() const;
  void WriteAndTell();
  void UpdateButtons();

  LocalSetupHost& host_;
  QComboBox* interval_ = nullptr;
  QCheckBox* motion_ = nullptr;
  QCheckBox* input_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
};

}  // namespace palomer
