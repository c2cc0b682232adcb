// The 512-byte stream header in front of a recorded file and a DVR stream:
// recognition of its two layouts through the device model table, the
// frame interval, and the old layout's channel records and times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viruzudo/recording/clock_time.h"
#include "viruzudo/recording/device_model_table.h"

namespace viruzudo {

inline constexpr std::size_t kStreamHeaderSize = 512;
inline constexpr int kDefaultFrameInterval = 40;  // ms

// The new layout is recognised when a row has the same model id and the same
// 12 characters of model text; NULL when none has.
const DeviceModelRow* FindNewLayoutModel(const uint8_t* header);
// The old layout when a row has the same model id or the same model text
// (the first such row); NULL when none has.
const DeviceModelRow* FindOldLayoutModel(const uint8_t* header);

// Interval in ms of a frame-rate step 0..5 in the 25- or 30-frame family; a
// step outside 0..5 keeps `current`.
int FrameIntervalForStep(int step, bool family25, int current);

struct NewLayoutFields {
  int frame_rate_step;
  bool family25;  // video standard character '0'
};
NewLayoutFields ReadNewLayout(const uint8_t* header);

struct OldLayoutFields {
  uint16_t channel_mask;  // one bit per channel 1..16 named by a record
  int frame_rate_value;   // of the last record naming a channel; 1 when none does
  bool family25;          // video standard byte non-zero
  ClockTime start;        // month, hour, minute and second clamped
  ClockTime end;          // as stored
};
OldLayoutFields ReadOldLayout(const uint8_t* header);

// Frame interval of an old-layout header for a model: 1000 / frames per
// second (0 counts as 25) for the models whose headers give frames per
// second, else by the step table.
int OldLayoutFrameInterval(uint32_t model_code, const OldLayoutFields& fields);

}  // namespace viruzudo
