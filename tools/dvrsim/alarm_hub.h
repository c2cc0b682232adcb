// The alarm side of a simulated DVR: connections that subscribed with
// command 4, and what a test pushes to them (whole messages, messages in
// pieces, messages of another kind, short ones); also the builders of alarm
// messages and UDP alarm datagrams.
//
// Message forms (the device's form follows its type: the short form for the
// types whose stream-type codes are 0x08210001, 0x16310001 and 0x20D40001):
//   short: 91 bytes, byte 0 = 161 (the kind), record at bytes 3 to 90
//   long:  96 bytes, little-endian 16-bit kind at 0, record at 8 to 95
// The 88-byte record as the program reads it: byte 16 + c = 1 for a motion
// alarm on channel c, byte 32 + c = 1 for an alarm input on channel c
// (c = 0..15).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dvrsim {

class Session;

inline constexpr std::size_t kAlarmRecordSize = 88;
using AlarmRecord = std::array<std::uint8_t, kAlarmRecordSize>;

// A record with motion alarms on the channels of `motion` and alarm inputs
// on those of `sensor` (bit c = channel c), the other bytes `filler`.
AlarmRecord MakeAlarmRecord(std::uint16_t motion, std::uint16_t sensor, std::uint8_t filler = 0);
// A whole message of a form around the record; `kind` 161 is an alarm.
// `size` larger than the form's pads the message with zero bytes, the way
// some short-form devices send their 91-byte message in 96 bytes.
std::vector<std::uint8_t> AlarmMessage(const AlarmRecord& record, bool short_form,
                                       std::uint16_t kind = 161, std::size_t size = 0);
// Whether a device of this type and sub-type uses the short form.
bool UsesShortAlarmForm(std::uint8_t type, std::uint8_t sub_type);
// Sends one UDP datagram from `from` (an address of this machine, any
// port) to `to`:`port`; false on failure.
bool SendDatagram(const std::string& from, const std::string& to, std::uint16_t port,
                  const std::vector<std::uint8_t>& datagram);

class AlarmHub {
 public:
  // Bytes every subscribed connection sends, cut at `split_at` with
  // `pause` between the pieces.
  void Push(std::vector<std::uint8_t> bytes, std::vector<std::size_t> split_at = {},
            std::chrono::milliseconds pause = std::chrono::milliseconds(30));
  // The simulator closes every alarm connection.
  void CloseAll();
  int Subscribers() const;
  bool WaitForSubscribers(int n, std::chrono::milliseconds timeout) const;
  // Subscription and stop bodies received (the byte or word that says which).
  int Starts() const;
  int Stops() const;

  // For the command handler: serves one subscribed connection until the
  // client closes it or CloseAll.
  void Serve(Session& session);
  void CountStop();

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds pause_before{0};
  };
  struct Subscriber {
    std::deque<Piece> queue;
    bool close = false;
  };
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  int starts_ = 0;
  int stops_ = 0;
};

}  // namespace dvrsim
