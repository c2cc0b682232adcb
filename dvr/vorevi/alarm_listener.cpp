/*
 * Receives alarm datagrams on one UDP port and hands their records to a single callback. Start
 * stores the callback, binds the socket and launches the thread that runs ReceiveLoop. The loop
 * drops datagrams of the wrong size or kind and, if the setting asks for it, those from senders
 * that are not open devices.
 */
#include "vorevi/alarm_listener.h"

#include <arpa/inet.h>

#include <string>

#include "vorevi/alarm_subscription.h"
#include "vorevi/device_open.h"
#include "vorevi/net_settings.h"

namespace vorevi {
namespace {

constexpr AlarmForm kDatagramForm{AlarmListener::kDatagramSize, 8, false};
constexpr int kReceiveWaitMs = 1000;
constexpr auto kErrorPause = std::chrono::milliseconds(200);

bool IsOpenDeviceAddress(const std::string& address) {
  return Devices().Any([&](const DeviceBase& d) { return d.address() == address; });
}

}  // namespace

AlarmListener::AlarmListener() {
  // The device table is made first, so it outlives this listener's thread.
  Devices();
}

AlarmListener& AlarmListener::Instance() {
  // Never destroyed: its thread listens until the process ends.
  static AlarmListener& listener = *new AlarmListener;
  return listener;
}

AlarmListener::~AlarmListener() {
  // The stop flag is set before the wake so that the woken loop sees it; the socket is closed only
  // after the join because the thread uses it until then.
  receiver_.RequestStop();
  socket_.Wake();
  receiver_.Join();
  socket_.Close();
}

void* AlarmListener::Start(QZ_DVR_NET_ALARM_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> guard(lock_);
  // Checked under the lock, so callers racing to start the listener cannot launch two threads.
  if (receiver_.running()) return this;
  callback_ = callback;
  user_ = user;
  in_addr any{};
  any.s_addr = htonl(INADDR_ANY);
  if (!socket_.Open() || !socket_.Bind(any, NetSettings::Instance().AlarmPort())) {
    socket_.Close();
    return nullptr;
  }
  if (!receiver_.Start("vv-alarm-udp", nullptr, [this] { ReceiveLoop(); })) {
    // Closing again leaves a later Start free to try from the beginning.
    socket_.Close();
    return nullptr;
  }
  return this;
}

void AlarmListener::ReceiveLoop() {
  std::uint8_t buffer[kReceiveBufferSize];
  while (!receiver_.stop_requested()) {
    std::size_t n = 0;
    sockaddr_in from{};
    const osadpt::RecvStatus status =
        socket_.ReceiveFrom(buffer, sizeof buffer, kReceiveWaitMs, &n, &from);
    if (status == osadpt::RecvStatus::kClosed) break;
    if (status == osadpt::RecvStatus::kError) {
      receiver_.Pause(kErrorPause);  // never a busy loop
      continue;
    }
    // The size test comes first, so the marker is read only from a full datagram. As the buffer is
    // larger than 96 bytes, an oversized datagram shows its excess in n and is dropped. A time-out
    // also ends here and leads back to the stop check.
    if (status != osadpt::RecvStatus::kData || n != kDatagramSize ||
        !IsAlarmMessage(kDatagramForm, buffer))
      continue;
    const std::string sender = osadpt::Ipv4Text(from.sin_addr);
    if (NetSettings::Instance().AlarmSenderCheck() && !IsOpenDeviceAddress(sender)) continue;
    // Set once before the thread started, never changed afterwards.
    if (callback_ == nullptr) continue;
    CallOut([&] {
      // The record points into the loop's buffer, which the next datagram overwrites, so the
      // callback must copy what it wants to keep.
      callback_(sender.c_str(), 1, reinterpret_cast<const char*>(buffer + kDatagramForm.record_offset),
                static_cast<int>(kAlarmRecordSize), user_);
    });
  }
}

}  // namespace vorevi
