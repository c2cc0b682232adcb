#include "config/ipc_nvr/dlg_ipc_alarm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr int kRowStepDlu = 24;
constexpr int kBuzzerColumnDlu = 150;
constexpr int kOutputColumnDlu = 250;

}  // namespace

CDlgIpcAlarm::CDlgIpcAlarm(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent), low_buzzer_(new QComboBox(this)), low_output_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 290).size());
  AddLabel("IDS_BUZZERFLAG", QRect(kBuzzerColumnDlu, 20, 90, 14));
  AddLabel("IDS_ALARMOUTFLAG", QRect(kOutputColumnDlu, 20, 90, 14));
  // Rows as shown: low space (two lists), then the check box rows.
  int y = 44;
  AddLabel("IDS_STA_HDREMAIN", QRect(20, y, 120, 14));
  for (QComboBox* list : {low_buzzer_, low_output_}) {
    list->addItem(Text("IDS_OFF"));
    for (const char* t : {"1G", "5G", "10G", "1H", "5H", "10H", "20H"}) list->addItem(QString::fromLatin1(t));
    list->setCurrentIndex(0);
  }
  low_buzzer_->setGeometry(Dlu(kBuzzerColumnDlu, y, 70, 14));
  low_output_->setGeometry(Dlu(kOutputColumnDlu, y, 70, 14));
  struct Row {
    const char* key;
    int first_box;  // buzzer box; the output box follows
    bool visible;
  };
  const Row rows[] = {{"IDS_NETERROR", 2, true},
                      {"IDS_VIDEOCOVERALARM", 4, true},
                      {"IDS_HDFAILUREALARM", 0, true},
                      {"IDS_STA_SDCARDINVALID", 6, false}};
  for (const Row& row : rows) {
    y += kRowStepDlu;
    CLabel* label = AddLabel(row.key, QRect(20, y, 120, 14));
    label->setVisible(row.visible);
    for (int i = 0; i < 2; ++i) {
      auto* box = new QCheckBox(this);
      box->setGeometry(Dlu(i == 0 ? kBuzzerColumnDlu : kOutputColumnDlu, y, 14, 14));
      box->setVisible(row.visible);
      boxes_[static_cast<std::size_t>(row.first_box + i)] = box;
    }
  }
  y += 40;
  QPushButton* refresh = AddButton("IDS_ALARM_GET", QRect(150, y, 60, 16));
  QPushButton* save = AddButton("IDS_ALARM_SAVE", QRect(220, y, 60, 16));
  restore_ = AddButton("IDS_RESTORE", QRect(80, y, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  save->setObjectName(QStringLiteral("save"));
  restore_->setObjectName(QStringLiteral("restore"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
}

int CDlgIpcAlarm::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  return Refresh();
}

void CDlgIpcAlarm::ResetRecords() {
  record_.fill(0);
  ClearRead();
  ShowRecord();
}

int CDlgIpcAlarm::Refresh() {
  if (!HasSession()) return -1;
  if (RefreshRecord(JW_NET_GET_ALARM_CFG, record_.data(), kAlarmOutRecordSize, NumberField::kNone, 0, true) != 0)
    return -1;
  ShowRecord();
  return 0;
}

void CDlgIpcAlarm::ShowRecord() {
  const auto select = [](QComboBox* list, int value) {
    list->setCurrentIndex(value < list->count() ? value : -1);
  };
  select(low_buzzer_, record_[kLowSpaceBuzzerAt]);
  select(low_output_, record_[kLowSpaceOutputAt]);
  for (int i = 0; i < kBoxCount; ++i) boxes_[static_cast<std::size_t>(i)]->setChecked(record_[kBoxBytes[i]] != 0);
}

void CDlgIpcAlarm::Restore() {
  for (std::size_t at = 4; at <= 13; ++at) record_[at] = 1;
  low_buzzer_->setCurrentIndex(1);
  low_output_->setCurrentIndex(1);
  for (QCheckBox* box : boxes_) box->setChecked(true);
}

void CDlgIpcAlarm::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  record_[kWriteFlagAt] = 1;
  record_[kLowSpaceBuzzerAt] = static_cast<std::uint8_t>(ListValue(low_buzzer_, record_[kLowSpaceBuzzerAt]));
  record_[kLowSpaceOutputAt] = static_cast<std::uint8_t>(ListValue(low_output_, record_[kLowSpaceOutputAt]));
  for (int i = 0; i < kBoxCount; ++i)
    record_[kBoxBytes[i]] = boxes_[static_cast<std::size_t>(i)]->isChecked() ? 1 : 0;
  const int result = SetRecord(JW_NET_SET_ALARM_CFG, record_.data(), kAlarmOutRecordSize);
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
