#include "config/ipc_nvr/dlg_shelter_ipc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace palomer::config {

CDlgShelterIpc::CDlgShelterIpc(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent),
      alarm_(new QCheckBox(this)),
      sensitivity_(new QComboBox(this)),
      refresh_(AddButton("IDS_STRREFLASH", QRect(150, 120, 60, 16))),
      save_(AddButton("IDS_SAVE", QRect(220, 120, 60, 16))) {
  resize(Dlu(0, 0, 357, 290).size());
  AddLabel("IDS_VIDEOCOVERALARM", QRect(40, 40, 100, 14));
  alarm_->setGeometry(Dlu(150, 40, 14, 14));
  AddLabel("IDS_STA_SMART", QRect(40, 70, 100, 14));
  sensitivity_->setGeometry(Dlu(150, 70, 120, 14));
  for (const char* key : {"IDS_STRHIGHEST", "IDS_STRHIGHER", "IDS_STRNORMAL", "IDS_STRLOW"})
    sensitivity_->addItem(Text(key));
  sensitivity_->setCurrentIndex(0);
  refresh_->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

int CDlgShelterIpc::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  return Refresh();
}

void CDlgShelterIpc::ResetRecords() {
  record_.fill(0);
  ClearRead();
  ShowRecord();
}

int CDlgShelterIpc::Refresh() {
  if (!HasSession()) return -1;
  if (RefreshRecord(JW_NET_GET_SHELTER_CFG, record_.data(), kShelterRecordSize, NumberField::kByte, 0) != 0)
    return -1;
  ShowRecord();
  return 0;
}

void CDlgShelterIpc::ShowRecord() {
  alarm_->setChecked(record_[kAlarmAt] != 0);
  const int sensitivity = record_[kSensitivityAt];
  sensitivity_->setCurrentIndex(sensitivity < sensitivity_->count() ? sensitivity : -1);
}

void CDlgShelterIpc::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  auto out = record_;
  out[kAlarmAt] = alarm_->isChecked() ? 1 : 0;
  out[kSensitivityAt] = static_cast<std::uint8_t>(ListValue(sensitivity_, record_[kSensitivityAt]));
  const int result = SetRecord(JW_NET_SET_SHELTER_CFG, out.data(), kShelterRecordSize, NumberField::kByte, 0);
  if (result == 0) record_ = out;
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
