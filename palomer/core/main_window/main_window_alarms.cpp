// The main window's alarm handling: alarms of DVRs (the device library's
// alarm records) and of cameras (alarm messages of their live streams)
// bring the alarmed live-view window forward, add rows to the alarm list,
// switch the alarm button and, while the window sits in the tray, show the
// pop-up; also the notice window.
//
// The libraries report alarms on their own threads. There only the record
// is read and the time taken; the alarm then goes to the window's thread as
// a queued call, and everything else happens there. The switch settings,
// the time of the last switch and the alarm's grid layout are guarded by
// the alarm lock.
#include <QMetaObject>
#include <mutex>

#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/alarm_switching.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/grid_layout.h"
#include "core/main_window/main_window.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/alarms/notice_dlg.h"
#include "ui/bmp_button.h"

namespace {

// The main window, set while it lives: the one place a library callback
// without a user pointer for the window (the device library's alarm
// callback, whose user value is the session) finds it. Posting happens under
// the lock, so nothing is posted to a window being destroyed.
std::mutex g_receiver_lock;
CBrenvikDlg* g_pMainDlg = nullptr;

struct AlarmMoment {
  std::uint32_t tick;
  std::tm local;
};

AlarmMoment Now() {
  AlarmMoment m{palomer::AlarmTickCount(), {}};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &m.local);
  return m;
}

template <typename Call>
void PostToReceiver(Call call) {
  std::lock_guard lock(g_receiver_lock);
  if (g_pMainDlg == nullptr) return;
  CBrenvikDlg* dlg = g_pMainDlg;
  QMetaObject::invokeMethod(dlg, [dlg, call] { call(dlg); }, Qt::QueuedConnection);
}

}  // namespace

void CBrenvikDlg::SetAlarmReceiver(CBrenvikDlg* dlg) {
  std::lock_guard lock(g_receiver_lock);
  g_pMainDlg = dlg;
}

void CBrenvikDlg::AlarmReportCallBack(const char* address, int /*kind*/, const char* record, int length,
                                      void* user) {
  // The subscription's user value is the reporting session (never read here).
  OnDvrAlarm(record, length, address, static_cast<const palomer::DeviceSession*>(user));
}

void CBrenvikDlg::OnDvrAlarm(const char* record, int length, const char* address,
                             const palomer::DeviceSession* source) {
  const std::optional<palomer::DvrAlarmFlags> flags = palomer::ParseDvrAlarmRecord(record, length);
  if (!flags || address == nullptr) return;
  const AlarmMoment at = Now();
  std::string text(address);
  const palomer::DvrAlarmFlags f = *flags;
  PostToReceiver(
      [f, source, text, at](CBrenvikDlg* dlg) { dlg->HandleDvrAlarm(f, source, text, at.tick, at.local); });
}

void CBrenvikDlg::OnCameraAlarm(int kind, int channel, const std::string& address,
                                const palomer::DeviceSession* source) {
  if (kind != palomer::kCameraMotionAlarm && kind != palomer::kCameraSensorAlarm) return;
  const AlarmMoment at = Now();
  const std::string text = address;
  PostToReceiver([kind, channel, source, text, at](CBrenvikDlg* dlg) {
    dlg->HandleCameraAlarm(kind, channel, source, text, at.tick, at.local);
  });
}

void CBrenvikDlg::CreateAlarmWindows() {
  if (g_pAlarmShowDlg) return;
  g_pAlarmShowDlg = new CDlgAlarmShow(this);
  PlaceAlarmList();
  g_pAlarmShowDlg->hide();
  connect(g_pAlarmShowDlg, &QObject::destroyed, this, [] { g_pAlarmShowDlg = nullptr; });
}

void CBrenvikDlg::PlaceAlarmList() {
  if (!g_pAlarmShowDlg) return;
  constexpr int kListHeight = 200;
  // The toolbar begins at the alarm button's top, the highest of its controls.
  const int toolbar_top = alarm_button_ ? alarm_button_->geometry().top() : screen_height_ - 113;
  QWidget* client = centralWidget();
  const QPoint origin = client ? client->mapToGlobal(QPoint(0, toolbar_top - kListHeight)) : QPoint(0, 0);
  g_pAlarmShowDlg->setGeometry(origin.x(), origin.y(), screen_width_ - 178, kListHeight);
  g_pAlarmShowDlg->List()->setGeometry(0, 0, screen_width_ - 178, kListHeight);
}

void CBrenvikDlg::HandleDvrAlarm(palomer::DvrAlarmFlags flags, const palomer::DeviceSession* source,
                                 const std::string& address, std::uint32_t tick, const std::tm& time) {
  if (closed_) return;
  const std::vector<palomer::AlarmWindowView> views = AlarmWindowViews();
  alarm_switching_->SwitchTo(palomer::AlarmKind::kMotion, palomer::DvrAlarmedWindows(views, source, flags.motion),
                             tick);
  alarm_switching_->SwitchTo(palomer::AlarmKind::kSensor, palomer::DvrAlarmedWindows(views, source, flags.sensor),
                             tick);
  for (const palomer::AlarmRow& row : palomer::DvrAlarmRows(flags)) AnnounceAlarm(address, row, time);
}

void CBrenvikDlg::HandleCameraAlarm(int kind, int channel, const palomer::DeviceSession* source,
                                    const std::string& address, std::uint32_t tick, const std::tm& time) {
  if (closed_) return;
  // Only motion alarms of cameras bring their window forward.
  if (kind == palomer::kCameraMotionAlarm)
    alarm_switching_->SwitchTo(palomer::AlarmKind::kMotion,
                               palomer::CameraAlarmedWindows(AlarmWindowViews(), source, channel), tick);
  for (const palomer::AlarmRow& row : palomer::CameraAlarmRows(kind, channel)) AnnounceAlarm(address, row, time);
}

void CBrenvikDlg::AnnounceAlarm(const std::string& address, const palomer::AlarmRow& row, const std::tm& time) {
  const QString device = QString::fromStdString(address);
  const QString when = QString::fromStdString(palomer::FormatAlarmTime(time));
  const QString type = GetLangText(palomer::AlarmKindKey(row.kind));
  if (g_pAlarmShowDlg) g_pAlarmShowDlg->InsertAlarm(device, when, QString::number(row.channel), type);
  if (alarm_button_) alarm_button_->SetState(0);
  if (row.popup && g_bInTray && g_bBackgroundAlarm && g_NidAlarmDlg.HasWindow()) {
    g_NidAlarmDlg.SetAlarmTime(when);
    g_NidAlarmDlg.SetAlarmType(type);
    g_NidAlarmDlg.SetDevice(device);
    g_NidAlarmDlg.Show();
  }
}

std::vector<palomer::AlarmWindowView> CBrenvikDlg::AlarmWindowViews() const {
  std::vector<palomer::AlarmWindowView> views(kVideoWindows);
  for (int i = 0; i < kVideoWindows; ++i) {
    const CDlgVideoOutput* w = grid_->VideoWindow(i);
    if (!w) continue;
    palomer::AlarmWindowView& v = views[static_cast<std::size_t>(i)];
    v.session = w->Session();
    v.channel = w->GetChannel();
  }
  return views;
}

void CBrenvikDlg::ShowNotice(const QString& text) {
  if (!notice_) notice_ = new CDlgNotice(this);
  // Over the video grid, where it covers no toolbar button.
  const QRect grid = palomer::VideoArea(screen_width_, screen_height_, grid_->IsFullScreen() || grid_->IsSingleWindow());
  const QWidget* client = centralWidget();
  notice_->SetArea(QRect(client ? client->mapToGlobal(grid.topLeft()) : grid.topLeft(), grid.size()));
  notice_->AppendLine(text);
  notice_->show();
  notice_->raise();
}

CDlgNotice* CBrenvikDlg::NoticeWindow() const { return notice_.data(); }
