/*
 * Overwrites chosen fields of a record in place with values computed from its channel, stream kind
 * or account index. Each case first checks the record's size and leaves a shorter one untouched.
 * Bytes that are not written keep what the caller put there, so the record must be filled before
 * seeding.
 */
#include "video_record_clock_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device_frame.h"

namespace ipcsim {
namespace {

// Clears the whole field first, so no old bytes follow a short text, and copies at most width - 1
// bytes so that the last stays zero. The caller must ensure that the field fits in rec.
void Text(std::vector<uint8_t>& rec, std::size_t at, std::size_t width, const std::string& text) {
  std::memset(rec.data() + at, 0, width);
  std::memcpy(rec.data() + at, text.data(), std::min(text.size(), width - 1));
}

// Bit rates a camera offers, kbit/s.
constexpr uint32_t kRates[] = {4096, 3072, 2048, 1536, 1024, 768, 512, 384, 256};

}  // namespace

void SeedVideoRecordAndClockSettings(uint32_t get_code, int channel, uint32_t kind, std::vector<uint8_t>& rec) {
  const auto ch = static_cast<uint32_t>(channel);
  switch (get_code) {
    case 0x1000000E:  // stream: frame rate, quality control, bit rate, quality
      if (rec.size() < 56) return;
      // Channel 2 gets 23, 13 and 12 for kinds 0, 1 and 2. The arithmetic is unsigned, and the
      // subtractions stay positive up to channel 14.
      PutU32(rec, 24, kind == 0 ? 25 - ch : kind == 1 ? 15 - ch : 8 + ch + kind);
      PutU32(rec, 32, (ch + kind) % 2);
      // Channel 1 with kind 2 picks index 7, which is 384.
      PutU32(rec, 40, kRates[(ch + 3 * kind) % 9]);
      PutU32(rec, 44, 1 + (ch + 2 * kind) % 5);
      return;
    case 0x10000009:  // video: time overlay, name overlay, channel name
      if (rec.size() < 60) return;
      // Bytes 5 and 7 get opposite values, so mixing them up shows on every channel.
      rec[5] = static_cast<uint8_t>(ch % 2);
      rec[7] = static_cast<uint8_t>((ch + 1) % 2);
      Text(rec, 9, 48, "Gate " + std::to_string(ch + 1));
      return;
    case 0x10000011:  // record: enable, mode, week plan, pack length, taping
      if (rec.size() < 188) return;
      rec[5] = static_cast<uint8_t>(ch % 2 == 0);
      rec[6] = static_cast<uint8_t>(ch == 3);
      for (uint32_t day = 0; day < 7; ++day)
        for (uint32_t hour = 0; hour < 24; ++hour) {
          uint8_t v = 0;
          // On channel 1, hours 9 to 17 hold 2, but days 0 and 6 replace that with 1 for hours 11
          // to 13 and 0 elsewhere. The plan fills bytes 7 to 174, one per hour.
          if (hour >= 8 + ch && hour < 18) v = 2;
          if (day == 0 || day == 6) v = hour >= 10 + ch && hour < 14 ? 1 : 0;
          rec[7 + day * 24 + hour] = v;
        }
      rec[183] = static_cast<uint8_t>(ch % 4);
      rec[184] = static_cast<uint8_t>((ch + 1) % 2);
      return;
    case 0x10000004:  // clock, time zone, daylight saving
      if (rec.size() < 76) return;
      PutU32(rec, 4, 2026);
      PutU32(rec, 8, 3);
      PutU32(rec, 12, 14);
      PutU32(rec, 16, 9);
      PutU32(rec, 20, 26);
      PutU32(rec, 24, 53);
      rec[30] = 1;
      rec[31] = 20;  // GMT+08:00
      rec[64] = 1;
      rec[65] = 1;
      rec[66] = 1;
      rec[67] = 2;
      rec[68] = 3;
      rec[69] = 9;
      return;
    case 0x10000026:  // time server
      if (rec.size() < 148) return;
      PutU32(rec, 4, 1);
      Text(rec, 8, 128, "time.sim.invalid");
      PutU32(rec, 140, 12);
      return;
    case 0x1000001D: {  // PTZ serial line
      if (rec.size() < 608) return;
      constexpr uint32_t kBauds[] = {9600, 4800, 2400, 1200};
      // Channel 5 gets 4800, 7, 2, 1 and 7 in these words and, being odd, "pelco-d".
      PutU32(rec, 12, kBauds[ch % 4]);
      PutU32(rec, 16, 8 - ch % 4);
      PutU32(rec, 20, 1 + ch % 2);
      PutU32(rec, 24, (ch + 1) % 5);
      PutU32(rec, 56, ch + 2);
      Text(rec, 60, 32, ch % 2 == 0 ? "pelco-p" : "pelco-d");
      return;
    }
    default:
      return;
  }
}

void SeedAccountExtras(int index, std::vector<uint8_t>& rec) {
  if (rec.size() < 164) return;
  // Values run from 1 to 250, so none is zero. The step of 17 keeps accounts 0 to 7 apart at the
  // same byte: byte 87 holds 186 for account 0 and 203 for account 1.
  for (std::size_t i = 87; i < 164; ++i) rec[i] = static_cast<uint8_t>(1 + (5 * i + 17 * index) % 250);
}

}  // namespace ipcsim
