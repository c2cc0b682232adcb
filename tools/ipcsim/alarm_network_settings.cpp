#include "alarm_network_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device_frame.h"

namespace ipcsim {
namespace {

// A zero-padded text field.
void Text(std::vector<uint8_t>& rec, std::size_t at, std::size_t width, const std::string& text) {
  std::memset(rec.data() + at, 0, width);
  std::memcpy(rec.data() + at, text.data(), std::min(text.size(), width - 1));
}

// Four octets as four 32-bit words, most significant first.
void Address(std::vector<uint8_t>& rec, std::size_t at, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t octets[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) PutU32(rec, at + 4 * static_cast<std::size_t>(i), octets[i]);
}

// A week plan armed on working days from a channel-dependent hour.
void Plan(std::vector<uint8_t>& rec, std::size_t at, int channel, int shift) {
  for (int day = 0; day < 7; ++day)
    for (int hour = 0; hour < 24; ++hour)
      rec[at + static_cast<std::size_t>(day * 24 + hour)] =
          day >= 1 && day <= 5 && hour >= 6 + channel + shift && hour < 18 + shift ? 1 : 0;
}

// The linkage block of a motion or alarm-input record.
void Linkage(std::vector<uint8_t>& rec, std::size_t at, int channel, int shift) {
  rec[at + 8] = 1;                                           // buzzer
  rec[at + 9] = static_cast<uint8_t>((channel + shift) % 2);  // alarm output
  for (int i = 0; i < 16; ++i) rec[at + 10 + static_cast<std::size_t>(i)] = i == channel ? 1 : 0;
  rec[at + 26] = 1;                                                // pre-record
  rec[at + 27] = static_cast<uint8_t>((channel + shift + 1) % 2);  // picture
  rec[at + 29] = 1;                                                // e-mail
  rec[at + 34] = static_cast<uint8_t>(0x40 + channel);             // the device's own flag
}

}  // namespace

void SeedAlarmAndNetworkSettings(uint32_t get_code, int channel, bool nvr, std::vector<uint8_t>& rec) {
  const auto ch = static_cast<uint8_t>(channel);
  switch (get_code) {
    case 0x10000007:  // colour: hue, saturation, contrast, brightness
      if (rec.size() < 32) return;
      PutU32(rec, 8, 40u + ch);
      PutU32(rec, 12, 55u + ch);
      PutU32(rec, 16, 60u + ch);
      PutU32(rec, 20, 70u + ch);
      return;
    case 0x10000008:  // image: flip on, mirror off
      if (rec.size() < 200) return;
      Text(rec, 69, 32, "on");
      Text(rec, 101, 32, "off");
      return;
    case 0x10000017:  // alarm timing
      if (rec.size() < 16) return;
      rec[4] = 2;   // buzzer 10 s
      rec[5] = 3;   // alarm record 300 s
      rec[8] = 1;   // pre-recording on
      rec[10] = 4;  // alarm output 60 s
      rec[12] = 9;
      return;
    case 0x10000018:  // motion
      if (rec.size() < 244) return;
      rec[5] = static_cast<uint8_t>(channel % 2 == 0 ? 1 : 0);
      rec[6] = static_cast<uint8_t>((channel + 1) % 4);
      std::memset(rec.data() + 7, 0, 32);
      for (int row = 2 + channel; row < 8 + channel && row < 12; ++row)
        for (int col = 4; col < 12 + channel; ++col) {
          const int bit = row * 20 + col;
          rec[7 + static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
        }
      Plan(rec, 39, channel, 0);
      Linkage(rec, 207, channel, 0);
      return;
    case 0x10000019:  // alarm input
      if (rec.size() < 212) return;
      rec[5] = static_cast<uint8_t>((channel + 1) % 3);
      Plan(rec, 6, channel, 2);
      Linkage(rec, 174, channel, 1);
      return;
    case 0x1000001A:  // video cover
      if (rec.size() < 284) return;
      rec[8] = 1;
      rec[12] = 2;
      return;
    case 0x1000001B:  // alarm output
      if (rec.size() < 16) return;
      rec[4] = 1, rec[5] = 0;  // disk failure
      rec[6] = 3, rec[7] = 5;  // low space thresholds
      rec[8] = 0, rec[9] = 1;  // network error
      rec[10] = 1, rec[11] = 1;
      rec[12] = 0, rec[13] = 1;  // storage card
      rec[14] = 0x5A;
      rec[15] = 2;  // the client writes 1 here
      return;
    case 0x10000021:  // network
      if (rec.size() < 188) return;
      PutU32(rec, 4, 2);
      Address(rec, 8, 192, 168, 1, nvr ? 65 : 64);
      Address(rec, 24, 255, 255, 254, 0);
      Address(rec, 40, 192, 168, 1, 1);
      Address(rec, 120, 192, 168, 1, 2);
      Address(rec, 136, 192, 168, 1, 3);
      PutU32(rec, 152, nvr ? 5001 : 5000);
      PutU32(rec, 156, nvr ? 6001 : 6000);
      return;
    case 0x10000025:  // e-mail
      if (rec.size() < 432) return;
      Text(rec, 4, 32, "mail.sim.local");
      Text(rec, 36, 32, "camuser");
      Text(rec, 68, 32, "mailpw-7");
      Text(rec, 100, 32, "camera@sim.local");
      Text(rec, 132, 32, "ops1@sim.local");
      Text(rec, 164, 32, "ops2@sim.local");
      Text(rec, 196, 32, "ops3@sim.local");
      Text(rec, 228, 32, "Camera alarm");
      Text(rec, 260, 164, "Motion seen by the simulated camera");
      PutU32(rec, 424, 2525);
      rec[428] = 1;
      rec[429] = 2;
      rec[430] = 7;
      rec[431] = 3;  // the client writes 1 here
      return;
    default:
      return;
  }
}

}  // namespace ipcsim
