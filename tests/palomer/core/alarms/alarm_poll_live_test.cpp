// The alarm polling page of the local setup window driving the main
// window's alarm handling, against the simulated DVR: after Start with 3 s
// and motion, a motion alarm brings its window forward and a second one
// right after it does not; after Stop, and in a main window started anew
// (Alarm.dat is not read at start), none does although the alarms arrive.
//
// The interval is real time (3 s from the window's start and from each
// switch), so before an alarm that should switch, and before each "none
// does", the test waits until 3 s have passed since a moment no earlier
// than the gate's last switch: Stop or the restart is then the only reason
// nothing switches.
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "core/alarms/alarm_show_dlg.h"
#include "core/local_setup/alarm_scale_page.h"
#include "core/local_setup/local_setup_services.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kInterval = 3s;  // the page's first choice

class AlarmPollLive : public LiveViewTest {
 protected:
  // The main window with DVR channels 1-4 in windows 0-3, four shown.
  void OpenWithFourChannels() {
    OpenMainWindow();
    opened_ = Clock::now();
    Connect(kDvrId);
    for (int c = 0; c < 4; ++c) ASSERT_EQ(Show(c, DvrChannelKey(c)), 0);
    dlg_->Grid().SetLayoutByCount(4);
    ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  }
  void Restart() {
    dlg_->OnClose();
    dlg_.reset();
    app_.reset();
    ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(0, 10s));
    OpenWithFourChannels();
  }
  // What the page's Start (or Stop) hands the main window.
  void UsePage(bool start, bool motion) {
    CDlgAlarmScale page(dlg_->Operator(), dlg_->LocalSetup());
    page.IntervalList()->setCurrentIndex(0);
    ASSERT_EQ(page.IntervalList()->currentText(), "3s");
    page.MotionBox()->setChecked(motion);
    page.InputBox()->setChecked(false);
    if (start)
      page.OnStartPolling();
    else
      page.OnStopPolling();
  }
  // A motion alarm on `channel` (0-based); waits for its row.
  void PushMotion(int channel) {
    const int rows = Rows();
    dvr_->alarms().Push(dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(1u << channel, 0), false));
    ASSERT_TRUE(WaitFor([&] { return Rows() == rows + 1; }, 20s));
  }
  static int Rows() { return g_pAlarmShowDlg ? g_pAlarmShowDlg->RowCount() : 0; }
  bool ShowsAlone(int window) { return dlg_->Grid().WindowCount() == 1 && dlg_->Grid().CurrentWindow() == window; }
  // Waits until the interval has passed since `since`.
  static void IntervalPassedSince(Clock::time_point since) {
    ASSERT_TRUE(WaitFor([&] { return Clock::now() - since > kInterval + 100ms; }, 10s));
  }

  Clock::time_point opened_;
};

TEST_F(AlarmPollLive, ThePagesChoicesDecideWhetherAMotionAlarmBringsItsWindowForward) {
  StartDvr();
  WriteDeviceList();
  OpenWithFourChannels();
  UsePage(true, true);
  // The interval also runs from the window's start.
  IntervalPassedSince(opened_);
  const Clock::time_point pushed = Clock::now();
  PushMotion(2);
  EXPECT_TRUE(ShowsAlone(2));
  // A second alarm right after it, on another shown channel: rows only.
  PushMotion(1);
  EXPECT_TRUE(ShowsAlone(2)) << "the second alarm came "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pushed).count()
                             << " ms after the first was sent";

  // Stop: past the interval nothing comes forward.
  UsePage(false, true);
  dlg_->Grid().SetLayoutByCount(4);
  IntervalPassedSince(Clock::now());
  PushMotion(1);
  EXPECT_EQ(dlg_->Grid().WindowCount(), 4);

  // Start again, then a main window started anew: Alarm.dat keeps the
  // choices but is not read at start.
  UsePage(true, true);
  Restart();
  IntervalPassedSince(opened_);
  PushMotion(1);
  PushMotion(3);
  EXPECT_EQ(dlg_->Grid().WindowCount(), 4);
  // The same window does come forward once the page starts polling again.
  UsePage(true, true);
  PushMotion(3);
  EXPECT_TRUE(ShowsAlone(3));
}

}  // namespace
}  // namespace palomer::test
