/*
 * Lets the operator choose a polling interval and two alarm switches and applies them to the
 * running program through the host. The widgets are filled from the saved line, whereas the
 * buttons follow the host's polling state, so the two may differ. Start and Stop each change the
 * host first, then refresh the buttons from it, and finally queue a write of what the widgets
 * show.
 */
#include "core/local_setup/alarm_scale_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "base_services/data_folder_saves.h"
#include "core/local_setup/alarm_poll_file.h"
#include "core/local_setup/local_setup_host.h"
#include "core/users/operator_context.h"
#include "ui/message_box.h"

namespace palomer {

CDlgAlarmScale::CDlgAlarmScale(OperatorContext& op, LocalSetupHost& host, QWidget* parent)
    : SetupPageBase(op, parent), host_(host) {
  AddKeyLabel(582, "IDS_SCALETIME", QRect(40, 40, 160, 22));
  interval_ = new QComboBox(this);
  Number(interval_, kInterval);
  // Same order and count as kAlarmIntervalMs, because the selected index is used directly as its
  // subscript.
  interval_->addItems({QStringLiteral("3s"), QStringLiteral("5s"), QStringLiteral("10s"), QStringLiteral("15s"),
                       QStringLiteral("20s")});
  interval_->setGeometry(210, 40, 100, 24);
  auto check = [this](int label_id, const char* key, int id, int y) {
    auto* box = new QCheckBox(this);
    Number(box, id);
    box->setGeometry(40, y + 2, 18, 18);
    AddKeyLabel(label_id, key, QRect(64, y, 240, 22));
    return box;
  };
  motion_ = check(1135, "IDS_MDALARM", kMotion, 80);
  input_ = check(2247, "IDS_IOALARM", kInput, 110);
  // Each button at least as wide as its caption asks.
  start_ =
      AddButton(kStart, "IDS_ALARMSAVE", QRect(40, 160, std::max(120, ButtonWidthFor("IDS_ALARMSAVE")), 26));
  // QRect::right() is left + width - 1, so 21 leaves a gap of 20 pixels: a button 120 wide at 40
  // ends at 159, and the next starts at 180.
  const int stop_x = start_->geometry().right() + 21;
  stop_ = AddButton(kStop, "IDS_ALARMCLOSE",
                    QRect(stop_x, 160, std::max(120, ButtonWidthFor("IDS_ALARMCLOSE")), 26));
  connect(start_, &QPushButton::clicked, this, &CDlgAlarmScale::OnStartPolling);
  connect(stop_, &QPushButton::clicked, this, &CDlgAlarmScale::OnStopPolling);
  UpdateButtons();

  // Fills the widgets without applying anything to the host; the parser keeps the index within 0
  // to 4, which fits the list.
  const AlarmPollChoice choice = ParseAlarmLine(ReadAlarmFile(FilePath()));
  interval_->setCurrentIndex(choice.index);
  motion_->setChecked(choice.motion);
  input_->setChecked(choice.input);
}

std::string CDlgAlarmScale::FilePath() const { return op_.DataFolder() + "Alarm.dat"; }

// The widgets are read here, on the window's thread, and the line is formatted before the save is
// queued, so later clicks do not alter it.
void CDlgAlarmScale::WriteAndTell() {
  AlarmPollChoice choice;
  choice.index = interval_->currentIndex();
  choice.motion = motion_->isChecked();
  choice.input = input_->isChecked();
  // Written off the window's thread; told when written, over the page
  // while it is open.
  SaveFileInDataFolder(
      op_.Saves(),
      {FilePath(),
       [path = FilePath(), line = FormatAlarmLine(choice)](const platform::files::ReplaceTurn& turn,
                                                           std::string* error) {
         // Works on its own copies of path and line, since the page may be gone by the time it
         // runs.
         return WriteAlarmFile(path, line, error, &turn);
       },
       Text("IDS_WHATALARMDAT").toStdString()},
      [page = QPointer<CDlgAlarmScale>(this), saved_text = Text("IDS_MSGSAVESUCCESS"),
       failed_text = Text("IDS_MSGSAVEFAILED")](bool saved, const std::string&) {
        // The guarded pointer turns null if the page is destroyed before the write ends; the texts
        // were fetched beforehand for the same reason.
        ui::MessageBox(page, saved ? saved_text : failed_text, QStringLiteral("Palomer"));
      });
}

void CDlgAlarmScale::UpdateButtons() {
  const bool polling = host_.IsAlarmPolling();
  start_->setEnabled(!polling);
  stop_->setEnabled(polling);
}

// The interval goes first, so that it is in place when a switch turns polling on. With both boxes
// clear polling stays off and Start remains enabled.
void CDlgAlarmScale::OnStartPolling() {
  host_.SetAlarmPollInterval(kAlarmIntervalMs[interval_->currentIndex()]);
  host_.SetAlarmPollMd(motion_->isChecked() ? 1 : 0);
  host_.SetAlarmPollIo(input_->isChecked() ? 1 : 0);
  UpdateButtons();
  WriteAndTell();
}

void CDlgAlarmScale::OnStopPolling() {
  host_.SetAlarmPollMd(0);
  host_.SetAlarmPollIo(0);
  host_.SetAlarmPollInterval(kAlarmIntervalMs[interval_->currentIndex()]);
  UpdateButtons();
  // Saves the boxes as they stand, not the switches just turned off, so the choices are there
  // again next time.
  WriteAndTell();
}

}  // namespace palomer
