#include "config/page/dvr_config_page.h"

#include <QPushButton>

#include "XJ_VorEvi.h"
#include "devices/dvr_session.h"

namespace palomer::config {

void CDvrConfigPage::SetSession(DeviceSession* session) { session_ = dynamic_cast<CDevice*>(session); }

bool CDvrConfigPage::CanWrite() const {
  if (!session_) return false;
  std::uint32_t caps[4] = {};
  session_->GetDeviceCaps(caps);
  return (caps[3] & 8u) != 0;
}

void CDvrConfigPage::AddButtonRow(int restore_id, int save_id, int refresh_id) {
  const char* keys[3] = {"IDS_RESTORE", "IDS_STRMAIN_SETUP", "IDS_CHLREFRESH"};
  const int ids[3] = {restore_id, save_id, refresh_id};
  for (int i = 0; i < 3; ++i) {
    row_[i] = AddButton(keys[i], QRect());
    row_[i]->setObjectName(QString::number(ids[i]));
  }
  SetSwallowKeys(true);
  PlaceButtonRow();
}

void CDvrConfigPage::PlaceButtonRow() {
  const int x = 3 * (width() / 5 + 2);
  for (int i = 0; i < 3; ++i)
    if (row_[i]) row_[i]->setGeometry(x + 94 * i, height() - 58, 90, 30);
}

void CDvrConfigPage::resizeEvent(QResizeEvent* event) {
  CConfigPage::resizeEvent(event);
  PlaceButtonRow();
}

void CDvrConfigPage::ShowWriteButtons() {
  const bool write = CanWrite();
  if (row_[0]) row_[0]->setVisible(write);
  if (row_[1]) row_[1]->setVisible(write);
}

bool CDvrConfigPage::SaveRecords(const std::vector<std::function<int(void* handle)>>& sets) {
  if (!session_) return false;
  void* handle = session_->GetLoginHandle();
  bool ok = true;
  RunCalls([&] {
    for (const auto& set : sets)
      if (set(handle) != 0) {
        ok = false;
        return;
      }
    ok = QZ_ZOPT_DEV_SaveFlash(handle) == 0;
  });
  Message(ok ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
  return ok;
}

}  // namespace palomer::config
