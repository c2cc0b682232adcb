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
  auto* camera = dynamic_cast<CDeviceIpcam*>(session);
  if (camera != session_) ClearRead();
  session_ = camera;
  if (!session_) login_ = nullptr;
}

bool CIpcConfigPage::TakeLoginHandle() {
  login_ = session_ ? session_->GetLoginHandle() : nullptr;
  return session_ != nullptr;
}

void CIpcConfigPage::PrepareRecord(std::uint8_t* record, unsigned size, NumberField field, int number) {
  if (!record || size < 4) return;
  record[0] = static_cast<std::uint8_t>(size);
  record[1] = static_cast<std::uint8_t>(size >> 8);
  record[2] = static_cast<std::uint8_t>(size >> 16);
  record[3] = static_cast<std::uint8_t>(size >> 24);
  const auto n = static_cast<std::uint32_t>(number);
  if (field == NumberField::kByte && size >= 5) record[4] = static_cast<std::uint8_t>(n);
  if (field == NumberField::kWord && size >= 8)
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

int CIpcConfigPage::Exchange(std::vector<RecordCall>& calls) {
  const JW_NET_LOGIN login = login_;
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

int CIpcConfigPage::GetRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field,
                              int number) {
  PrepareRecord(record, size, field, number);
  std::vector<RecordCall> calls{{RecordCall::kGet, code, record, size}};
  return Exchange(calls);
}

int CIpcConfigPage::SetRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field,
                              int number) {
  PrepareRecord(record, size, field, number);
  std::vector<RecordCall> calls{{RecordCall::kSet, code, record, size}};
  return Exchange(calls);
}

int CIpcConfigPage::RefreshRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field,
                                  int number, bool cleared, int slot) {
  if (!record || size == 0) return -1;
  std::vector<std::uint8_t> copy(record, record + size);
  if (cleared) std::fill(copy.begin() + std::min<std::size_t>(4, size), copy.end(), 0);
  const int result = GetRecord(code, copy.data(), size, field, number);
  if (result != 0) {
    Message("IDS_MSGREFRESHFAILED");
    return result;
  }
  std::copy(copy.begin(), copy.end(), record);
  MarkRead(slot);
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

namespace {

int EachChannel(CIpcConfigPage::RecordCall::Kind kind, std::uint32_t code, std::uint8_t* first, unsigned size,
                std::size_t stride, CIpcConfigPage::NumberField field, int count,
                const CIpcConfigPage::PrepareChannel& prepare,
                const std::function<int(std::vector<CIpcConfigPage::RecordCall>&)>& exchange) {
  if (!first || size < 4 || stride < size) return -1;
  count = std::clamp(count, 0, CDeviceIpcam::kMaxChannels);
  for (int ch = 0; ch < count; ++ch) {
    std::uint8_t* record = first + static_cast<std::size_t>(ch) * stride;
    CIpcConfigPage::PrepareRecord(record, size, field, ch);
    if (prepare) prepare(record, ch);
    std::vector<CIpcConfigPage::RecordCall> calls{{kind, code, record, size}};
    if (const int result = exchange(calls); result != 0) return result;
  }
  return 0;
}

}  // namespace

int CIpcConfigPage::GetEachChannel(std::uint32_t code, std::uint8_t* first, unsigned size, std::size_t stride,
                                   NumberField field, int count, const PrepareChannel& prepare) {
  return EachChannel(RecordCall::kGet, code, first, size, stride, field, count, prepare,
                     [this](std::vector<RecordCall>& calls) { return Exchange(calls); });
}

int CIpcConfigPage::SetEachChannel(std::uint32_t code, std::uint8_t* first, unsigned size, std::size_t stride,
                                   NumberField field, int count, const PrepareChannel& prepare) {
  return EachChannel(RecordCall::kSet, code, first, size, stride, field, count, prepare,
                     [this](std::vector<RecordCall>& calls) { return Exchange(calls); });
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

int CIpcConfigPage::ListValue(const QComboBox* list, int as_read) {
  const int index = list ? list->currentIndex() : -1;
  return index < 0 ? as_read : index;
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

QString CIpcConfigPage::FieldText(const std::uint8_t* field, std::size_t width) {
  if (!field) return QString();
  return palomer::DeviceText(reinterpret_cast<const char*>(field), width);
}

void CIpcConfigPage::PutFieldText(std::uint8_t* field, std::size_t width, const QString& text) {
  if (!field || width == 0) return;
  std::memset(field, 0, width);
  const std::string gbk = platform::ini::Utf8ToGbk(text.toStdString());
  // One byte stays zero: the device reads up to the terminator.
  const std::size_t n = platform::ini::GbkCutLength(gbk, width - 1);
  std::memcpy(field, gbk.data(), n);
}

}  // namespace palomer::config
