#include "system_seeds.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dvrsim {
namespace {

constexpr std::size_t kSystemSize = 56, kDaylightSize = 48, kSmsSize = 160, kPtzSize = 48;

void Int(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Text(Bytes& b, std::size_t at, std::string_view text) { std::memcpy(b.data() + at, text.data(), text.size()); }
// Bytes the device keeps for itself: a run that differs from byte to byte
// and from record to record.
void Pattern(Bytes& b, std::size_t from, std::size_t to, uint8_t start) {
  for (std::size_t i = from; i < to; ++i) b[i] = static_cast<uint8_t>(start + 3 * (i - from));
}

}  // namespace

void SeedSystemRecords(const MctpSimDevice& device, MctpRecordStore& store) {
  // System: menu language English (1), video standard PAL (0), time zone
  // GMT+08:00 (index 20); the rest the device's own.
  Bytes system(kSystemSize, 0);
  Int(system, 0, 1);
  Int(system, 4, 0);
  Pattern(system, 8, 16, 0x51);
  Int(system, 16, 20);
  Pattern(system, 20, kSystemSize, 0x61);
  store.Put("QZ_ZOPT_SYS_GetSystemAttr", "", {system, 1});

  // Daylight saving on with a custom rule: from the second week of March at
  // 02:00 to the fifth week of October at 03:00.
  Bytes daylight(kDaylightSize, 0);
  const uint8_t rule[8] = {1, 1, 2, 1, 2, 9, 4, 3};
  std::memcpy(daylight.data(), rule, sizeof rule);
  Pattern(daylight, 8, kDaylightSize, 0x81);
  store.Put("QZ_ZOPT_SYS_GetDaylightAttr", "", {daylight, 1});

  // SMS alarms on, every half minute (2), the account and two numbers.
  Bytes sms(kSmsSize, 0);
  sms[0] = 1;
  sms[1] = 2;
  Pattern(sms, 2, 8, 0x21);
  Text(sms, 8, "smsuser");
  Text(sms, 32, "smspass1");
  Text(sms, 56, "13800000001");
  Text(sms, 80, "13800000002");
  Pattern(sms, 128, kSmsSize, 0xA1);
  store.Put("QZ_ZOPT_NETSMS_GetAttr", "", {sms, 1});

  // PTZ decoders, one entry per channel with its index first: settings that
  // differ from channel to channel, then the device's own 35 bytes.
  const int channels = std::max(device.channels, 0);
  Bytes ptz(static_cast<std::size_t>(channels) * kPtzSize, 0);
  for (int c = 0; c < channels; ++c) {
    const std::size_t e = static_cast<std::size_t>(c) * kPtzSize;
    Int(ptz, e, c);
    Int(ptz, e + 4, c % 2);                      // Pelco-D, Pelco-P
    ptz[e + 8] = static_cast<uint8_t>(c % 4);    // baud index
    ptz[e + 9] = static_cast<uint8_t>((c + 1) % 4);  // data bits index
    ptz[e + 10] = static_cast<uint8_t>(c % 2);   // stop bits index
    ptz[e + 11] = static_cast<uint8_t>((c + 2) % 5);  // parity index
    ptz[e + 12] = static_cast<uint8_t>(c + 1);   // decoder address
    Pattern(ptz, e + 13, e + kPtzSize, static_cast<uint8_t>(0x30 + 16 * c));
  }
  store.Put("QZ_ZOPT_DEV_GetPtzAttr", "", {ptz, channels});
}

}  // namespace dvrsim
