// The main window's alarm and notice windows: the alarm list, made at
// start-up and placed along the bottom of the grid above the toolbar (the
// alarm switching fills it), and where the notice window goes, over the
// grid.
#include "core/alarms/alarm_show_dlg.h"
#include "core/live_view/grid_layout.h"
#include "frame/main_window/main_window.h"
#include "frame/main_window/top_level_windows.h"
#include "ui/bmp_button.h"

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

QRect CBrenvikDlg::NoticeArea() const {
  const QRect grid = palomer::VideoArea(screen_width_, screen_height_, grid_->IsFullScreen() || grid_->IsSingleWindow());
  const QWidget* client = centralWidget();
  return QRect(client ? client->mapToGlobal(grid.topLeft()) : grid.topLeft(), grid.size());
}

CDlgNotice* CBrenvikDlg::NoticeWindow() const { return windows_->NoticeWindow(); }
