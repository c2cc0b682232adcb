/*
 * Converts the alarm timing lists both ways: positions are clamped into a fixed table of seconds,
 * and stored seconds fall between cut-off points that pick a row.
 */
#include "config/dvr/alarm_time_lists.h"

namespace palomer::config {

std::int32_t AlarmSecondsOf(AlarmTimeList list, int position) {
  static constexpr std::int32_t kRecordDelay[] = {30, 60, 120, 300};
  static constexpr std::int32_t kDelay[] = {0, 5, 10, 30, 60};
  if (position < 0) position = 0;
  switch (list) {
    case AlarmTimeList::kRecordDelay:
      return kRecordDelay[position < 4 ? position : 3];
    case AlarmTimeList::kPreRecord:
      return position == 0 ? 0 : 10;
    case AlarmTimeList::kBuzzerDelay:
    case AlarmTimeList::kOutputTime:
      return kDelay[position < 5 ? position : 4];
  }
  return 0;
}

int AlarmPositionOf(AlarmTimeList list, std::int32_t seconds) {
  switch (list) {
    case AlarmTimeList::kRecordDelay:
      // The cut-offs lie midway between neighbouring entries, and a value on a cut-off goes up: 44
      // shows "30", 45 shows "60".
      return seconds < 45 ? 0 : seconds < 90 ? 1 : seconds < 210 ? 2 : 3;
    case AlarmTimeList::kPreRecord:
      // Pre-recording has one length, so 3 s shows as on just as 10 s does.
      return seconds > 0 ? 1 : 0;
    case AlarmTimeList::kBuzzerDelay:
    case AlarmTimeList::kOutputTime:
      return seconds <= 0 ? 0 : seconds < 8 ? 1 : seconds < 15 ? 2 : seconds < 45 ? 3 : 4;
  }
  return 0;
}

}  // namespace palomer::config
