#include "alarm_seeds.h"

#include <algorithm>
#include <cstring>

namespace dvrsim {
namespace {

constexpr std::size_t kMotionSize = 112, kInputSize = 88, kOutputSize = 192;
constexpr int kRecordInputs = 16;  // input and channel tables of both records

void Int(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

void SeedAlarmRecords(const MctpSimDevice& device, MctpRecordStore& store) {
  // Motion detection, one record per channel: channel number, on/off,
  // sensitivity 0..7, the six links (output, record, buzzer, pre-record,
  // e-mail, ESMS at 16, 20, 24, 28, 32, 40) and 32 bytes of watched grid
  // cells (bit row * 15 + column). Even channels watch, odd ones do not;
  // each channel's sensitivity and watched block differ so that a copy shows.
  const int channels = std::max(device.channels, 0);
  Bytes motion(static_cast<std::size_t>(channels) * kMotionSize, 0);
  for (int c = 0; c < channels; ++c) {
    const std::size_t r = static_cast<std::size_t>(c) * kMotionSize;
    Int(motion, r + 0, c);
    Int(motion, r + 4, c % 2 == 0 ? 1 : 0);
    Int(motion, r + 8, (c + 2) % 8);
    Int(motion, r + 16, 1);
    Int(motion, r + 20, 1);
    Int(motion, r + 24, c % 2);
    Int(motion, r + 28, 0);
    Int(motion, r + 32, 0);
    Int(motion, r + 40, 0);
    // Row c % 12, columns 0..(c % 15): a run of cells in one row.
    const int row = c % 12;
    for (int col = 0; col <= c % 15; ++col) {
      const int bit = row * 15 + col;
      motion[r + 48 + static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  store.Put("QZ_ZOPT_ALARM_GetMDAttr", "", {motion, channels});

  // Alarm inputs: modes of inputs 0..15 (normally open, then normally
  // closed, then off, in turn over the device's inputs; unused inputs off),
  // buzzer on video loss per channel (on for the first two), buzzer on the
  // disk alarm (on) and on low disk space (threshold 2).
  Bytes in(kInputSize, 0);
  for (int n = 0; n < kRecordInputs; ++n) in[static_cast<std::size_t>(n)] = n < device.alarm_inputs ? n % 3 : 2;
  in[16] = 1;
  in[17] = 1;
  in[48] = 1;
  in[49] = 2;
  store.Put("QZ_ZOPT_ALARM_GetAlarmInAttr", "", {in, 1});

  // Alarm outputs: buzzer switch on, buzzer delay 10 s, output time 30 s,
  // record delay 120 s, pre-record 10 s, output on the disk alarm and at
  // disk-space threshold 3, output on video loss for channel 1; input 0
  // drives the output, records and sends e-mail; input 1 records with
  // pre-recording and sends ESMS.
  Bytes out(kOutputSize, 0);
  Int(out, 0, 1);
  Int(out, 4, 10);
  Int(out, 8, 30);
  Int(out, 12, 120);
  Int(out, 16, 10);
  Int(out, 20, 1);
  Int(out, 24, 3);
  out[32] = 1;
  out[48] = 1;
  out[64] = 1;
  out[112] = 1;
  out[65] = 1;
  out[97] = 1;
  out[113] = 1;
  out[145] = 1;
  // Bytes the device keeps for itself (outputs' own states): carried by a
  // client that writes the record back.
  for (std::size_t i = 176; i < kOutputSize; ++i) out[i] = static_cast<uint8_t>(0xA0 + i - 176);
  store.Put("QZ_ZOPT_ALARM_GetAlarmOutAttr", "", {out, 1});
}

}  // namespace dvrsim
