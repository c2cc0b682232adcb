#include "recorder_seeds.h"

#include <algorithm>
#include <cstring>

namespace dvrsim {
namespace {

constexpr std::size_t kAttrSize = 56, kScheduleSize = 208;
constexpr std::size_t kWeekAt = 8, kWeekEnd = kWeekAt + 7 * 24;

void Int(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// What the device records in hour h of its day d (day 0 Monday): office
// hours normal, nights motion, the weekend alarm input, and motion with
// alarm input around midnight on Fridays; later channels start later.
uint8_t Hour(int channel, int d, int h) {
  if (d == 4 && h == 23) return 4;
  if (d >= 5) return h >= 9 && h < 18 ? 3 : 0;
  if (h >= 8 + channel && h < 18) return 1;
  if (h < 6) return 2;
  return 0;
}

}  // namespace

void SeedRecorderRecords(const MctpSimDevice& device, MctpRecordStore& store) {
  // Attributes: channel, record on, mode (0 by schedule, 1 always), file
  // length in minutes, taping switch; the rest is the device's own.
  constexpr int32_t kMinutes[] = {30, 45, 20, 60};
  const int channels = std::max(device.channels, 0);
  Bytes attrs(static_cast<std::size_t>(channels) * kAttrSize, 0);
  Bytes weeks(static_cast<std::size_t>(channels) * kScheduleSize, 0);
  for (int c = 0; c < channels; ++c) {
    const std::size_t a = static_cast<std::size_t>(c) * kAttrSize;
    Int(attrs, a + 0, c);
    Int(attrs, a + 4, c == 1 ? 0 : 1);
    Int(attrs, a + 8, c == 2 ? 1 : 0);
    Int(attrs, a + 12, kMinutes[c % 4]);
    Int(attrs, a + 16, c % 2);
    for (std::size_t i = 20; i < kAttrSize; ++i) attrs[a + i] = static_cast<uint8_t>(0x30 + i + 3 * c);

    // Schedules: channel, schedule on while recording by schedule, the
    // week, then the device's own bytes.
    const std::size_t s = static_cast<std::size_t>(c) * kScheduleSize;
    Int(weeks, s + 0, c);
    Int(weeks, s + 4, c == 2 ? 0 : 1);
    for (int d = 0; d < 7; ++d)
      for (int h = 0; h < 24; ++h) weeks[s + kWeekAt + static_cast<std::size_t>(d * 24 + h)] = Hour(c, d, h);
    for (std::size_t i = kWeekEnd; i < kScheduleSize; ++i)
      weeks[s + i] = static_cast<uint8_t>(0xA0 + i - kWeekEnd + c);
  }
  store.Put("QZ_ZOPT_RECORDER_GetRecordAttr", "", {attrs, channels});
  store.Put("QZ_ZOPT_RECORDER_GetRecordSchedule", "", {weeks, channels});
}

}  // namespace dvrsim
