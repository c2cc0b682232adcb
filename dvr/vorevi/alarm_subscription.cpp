#include "vorevi/alarm_subscription.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandAlarm = 4;
constexpr std::uint32_t kAlarmDeclaredBody = 84 - kRequestHeaderSize;
constexpr AlarmForm kShortForm{91, 3, true};
constexpr AlarmForm kLongForm{96, 8, false};
constexpr std::uint32_t kShortFormCodes[] = {0x08210001, 0x16310001, 0x20D40001};

RequestPacket SubscriptionRequest(const AlarmForm& form, bool start) {
  std::array<std::uint8_t, 96> body{};
  if (form.short_form)
    body[2] = start ? 1 : 0;
  else
    PutLe32(body.data() + 4, start ? 1 : 0);
  return RequestPacket(kCommandAlarm, kAlarmDeclaredBody,
                       std::span<const std::uint8_t>(body.data(), form.message_size));
}

}  // namespace

AlarmForm AlarmFormOf(std::uint32_t stream_type_code) {
  for (std::uint32_t code : kShortFormCodes)
    if (code == stream_type_code) return kShortForm;
  return kLongForm;
}

bool IsAlarmMessage(const AlarmForm& form, const std::uint8_t* message) {
  if (form.short_form) return message[0] == kAlarmMarker;
  return (message[0] | message[1] << 8) == kAlarmMarker;
}

const std::uint8_t* AlarmFramer::Received(std::size_t n) {
  have_ += std::min(n, want());
  // A message starts at its kind byte; what comes before is padding.
  std::size_t padding = 0;
  while (padding < have_ && message_[padding] == 0) ++padding;
  if (padding > 0) {
    std::memmove(message_.data(), message_.data() + padding, have_ - padding);
    have_ -= padding;
  }
  if (have_ < form_.message_size) return nullptr;
  have_ = 0;
  return IsAlarmMessage(form_, message_.data()) ? message_.data() + form_.record_offset : nullptr;
}

int AlarmSubscription::Subscribe(QZ_DVR_NET_ALARM_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_.Set(callback, user);
  if (receiver_.running()) return QZ_DVR_NET_OK;  // subscribed: only the callback changes
  // Not subscribed, or the device ended the last subscription.
  receiver_.Join();
  conn_.Close();
  conn_.ClearAbort();
  // Looked at after the abort is cleared: a stop from now on aborts the
  // connect below.
  if (stopped_.load()) return QZ_DVR_NET_E_ARGUMENT;
  conn_.SetAddress(device_.address(), device_.port());
  // A failed connect shows as a failed send.
  if (conn_.Connect()) conn_.SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes);
  const AlarmForm form = AlarmFormOf(device_.GetCodes().stream_type);
  RequestPacket packet = SubscriptionRequest(form, true);
  if (!conn_.SendAll(packet.data(), packet.size())) {
    conn_.Close();
    return QZ_DVR_NET_E_SEND;
  }
  if (!receiver_.Start("vv-alarm", device_.handle(), [this, form] { ReceiveLoop(form); })) {
    conn_.Close();
    return QZ_DVR_NET_E_THREAD;
  }
  return QZ_DVR_NET_OK;
}

void AlarmSubscription::ReceiveLoop(AlarmForm form) {
  AlarmFramer framer(form);
  const std::string address = device_.address();
  while (!receiver_.stop_requested()) {
    const ReceiveResult r = conn_.Receive(framer.next(), framer.want(), kReceiveWaitSeconds);
    if (receiver_.stop_requested()) break;
    if (r.status == osadpt::RecvStatus::kTimeout) {
      framer.Timeout();
      continue;
    }
    if (r.status != osadpt::RecvStatus::kData) break;  // closed by the device or failed
    const std::uint8_t* record = framer.Received(r.length);
    if (record == nullptr) continue;
    const auto cb = callback_.Get();
    if (cb.fn == nullptr) continue;
    CallOut([&] {
      cb.fn(address.c_str(), 1, reinterpret_cast<const char*>(record),
            static_cast<int>(kAlarmRecordSize), cb.user);
    });
  }
  // The connection stays with its owner, who closes it after the join.
  conn_.Shutdown();
}

int AlarmSubscription::Cancel() {
  std::unique_lock<std::mutex> guard(lock_);
  if (!conn_.IsOpen() && !receiver_.running()) return QZ_DVR_NET_OK;
  cancel_conn_.ClearAbort();
  bool sent = false;
  if (!stopped_.load()) {
    cancel_conn_.SetAddress(device_.address(), device_.port());
    cancel_conn_.Connect();  // a failed connect shows as a failed send
    RequestPacket packet = SubscriptionRequest(AlarmFormOf(device_.GetCodes().stream_type), false);
    sent = cancel_conn_.SendAll(packet.data(), packet.size());
    cancel_conn_.Close();
  }
  // The subscription ends even when the stop body could not be sent.
  End(guard);
  return sent ? QZ_DVR_NET_OK : QZ_DVR_NET_E_SEND;
}

void AlarmSubscription::Stop() {
  // The flag first, then the aborts: a subscription or cancel under way
  // either sees the flag or has its connection aborted, so the lock below
  // is never held across a wait on the device.
  stopped_.store(true);
  conn_.Abort();
  cancel_conn_.Abort();
  std::unique_lock<std::mutex> guard(lock_);
  End(guard);
}

void AlarmSubscription::End(std::unique_lock<std::mutex>& guard) {
  StopConnectionWorker(guard, conn_, receiver_);
}

}  // namespace vorevi
