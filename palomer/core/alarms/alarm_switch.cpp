#include "core/alarms/alarm_switch.h"

#include <ctime>

namespace palomer {

std::uint32_t AlarmTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

bool AlarmSwitchGate::MaySwitch(AlarmKind kind, std::uint32_t now) const {
  const int on = kind == AlarmKind::kMotion ? motion_switch_ : sensor_switch_;
  if (!on) return false;
  // A negative interval is no setting the program makes; it counts as 0.
  const std::uint32_t interval = interval_ > 0 ? static_cast<std::uint32_t>(interval_) : 0u;
  return static_cast<std::uint32_t>(now - last_switch_) > interval;
}

namespace {

template <typename Match>
std::vector<int> Matching(const std::vector<AlarmWindowView>& windows, const DeviceSession* source, Match match) {
  std::vector<int> out;
  if (source == nullptr) return out;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const AlarmWindowView& w = windows[i];
    if (w.session == source && match(w.channel)) out.push_back(static_cast<int>(i));
  }
  return out;
}

}  // namespace

std::vector<int> DvrAlarmedWindows(const std::vector<AlarmWindowView>& windows, const DeviceSession* source,
                                   std::uint16_t channels) {
  return Matching(windows, source,
                  [channels](int c) { return c >= 0 && c < kDvrAlarmChannels && ((channels >> c) & 1u); });
}

std::vector<int> CameraAlarmedWindows(const std::vector<AlarmWindowView>& windows, const DeviceSession* source,
                                      int channel) {
  return Matching(windows, source, [channel](int c) { return c >= 0 && c + 1 == channel; });
}

}  // namespace palomer
