// A device's alarm reports: the subscription request (command 4) on the
// alarm connection, and a receive thread that hands the 88-byte record of
// every alarm message to the alarm callback with the device's address.
//
// Two forms, chosen by the device's stream-type code: the short form for
// 0x08210001, 0x16310001 and 0x20D40001, the long form for the others.
//   subscription body (declared length 84 in both forms):
//     short: 91 bytes, all zero but byte 2 (1 start, 0 stop)
//     long:  96 bytes, all zero but the little-endian word at 4 (1, 0)
//   alarm message (no reply head):
//     short: 91 bytes, byte 0 = 161, record at bytes 3 to 90
//     long:  96 bytes, little-endian 16-bit word at 0 = 161, record at 8 to 95
// Messages are read to their whole size across TCP segments, however the
// device's writes are cut or joined. Each message begins with its kind,
// which is never 0: zero bytes where a message should begin are padding
// (a short-form device that sends its 91-byte message in 96 bytes) and are
// passed over, so the next message is found at its own first byte. A
// message whose rest does not come within the 2-second wait is dropped, and
// so is a whole message of another kind.
//
// The device sends on the alarm connection only when an alarm happens, so
// the connection is probed while it is quiet (TCP keep-alive, no bytes of
// the protocol): a device that went away without closing it (its power
// cut, the network gone) ends the subscription as one that closed it does,
// within kKeepAliveIdleSeconds + kKeepAliveProbes * kKeepAliveIntervalSeconds,
// and the next AlarmReport makes it anew.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "XJ_VorEvi.h"
#include "vorevi/callback_cell.h"
#include "vorevi/dev_connection.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class DeviceBase;

// The layout of one form of alarm message.
struct AlarmForm {
  std::size_t message_size;
  std::size_t record_offset;
  bool short_form;
};
inline constexpr std::size_t kAlarmRecordSize = 88;
inline constexpr std::uint16_t kAlarmMarker = 161;
AlarmForm AlarmFormOf(std::uint32_t stream_type_code);
// Whether a whole message of `form` is an alarm.
bool IsAlarmMessage(const AlarmForm& form, const std::uint8_t* message);

// Cuts the bytes of an alarm connection into messages of one form, as they
// come in pieces: each read goes to next() and takes at most want() bytes,
// which never reach past the message being read.
class AlarmFramer {
 public:
  explicit AlarmFramer(AlarmForm form) : form_(form) {}
  std::uint8_t* next() { return message_.data() + have_; }
  std::size_t want() const { return form_.message_size - have_; }
  // Accounts for `n` bytes read into next(), passing over padding before a
  // message; the 88-byte record when they complete an alarm message, nullptr
  // otherwise.
  const std::uint8_t* Received(std::size_t n);
  // The rest of a message did not come in time: its piece is dropped.
  void Timeout() { have_ = 0; }

 private:
  AlarmForm form_;
  std::array<std::uint8_t, 96> message_{};
  std::size_t have_ = 0;
};

class AlarmSubscription {
 public:
  static constexpr int kReceiveWaitSeconds = 2;
  static constexpr int kKeepAliveIdleSeconds = 5;
  static constexpr int kKeepAliveIntervalSeconds = 2;
  static constexpr int kKeepAliveProbes = 3;

  explicit AlarmSubscription(const DeviceBase& device) : device_(device) {}
  ~AlarmSubscription() { Stop(); }

  int Subscribe(QZ_DVR_NET_ALARM_CALLBACK callback, void* user);
  // Sends the stop body on a second connection, then ends the subscription.
  int Cancel();
  // Ends the subscription without telling the device (device close), and
  // for good: a subscription or cancel under way ends at once (its connect
  // or send fails) instead of being waited for, and later ones are refused.
  void Stop();

 private:
  void ReceiveLoop(AlarmForm form);
  void End(std::unique_lock<std::mutex>& guard);

  const DeviceBase& device_;
  std::mutex lock_;
  CallbackCell<QZ_DVR_NET_ALARM_CALLBACK> callback_;
  DevConnection conn_;
  DevConnection cancel_conn_;  // the cancel's, under lock_
  WorkerThread receiver_;
  std::atomic<bool> stopped_{false};
};

}  // namespace vorevi
