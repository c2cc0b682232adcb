// AlarmSwitching: what the program does with an alarm. Alarms of DVRs (the
// device library's alarm records) and of cameras (alarm messages of their
// live streams) bring the alarmed live-view window forward, add rows to the
// alarm list, switch the alarm button and, while the main window sits in the
// tray with background alarms on, show the pop-up.
//
// The libraries report alarms on their own threads. There only the record
// is read and the time taken; the alarm then goes to the window's thread as
// a queued call on this object, and everything else happens there. The
// alarm-polling settings (motion switch, sensor switch, least time between
// two switches, as the local setup sets them) and the time of the last
// switch are kept under one lock, in which the grid's alarm layout is done,
// so two alarms never lay the grid out at the same time. Whether the main
// window sits in the tray comes in as a call; the background-alarm switch
// of the tray menu is kept here.
#pragma once

#include <QObject>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/alarms/alarm_switch.h"

class CBmpButton;

namespace palomer {

class OperatorContext;
class VideoGrid;

class AlarmSwitching : public QObject {
 public:
  // Whether the main window sits in the tray.
  using InTray = std::function<bool()>;

  AlarmSwitching(const OperatorContext& context, VideoGrid& grid, InTray in_tray);
  ~AlarmSwitching() override;

  // The button the announcements switch to its alarm image (not owned).
  void SetAlarmButton(CBmpButton* button) { alarm_button_ = button; }

  // The alarm-polling settings (any thread); all 0 until set.
  void SetAlarmPollMd(int on);
  void SetAlarmPollIo(int on);
  void SetAlarmPollInterval(int milliseconds);
  // Whether alarm polling runs: the motion or the sensor switch is on.
  bool IsAlarmPolling() const;
  // The time of the last switch (the end of the start-up sets it).
  void SetLastSwitch(std::uint32_t tick);

  // Background alarms: the pop-up shows in the tray only while they are on
  // (on from the start; the tray menu switches them).
  void SetBackgroundAlarm(bool on) { background_alarm_ = on; }
  bool BackgroundAlarm() const { return background_alarm_; }

  // A DVR's alarm record (88 bytes) and the session it came from, from any
  // thread; a record of another length, or without an address, is dropped.
  // An alarm brings forward only windows that show the session it came from
  // (`source`; none when null), whatever other device shares its address.
  void OnDvrAlarm(const char* record, int length, const char* address, const DeviceSession* source = nullptr);
  // A camera's alarm, from any thread: kind 4 motion, 8 sensor (others are
  // dropped); channel 1-based.
  void OnCameraAlarm(int kind, int channel, const std::string& address, const DeviceSession* source = nullptr);
  // The program closes: alarms handled from now on change nothing.
  void Close() { closed_ = true; }

  // An alarm of `kind` at `tick` that `windows` show: when its switch is on
  // and the interval has passed, each window is shown alone in turn (the
  // last one stays) and the switch time becomes `tick`.
  void SwitchTo(AlarmKind kind, const std::vector<int>& windows, std::uint32_t tick);

 private:
  void HandleDvrAlarm(DvrAlarmFlags flags, const DeviceSession* source, const std::string& address,
                      std::uint32_t tick, const std::tm& time);
  void HandleCameraAlarm(int kind, int channel, const DeviceSession* source, const std::string& address,
                         std::uint32_t tick, const std::tm& time);
  std::vector<AlarmWindowView> WindowViews() const;
  void AnnounceAlarm(const std::string& address, const AlarmRow& row, const std::tm& time);

  const OperatorContext& context_;
  VideoGrid& grid_;
  InTray in_tray_;
  CBmpButton* alarm_button_ = nullptr;
  bool background_alarm_ = true;
  bool closed_ = false;
  mutable std::mutex lock_;
  AlarmSwitchGate gate_;  // under lock_
};

}  // namespace palomer
