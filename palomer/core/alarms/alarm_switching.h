// AlarmSwitching: what the program does when an alarm may bring its
// live-view window forward. It keeps the alarm-polling settings (motion
// switch, sensor switch, least time between two switches, as the local
// setup sets them) and the time of the last switch, under one lock that the
// grid's alarm layout is done in, so two alarms never lay the grid out at
// the same time. The grid itself is reached through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/alarms/alarm_switch.h"

namespace palomer {

class AlarmSwitching {
 public:
  // Shows live-view window `index` alone (selected, first of the layout,
  // one window).
  using ShowAlone = std::function<void(int index)>;

  explicit AlarmSwitching(ShowAlone show_alone);

  // The alarm-polling settings (any thread); all 0 until set.
  void SetAlarmPollMd(int on);
  void SetAlarmPollIo(int on);
  void SetAlarmPollInterval(int milliseconds);
  // Whether alarm polling runs: the motion or the sensor switch is on.
  bool IsAlarmPolling() const;
  // The time of the last switch (the end of the start-up sets it).
  void SetLastSwitch(std::uint32_t tick);

  // An alarm of `kind` at `tick` that `windows` show: when its switch is on
  // and the interval has passed, each window is shown alone in turn (the
  // last one stays) and the switch time becomes `tick`.
  void SwitchTo(AlarmKind kind, const std::vector<int>& windows, std::uint32_t tick);

 private:
  ShowAlone show_alone_;
  mutable std::mutex lock_;
  AlarmSwitchGate gate_;  // under lock_
};

}  // namespace palomer
