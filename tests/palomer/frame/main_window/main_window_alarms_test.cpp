// Alarm handling of the main window: alarms reported on other threads add
// rows to the alarm list, switch the alarm button and, in the tray, show
// the pop-up; the alarm button shows the list; notices.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/alarm_switching.h"
#include "base_services/data_folder.h"
#include "frame/main_window/main_window.h"
#include "frame/main_window/top_level_windows.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/alarms/notice_dlg.h"
#include "core/device_tree/page_device.h"
#include "core/live_view/grid_layout.h"
#include "core/ptz/ptz_page.h"
#include "../../core/gui/english_ui_texts.h"
#include "../../core/gui/gui_fixture.h"
#include "ui/bmp_button.h"
#include "ui/color_tab_ctrl.h"
#include "ui/label.h"

namespace palomer {
namespace {

using palomer::test::En;

std::array<char, 88> Record(std::initializer_list<int> motion, std::initializer_list<int> sensor) {
  std::array<char, 88> r{};
  for (int c : motion) r[16 + static_cast<std::size_t>(c)] = 1;
  for (int c : sensor) r[32 + static_cast<std::size_t>(c)] = 1;
  return r;
}

class MainWindowAlarms : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = palomer::test::RunFolders(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(palomer::EnterDataFolder(folders_.data, nullptr));
    ASSERT_TRUE(palomer::test::OpenProgram(folders_, 0x3FF, &app_, &dlg_));
    QTest::qWait(30);
  }
  void TearDown() override {
    if (dlg_ && !dlg_->IsClosed()) dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  }
  // Reports from a thread of its own, as the libraries do.
  static void FromThread(std::function<void()> report) { std::thread(std::move(report)).join(); }
  bool WaitRows(int n) {
    return QTest::qWaitFor([&] { return g_pAlarmShowDlg && g_pAlarmShowDlg->RowCount() >= n; }, 5000);
  }
  CBmpButton* AlarmButton() const { return qobject_cast<CBmpButton*>(dlg_->Control(CBrenvikDlg::kAlarmButton)); }

  palomer::test::EnglishUiTexts texts_;
  palomer::test::MessageRecorder messages_;
  CBrenvikApp::Folders folders_;
  std::unique_ptr<CBrenvikApp> app_;
  std::unique_ptr<CBrenvikDlg> dlg_;
};

// The list opens above the toolbar: the alarm button and every toolbar
// button stay uncovered. Escape closes it, pressed in the list or in the
// main window.
TEST_F(MainWindowAlarms, AlarmListWindowPlacedAboveTheToolbarAndClosedByEscape) {
  ASSERT_NE(g_pAlarmShowDlg, nullptr);
  EXPECT_FALSE(g_pAlarmShowDlg->isVisible());
  const int w = dlg_->ScreenWidth();
  ASSERT_NE(AlarmButton(), nullptr);
  EXPECT_EQ(AlarmButton()->GetState(), 1);
  auto global = [](QWidget* c) { return QRect(c->mapToGlobal(QPoint(0, 0)), c->size()); };
  auto open_and_check = [&] {
    QTest::mouseClick(AlarmButton(), Qt::LeftButton);
    ASSERT_TRUE(g_pAlarmShowDlg->isVisible());
    EXPECT_EQ(AlarmButton()->GetState(), 1);
    const QRect list = g_pAlarmShowDlg->geometry();
    EXPECT_EQ(list.size(), QSize(w - 178, 200));
    EXPECT_EQ(g_pAlarmShowDlg->List()->geometry(), QRect(0, 0, w - 178, 200));
    EXPECT_FALSE(list.intersects(global(AlarmButton())));
    for (int id : {CBrenvikDlg::kBtnRecord, CBrenvikDlg::kBtnSound, CBrenvikDlg::kBtnCapture,
                   CBrenvikDlg::kBtnLayout1, CBrenvikDlg::kBtnLayout64, CBrenvikDlg::kBtnFullScreen}) {
      QWidget* button = dlg_->Control(id);
      ASSERT_NE(button, nullptr) << id;
      EXPECT_TRUE(button->isVisible()) << id;
      EXPECT_FALSE(list.intersects(global(button))) << id;
    }
  };
  // Escape in the list closes it.
  open_and_check();
  QTest::keyClick(g_pAlarmShowDlg->List(), Qt::Key_Escape);
  EXPECT_FALSE(g_pAlarmShowDlg->isVisible());
  // Escape in the main window closes it too, and nothing else.
  open_and_check();
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  EXPECT_FALSE(g_pAlarmShowDlg->isVisible());
  EXPECT_FALSE(dlg_->Grid().IsFullScreen());
}

TEST_F(MainWindowAlarms, DvrRecordRowsSensorFirstAndButtonToAlarm) {
  const auto record = Record({2}, {2, 7});
  FromThread([&] { dlg_->AlarmSwitch().OnDvrAlarm(record.data(), 88, "10.9.8.7"); });
  ASSERT_TRUE(WaitRows(3));
  QTest::qWait(50);
  ASSERT_EQ(g_pAlarmShowDlg->RowCount(), 3);
  // Newest on top: channel 3 sensor, channel 3 motion, channel 8 sensor arrived in that order.
  EXPECT_EQ(g_pAlarmShowDlg->Text(2, 2), "3");
  EXPECT_EQ(g_pAlarmShowDlg->Text(2, 3), En("IDS_SENSORALARM"));
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 2), "3");
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 3), En("IDS_MOVINGALARM"));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 2), "8");
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 3), En("IDS_SENSORALARM"));
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(g_pAlarmShowDlg->Text(r, 0), "10.9.8.7");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-[1-9]\\d?-[1-9]\\d? \\d{1,2}:\\d{1,2}:\\d{1,2}$")
                    .match(g_pAlarmShowDlg->Text(r, 1))
                    .hasMatch())
        << g_pAlarmShowDlg->Text(r, 1).toStdString();
  }
  EXPECT_EQ(AlarmButton()->GetState(), 0);
  // The button shows the list and goes back.
  QTest::mouseClick(AlarmButton(), Qt::LeftButton);
  EXPECT_EQ(AlarmButton()->GetState(), 1);
  EXPECT_TRUE(g_pAlarmShowDlg->isVisible());
  // Out of the tray: no pop-up.
  EXPECT_FALSE(g_NidAlarmDlg.IsVisible());
}

TEST_F(MainWindowAlarms, MalformedReportsAreDropped) {
  const auto record = Record({0}, {0});
  FromThread([&] {
    dlg_->AlarmSwitch().OnDvrAlarm(record.data(), 87, "10.9.8.7");
    dlg_->AlarmSwitch().OnDvrAlarm(nullptr, 88, "10.9.8.7");
    dlg_->AlarmSwitch().OnDvrAlarm(record.data(), 88, nullptr);
    dlg_->AlarmSwitch().OnCameraAlarm(16, 1, "10.0.0.1");
    dlg_->AlarmSwitch().OnCameraAlarm(4, 0, "10.0.0.1");
  });
  QTest::qWait(200);
  EXPECT_EQ(g_pAlarmShowDlg->RowCount(), 0);
  EXPECT_EQ(AlarmButton()->GetState(), 1);
}

TEST_F(MainWindowAlarms, PopUpOnlyInTheTrayWithBackgroundAlarmsOn) {
  ASSERT_TRUE(g_NidAlarmDlg.HasWindow() || g_NidAlarmDlg.Create(dlg_.get()));
  g_NidAlarmDlg.OnClose();
  struct Case {
    int in_tray, background;
    bool popup;
  } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
  int rows = 0;
  for (const Case& c : cases) {
    dlg_->SetInTray(c.in_tray != 0);
    dlg_->AlarmSwitch().SetBackgroundAlarm(c.background != 0);
    g_NidAlarmDlg.OnClose();
    // A DVR sensor alarm never pops up; a camera sensor alarm does.
    const auto sensor = Record({}, {4});
    FromThread([&] { dlg_->AlarmSwitch().OnDvrAlarm(sensor.data(), 88, "10.1.1.1"); });
    ASSERT_TRUE(WaitRows(++rows));
    QTest::qWait(30);
    EXPECT_FALSE(g_NidAlarmDlg.IsVisible());
    FromThread([&] { dlg_->AlarmSwitch().OnCameraAlarm(8, 2, "10.2.2.2"); });
    ASSERT_TRUE(WaitRows(++rows));
    QTest::qWait(30);
    EXPECT_EQ(g_NidAlarmDlg.IsVisible(), c.popup) << c.in_tray << c.background;
    if (c.popup) {
      EXPECT_EQ(g_NidAlarmDlg.Device(), "10.2.2.2");
      EXPECT_EQ(g_NidAlarmDlg.AlarmType(), En("IDS_SENSORALARM"));
      EXPECT_EQ(g_NidAlarmDlg.AlarmTime(), g_pAlarmShowDlg->Text(0, 1));
    }
    // A DVR motion alarm pops up with its own type.
    const auto motion = Record({0}, {});
    FromThread([&] { dlg_->AlarmSwitch().OnDvrAlarm(motion.data(), 88, "10.3.3.3"); });
    ASSERT_TRUE(WaitRows(++rows));
    QTest::qWait(30);
    EXPECT_EQ(g_NidAlarmDlg.IsVisible(), c.popup);
    if (c.popup) {
      EXPECT_EQ(g_NidAlarmDlg.Device(), "10.3.3.3");
      EXPECT_EQ(g_NidAlarmDlg.AlarmType(), En("IDS_MOVINGALARM"));
    }
  }
}

TEST_F(MainWindowAlarms, AlarmsWithoutMatchingWindowsSwitchNothing) {
  dlg_->AlarmSwitch().SetAlarmPollMd(1);
  dlg_->AlarmSwitch().SetAlarmPollIo(1);
  dlg_->AlarmSwitch().SetAlarmPollInterval(0);
  QTest::qWait(5);
  const auto record = Record({0, 1, 2, 3}, {0, 1, 2, 3});
  FromThread([&] { dlg_->AlarmSwitch().OnDvrAlarm(record.data(), 88, "10.4.4.4"); });
  FromThread([&] { dlg_->AlarmSwitch().OnCameraAlarm(4, 1, "10.4.4.5"); });
  ASSERT_TRUE(WaitRows(9));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 64);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 0);
}

// Reports the libraries made while the window closed are handled after
// it closed: they add no row, switch neither the button nor the grid; and
// one still queued when the window is deleted is dropped with it.
TEST_F(MainWindowAlarms, ReportsAfterTheWindowIsGoneAreIgnored) {
  AlarmSwitching& alarms = dlg_->AlarmSwitch();
  alarms.SetAlarmPollMd(1);
  alarms.SetAlarmPollIo(1);
  alarms.SetAlarmPollInterval(0);
  const auto record = Record({1}, {1});
  auto report = [&] {
    FromThread([&] { alarms.OnDvrAlarm(record.data(), 88, "10.1.1.1"); });
    FromThread([&] { alarms.OnCameraAlarm(4, 1, "10.1.1.2"); });
  };
  ASSERT_NE(g_pAlarmShowDlg, nullptr);
  const int layout = dlg_->Grid().WindowCount();
  report();  // queued before the close, handled after it
  dlg_->OnClose();
  report();
  QCoreApplication::sendPostedEvents();
  ASSERT_NE(g_pAlarmShowDlg, nullptr);
  EXPECT_EQ(g_pAlarmShowDlg->RowCount(), 0);
  EXPECT_EQ(AlarmButton()->GetState(), 1);
  EXPECT_EQ(dlg_->Grid().WindowCount(), layout);

  report();
  dlg_.reset();
  app_.reset();
  QCoreApplication::sendPostedEvents();  // the address sanitizer sees any use of the deleted window
  EXPECT_EQ(g_pAlarmShowDlg, nullptr);
}

TEST_F(MainWindowAlarms, NoticeWindowMadeOnDemand) {
  EXPECT_EQ(dlg_->NoticeWindow(), nullptr);
  dlg_->Launcher().ShowNotice("first");
  dlg_->Launcher().ShowNotice("second");
  QPointer<CDlgNotice> notice = dlg_->NoticeWindow();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->Lines(), (QStringList{"first", "second"}));
  // Over the video grid, clear of every toolbar button.
  const QRect grid = VideoArea(dlg_->ScreenWidth(), dlg_->ScreenHeight(), false);
  EXPECT_EQ(notice->Area(), QRect(dlg_->ClientArea()->mapToGlobal(grid.topLeft()), grid.size()));
  EXPECT_TRUE(notice->Area().contains(test::ScreenRect(*notice)));
  const std::vector<QWidget*> buttons = test::ToolbarButtons(*dlg_);
  EXPECT_EQ(buttons.size(), 20u);
  for (QWidget* button : buttons)
    EXPECT_FALSE(test::ScreenRect(*notice).intersects(test::ScreenRect(*button)))
        << button->objectName().toStdString();
  QTest::keyClick(notice->List(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 2000));
  ASSERT_TRUE(notice.isNull());
  dlg_->Launcher().ShowNotice("third");
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  EXPECT_EQ(dlg_->NoticeWindow()->Lines(), (QStringList{"third"}));
}

TEST_F(MainWindowAlarms, PtzPageIsTheThirdSidePage) {
  ASSERT_NE(dlg_->PtzPage(), nullptr);
  EXPECT_FALSE(dlg_->PtzPage()->isVisible());
  dlg_->OnTabButton(CColorTabCtrl::kPtzTabId, 0);
  QTest::qWait(30);
  EXPECT_TRUE(dlg_->PtzPage()->isVisible());
  EXPECT_EQ(dlg_->PtzPage()->geometry(), QRect(dlg_->ScreenWidth() - 184, 77, 173, dlg_->ScreenHeight() - 194));
  // A child of the panel like the device page, not a window of its own
  // (which would sit over the tab strip and stay put when the window moves).
  EXPECT_FALSE(dlg_->PtzPage()->isWindow());
  EXPECT_EQ(dlg_->PtzPage()->mapToGlobal(QPoint(0, 0)), dlg_->Directory().DevicePage()->mapToGlobal(QPoint(0, 0)));
}

}  // namespace
}  // namespace palomer
