#include "config/page/ipc_config_page.h"

#include <QComboBox>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/device_tree/device_tree_base.h"
#include "devices/camera_session.h"
#include "devices/records/ipc_calls.h"
#include "ini/text_codec.h"

namespace palomer::config {

void CIpcConfigPage::SetSession(DeviceSession* session) {
  CDeviceIpcam* camera = session ? session->AsCamera() : nullptr;
  if (camera != session_) ClearRead();
  session_ = camera;
  if (!session_) login_ = nullptr;
}

bool CIpcConfigPage::TakeLoginHandle() {
  login_ = session_ ? session_->GetLoginHandle() : nullptr;
  return session_ != nullptr;
}

int CIpcConfigPage::Exchange(std::vector<RecordCall>& calls) {
  void* const login = login_;
  RunCalls([&calls, login] {
    int broken = 0;
    for (RecordCall& c : calls) {
      if (broken != 0) {
        c.result = broken;
        continue;
      }
      if (c.kind == RecordCall::kGet) {
        unsigned size = c.size;
        c.result = c.record ? records::ipc::GetConfig(login, c.code, c.record, &size) : -1;
        c.reply_size = c.result == 0 ? size : 0;
      } else {
        c.result = records::ipc::SetConfig(login, c.code, c.record, c.record ? c.size : 0);
      }
      if (IsTransportFailure(c.result)) broken = c.result;
    }
  });
  for (const RecordCall& c : calls)
    if (c.result != 0) return c.result;
  return 0;
}

int CIpcConfigPage::Run(Batch& batch) {
  const int result = Exchange(batch.calls_);
  for (const auto& back : batch.backs_)
    if (back) back();
  for (const auto& bytes : batch.buffers_) explicit_bzero(bytes->data(), bytes->size());
  return result;
}

int CIpcConfigPage::SendCommand(std::uint32_t code) {
  std::vector<RecordCall> calls{{RecordCall::kSet, code, nullptr, 0}};
  return Exchange(calls);
}

int CIpcConfigPage::ChannelCount() const {
  return session_ ? std::clamp(session_->GetChannelCount(), 0, CDeviceIpcam::kMaxChannels) : 0;
}

void CIpcConfigPage::FillChannelList(QComboBox* list) const {
  if (!list) return;
  list->clear();
  const QString channel = Text("IDS_CHANNEL");
  for (int i = 0; i < ChannelCount(); ++i) list->addItem(QStringLiteral("%1%2").arg(channel).arg(i + 1));
  if (list->count() > 0) list->setCurrentIndex(0);
}

bool CIpcConfigPage::CheckChannel(int index) {
  if (index >= 0 && index < ChannelCount()) return true;
  Message("IDS_INVALIDCHANNEL");
  return false;
}

void CIpcConfigPage::SelectItem(QComboBox* list, int index) {
  if (!list) return;
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

bool CIpcConfigPage::CheckReadForSave(int slot) {
  if (IsRead(slot)) return true;
  Message("IDS_GET_PARA_FAIL");
  return false;
}

}  // namespace palomer::config
