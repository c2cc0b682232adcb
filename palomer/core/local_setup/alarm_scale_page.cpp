#include "core/local_setup/alarm_scale_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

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
  connect(AddButton(kStart, "IDS_ALARMSAVE", QRect(40, 160, 120, 26)), &QPushButton::clicked, this,
          &CDlgAlarmScale::OnStartPolling);
  connect(AddButton(kStop, "IDS_ALARMCLOSE", QRect(180, 160, 120, 26)), &QPushButton::clicked, this,
          &CDlgAlarmScale::OnStopPolling);

  const AlarmPollChoice choice = ParseAlarmLine(ReadAlarmFile(FilePath()));
  interval_->setCurrentIndex(choice.index);
  motion_->setChecked(choice.motion);
  input_->setChecked(choice.input);
}

std::string CDlgAlarmScale::FilePath() const { return op_.DataFolder() + "Alarm.dat"; }

void CDlgAlarmScale::WriteAndTell() {
  AlarmPollChoice choice;
  choice.index = interval_->currentIndex();
  choice.motion = motion_->isChecked();
  choice.input = input_->isChecked();
  const bool ok = WriteAlarmFile(FilePath(), FormatAlarmLine(choice));
  ui::MessageBox(this, Text(ok ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED"), QStringLiteral("Palomer"));
}

void CDlgAlarmScale::OnStartPolling() {
  host_.SetAlarmPollInterval(kAlarmIntervalMs[interval_->currentIndex()]);
  host_.SetAlarmPollMd(motion_->isChecked() ? 1 : 0);
  host_.SetAlarmPollIo(input_->isChecked() ? 1 : 0);
  WriteAndTell();
}

void CDlgAlarmScale::OnStopPolling() {
  host_.SetAlarmPollMd(0);
  host_.SetAlarmPollIo(0);
  host_.SetAlarmPollInterval(kAlarmIntervalMs[interval_->currentIndex()]);
  WriteAndTell();
}

}  // namespace palomer
