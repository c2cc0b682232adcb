#include "core/alarms/alarm_switching.h"

namespace palomer {

AlarmSwitching::AlarmSwitching(ShowAlone show_alone) : show_alone_(std::move(show_alone)) {}

void AlarmSwitching::SetAlarmPollMd(int on) {
  std::lock_guard lock(lock_);
  gate_.SetMotionSwitch(on);
}

void AlarmSwitching::SetAlarmPollIo(int on) {
  std::lock_guard lock(lock_);
  gate_.SetSensorSwitch(on);
}

void AlarmSwitching::SetAlarmPollInterval(int milliseconds) {
  std::lock_guard lock(lock_);
  gate_.SetInterval(milliseconds);
}

bool AlarmSwitching::IsAlarmPolling() const {
  std::lock_guard lock(lock_);
  return gate_.MotionSwitch() != 0 || gate_.SensorSwitch() != 0;
}

void AlarmSwitching::SetLastSwitch(std::uint32_t tick) {
  std::lock_guard lock(lock_);
  gate_.SetLastSwitch(tick);
}

void AlarmSwitching::SwitchTo(AlarmKind kind, const std::vector<int>& windows, std::uint32_t tick) {
  {
    std::lock_guard lock(lock_);
    if (!gate_.MaySwitch(kind, tick)) return;
  }
  // Each matching window is shown alone in turn; the last one stays.
  for (int i : windows) {
    std::lock_guard lock(lock_);
    if (show_alone_) show_alone_(i);
    gate_.SetLastSwitch(tick);
  }
}

}  // namespace palomer
