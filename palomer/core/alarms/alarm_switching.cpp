#include "core/alarms/alarm_switching.h"

#include <QMetaObject>
#include <QString>

#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_grid.h"
#include "core/users/operator_context.h"
#include "ui/bmp_button.h"

namespace palomer {
namespace {

struct AlarmMoment {
  std::uint32_t tick;
  std::tm local;
};

AlarmMoment Now() {
  AlarmMoment m{AlarmTickCount(), {}};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &m.local);
  return m;
}

}  // namespace

AlarmSwitching::AlarmSwitching(const OperatorContext& context, VideoGrid& grid, InTray in_tray)
    : context_(context), grid_(grid), in_tray_(std::move(in_tray)) {}

AlarmSwitching::~AlarmSwitching() = default;

// --- Settings ---------------------------------------------------------------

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

// --- Reports from the libraries' threads -------------------------------------------

void AlarmSwitching::OnDvrAlarm(const char* record, int length, const char* address, const DeviceSession* source) {
  const std::optional<DvrAlarmFlags> flags = ParseDvrAlarmRecord(record, length);
  if (!flags || address == nullptr) return;
  const AlarmMoment at = Now();
  std::string text(address);
  const DvrAlarmFlags f = *flags;
  QMetaObject::invokeMethod(
      this, [this, f, source, text, at] { HandleDvrAlarm(f, source, text, at.tick, at.local); },
      Qt::QueuedConnection);
}

void AlarmSwitching::OnCameraAlarm(int kind, int channel, const std::string& address, const DeviceSession* source) {
  if (kind != kCameraMotionAlarm && kind != kCameraSensorAlarm) return;
  const AlarmMoment at = Now();
  const std::string text = address;
  QMetaObject::invokeMethod(
      this, [this, kind, channel, source, text, at] { HandleCameraAlarm(kind, channel, source, text, at.tick, at.local); },
      Qt::QueuedConnection);
}

// --- On the window's thread --------------------------------------------------------

void AlarmSwitching::SwitchTo(AlarmKind kind, const std::vector<int>& windows, std::uint32_t tick) {
  {
    std::lock_guard lock(lock_);
    if (!gate_.MaySwitch(kind, tick)) return;
  }
  // Each matching window is shown alone in turn; the last one stays.
  for (int i : windows) {
    std::lock_guard lock(lock_);
    grid_.ShowAlone(i);
    gate_.SetLastSwitch(tick);
  }
}

void AlarmSwitching::HandleDvrAlarm(DvrAlarmFlags flags, const DeviceSession* source, const std::string& address,
                                    std::uint32_t tick, const std::tm& time) {
  if (closed_) return;
  const std::vector<AlarmWindowView> views = WindowViews();
  SwitchTo(AlarmKind::kMotion, DvrAlarmedWindows(views, source, flags.motion), tick);
  SwitchTo(AlarmKind::kSensor, DvrAlarmedWindows(views, source, flags.sensor), tick);
  for (const AlarmRow& row : DvrAlarmRows(flags)) AnnounceAlarm(address, row, time);
}

void AlarmSwitching::HandleCameraAlarm(int kind, int channel, const DeviceSession* source,
                                       const std::string& address, std::uint32_t tick, const std::tm& time) {
  if (closed_) return;
  // Only motion alarms of cameras bring their window forward.
  if (kind == kCameraMotionAlarm)
    SwitchTo(AlarmKind::kMotion, CameraAlarmedWindows(WindowViews(), source, channel), tick);
  for (const AlarmRow& row : CameraAlarmRows(kind, channel)) AnnounceAlarm(address, row, time);
}

void AlarmSwitching::AnnounceAlarm(const std::string& address, const AlarmRow& row, const std::tm& time) {
  const QString device = QString::fromStdString(address);
  const QString when = QString::fromStdString(FormatAlarmTime(time));
  const QString type = context_.GetLangText(AlarmKindKey(row.kind));
  if (g_pAlarmShowDlg) g_pAlarmShowDlg->InsertAlarm(device, when, QString::number(row.channel), type);
  if (alarm_button_) alarm_button_->SetState(0);
  const bool in_tray = in_tray_ && in_tray_();
  if (row.popup && in_tray && background_alarm_ && g_NidAlarmDlg.HasWindow()) {
    g_NidAlarmDlg.SetAlarmTime(when);
    g_NidAlarmDlg.SetAlarmType(type);
    g_NidAlarmDlg.SetDevice(device);
    g_NidAlarmDlg.Show();
  }
}

std::vector<AlarmWindowView> AlarmSwitching::WindowViews() const {
  std::vector<AlarmWindowView> views(VideoGrid::kWindows);
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const CDlgVideoOutput* w = grid_.VideoWindow(i);
    if (!w) continue;
    AlarmWindowView& v = views[static_cast<std::size_t>(i)];
    v.session = w->Session();
    v.channel = w->GetChannel();
  }
  return views;
}

}  // namespace palomer
