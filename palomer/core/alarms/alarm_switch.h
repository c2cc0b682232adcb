// When an alarm may bring its live-view window forward, and which windows
// it brings: the motion and sensor switches and the least time between two
// switches (the alarm-polling settings), the time of the last switch, and
// the match of an alarm against what each window of the grid shows. An
// alarm belongs to the session of the device that reported it: several
// devices behind one address (different ports) are told apart by it.
//
// Times are tick counts: milliseconds since the system started, as 32 bits
// that wrap around; differences are taken modulo 2^32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/alarms/alarm_record.h"

namespace palomer {

class DeviceSession;

// Milliseconds since the system started, wrapping at 2^32.
std::uint32_t AlarmTickCount();

class AlarmSwitchGate {
 public:
  // The three alarm-polling settings; all 0 until set.
  void SetMotionSwitch(int on) { motion_switch_ = on; }
  void SetSensorSwitch(int on) { sensor_switch_ = on; }
  void SetInterval(int milliseconds) { interval_ = milliseconds; }
  int MotionSwitch() const { return motion_switch_; }
  int SensorSwitch() const { return sensor_switch_; }

  // Sets the last switch time (the main window does it at the end of its
  // start-up).
  void SetLastSwitch(std::uint32_t tick) { last_switch_ = tick; }

  // Whether an alarm of `kind` that arrived at `now` may switch: its switch
  // is on and more than the interval has passed since the last switch.
  bool MaySwitch(AlarmKind kind, std::uint32_t now) const;

 private:
  int motion_switch_ = 0;
  int sensor_switch_ = 0;
  int interval_ = 0;
  std::uint32_t last_switch_ = 0;
};

// What one window of the grid shows, as the alarm match reads it.
struct AlarmWindowView {
  const DeviceSession* session = nullptr;  // the session it shows; null without one
  int channel = -1;                        // 0-based channel; -1 without a session
};

// The windows (indexes in order) that show an alarmed channel of the DVR
// whose session `source` reported the alarm: that session, and the window's
// channel flagged in `channels` (bit c = channel c). None for a null source.
std::vector<int> DvrAlarmedWindows(const std::vector<AlarmWindowView>& windows, const DeviceSession* source,
                                   std::uint16_t channels);
// The same for a camera alarm on `channel` (1-based).
std::vector<int> CameraAlarmedWindows(const std::vector<AlarmWindowView>& windows, const DeviceSession* source,
                                      int channel);

}  // namespace palomer
