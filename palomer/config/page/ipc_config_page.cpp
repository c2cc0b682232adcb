#include "config/page/ipc_config_page.h"

#include <QComboBox>
#include <algorithm>
#include <string>

#include "core/device_tree/device_tree_base.h"
#include "devices/camera_session.h"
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

int CIpcConfigPage::Exchange(const std::vector<Call>& calls, std::vector<int>* results) {
  void* const login = login_;
  std::vector<std::function<int()>> series;
  series.reserve(calls.size());
  for (const Call& call : calls) series.push_back([&call, login] { return call(login); });
  const std::vector<int> made = RunSeries(series, &IsTransportFailure);
  if (results) *results = made;
  for (const int result : made)
    if (result != 0) return result;
  return 0;
}

int CIpcConfigPage::Run(Batch& batch) {
  const int result = Exchange(batch.calls_, &batch.results_);
  for (const auto& back : batch.backs_)
    if (back) back();
  return result;
}

int CIpcConfigPage::SendCommand(std::uint32_t code) {
  return Exchange({[code](void* login) { return records::ipc::Command(login, code); }});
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
