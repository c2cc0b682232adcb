// The alarm timing lists of the DVR channel alarm page: list position to the
// seconds the device stores, and stored seconds to the position shown (a
// value between two entries shows the nearer one).
#pragma once

#include <cstdint>

namespace palomer::config {

enum class AlarmTimeList {
  kRecordDelay,  // "30", "60", "120", "300"
  kPreRecord,    // off, on (10 s)
  kBuzzerDelay,  // off, "5", "10", "30", "60"
  kOutputTime,   // as the buzzer delay
};

// Seconds of a list position; positions past the end take the last entry's,
// negative positions the first's.
std::int32_t AlarmSecondsOf(AlarmTimeList list, int position);
// The position that shows stored seconds.
int AlarmPositionOf(AlarmTimeList list, std::int32_t seconds);

}  // namespace palomer::config
