// Alarms through the main window as sessions come and go, against the
// simulated DVR, camera and NVR, all on 127.0.0.1: a DVR and a camera that
// went away and came back on their ports report alarms again and bring
// their windows forward; a DVR connected for its alarms alone, shown in no
// window, is said to be away while it is (notice list, device tree, log)
// and reports its alarms again when it is back; a camera and an NVR behind the one address each
// bring forward only their own windows; one NVR sensor alarm, which the NVR
// sends on every running stream, is one row for the channel it names.
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../gui/english_ui_texts.h"
#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/alarm_switching.h"
#include "core/alarms/notice_dlg.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "frame/main_window/main_window.h"
#include "devices/device_session.h"
#include "live_view/live_view_fixture.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class AlarmSessionsLive : public LiveViewTest {
 protected:
  static int Rows() { return g_pAlarmShowDlg ? g_pAlarmShowDlg->RowCount() : 0; }
  // Row `row` (0 the newest): address, channel and type.
  static std::vector<std::string> Row(int row) {
    return {g_pAlarmShowDlg->Text(row, 0).toStdString(), g_pAlarmShowDlg->Text(row, 2).toStdString(),
            g_pAlarmShowDlg->Text(row, 3).toStdString()};
  }
  static std::vector<std::string> Motion(int channel) {
    return {"127.0.0.1", std::to_string(channel), En("IDS_MOVINGALARM").toStdString()};
  }
  static std::vector<std::string> Sensor(int channel) {
    return {"127.0.0.1", std::to_string(channel), En("IDS_SENSORALARM").toStdString()};
  }
  // Motion alarms bring their window forward, 100 ms apart at least.
  void SwitchOnMotion() {
    dlg_->AlarmSwitch().SetAlarmPollMd(1);
    dlg_->AlarmSwitch().SetAlarmPollInterval(100);
  }
  // The grid of `count` windows again, once the interval since the last
  // switch has passed.
  void BackToGrid(int count) {
    const Clock::time_point since = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return Clock::now() - since > 200ms; }));
    dlg_->Grid().SetLayoutByCount(count);
  }
  bool ShowsAlone(int window) const { return dlg_->Grid().WindowCount() == 1 && dlg_->Grid().CurrentWindow() == window; }
  static void Push(ipcsim::IpcSim& sim, int payload_type, const std::string& text) {
    sim.live().PushMessage(payload_type, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Raises an alarm and waits for its row: the newest of `rows` rows.
  void Raise(const std::function<void()>& push, int rows) {
    push();
    ASSERT_TRUE(WaitFor([&] { return Rows() == rows; }, 20s)) << Rows();
  }
  std::function<void()> DvrMotion(int channel) {
    return [this, channel] {
      dvr_->alarms().Push(dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(1u << channel, 0), false));
    };
  }
  static std::function<void()> CameraMessage(ipcsim::IpcSim& sim, int payload_type, const std::string& text) {
    return [&sim, payload_type, text] { Push(sim, payload_type, text); };
  }
  // With the grid of nine back, a motion alarm of channel `channel`
  // (1-based): its row, the newest of `rows`, and window `window` alone.
  void BringsForward(const std::function<void()>& push, int rows, int channel, int window) {
    BackToGrid(9);
    Raise(push, rows);
    EXPECT_EQ(Row(0), Motion(channel));
    EXPECT_TRUE(ShowsAlone(window)) << window;
  }
  QString LastNotice() {
    CDlgNotice* notice = dlg_->NoticeWindow();
    return notice && !notice->Lines().isEmpty() ? notice->Lines().back() : QString();
  }
  int DeviceImage(int device_id) {
    QTreeWidgetItem* item = dlg_->Directory().DeviceTree()->FindItem(kItemDevice, device_id);
    return item ? DeviceTreeBase::ItemImage(item) : -1;
  }
  DeviceSession* Session(int device_id) { return Device(device_id) ? Device(device_id)->session : nullptr; }
  // The session of the device is lost, or runs again.
  bool Lost(int device_id) { return Session(device_id) && Session(device_id)->HasLostStream(); }

  EnglishUiTexts texts_;
};

TEST_F(AlarmSessionsLive, ADvrAndACameraThatCameBackReportAlarmsAgain) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  Connect(kCameraId);
  for (int c = 0; c < 4; ++c) ASSERT_EQ(Show(c, DvrChannelKey(c)), 0);
  ASSERT_EQ(Show(4, CameraChannelKey(0)), 0);
  dlg_->Grid().SetLayoutByCount(9);
  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  ASSERT_TRUE(WaitForPictures(4));
  Raise(DvrMotion(0), 1);
  Raise(CameraMessage(*camera_, 105, "1-MOTION|on"), 2);

  // Both go away (their connections close, their ports refuse) and come back
  // on the same ports; the windows get their pictures back by themselves.
  dvrsim::DvrSimConfig dvr_config = dvr_->config();
  dvr_config.port = dvr_->port();
  dvr_config.rpc_port = dvr_->rpc_port();
  const std::uint16_t camera_port = camera_->port();
  dvr_->Stop();
  camera_->Stop();
  ASSERT_TRUE(WaitFor([&] { return Lost(kDvrId) && Lost(kCameraId); }));
  dvr_ = std::make_unique<dvrsim::DvrSim>(dvr_config);
  ASSERT_TRUE(dvr_->Start());
  camera_ = MakeCameraSim(ipcsim::Options{});
  ASSERT_TRUE(camera_->Start(camera_port));
  ASSERT_TRUE(WaitFor([&] { return !Lost(kDvrId) && !Lost(kCameraId); }));
  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& s : camera_->live().Sessions())
      if (!s.ended && s.video_sent > 0) return true;
    return false;
  }));

  // Their alarms arrive again and bring their windows forward.
  SwitchOnMotion();
  BringsForward(DvrMotion(2), 3, 3, 2);
  BringsForward(CameraMessage(*camera_, 105, "1-MOTION|on"), 4, 1, 4);
}

// The DVR is connected from the device tree and shown in no window: nothing
// but its alarm connection ties it to the program. It goes away and comes
// back on its ports while no stream of it runs.
TEST_F(AlarmSessionsLive, ADvrShownInNoWindowIsSaidAwayAndReportsAlarmsAgainWhenBack) {
  StartDvr();
  WriteDeviceList("Hall");  // in an area: the tree shows it
  OpenMainWindow();
  Connect(kDvrId);
  dlg_->Directory().ReloadDeviceTree();
  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  Raise(DvrMotion(0), 1);
  EXPECT_EQ(DeviceImage(kDvrId), kImageDeviceConnected);

  dvrsim::DvrSimConfig config = dvr_->config();
  config.port = dvr_->port();
  config.rpc_port = dvr_->rpc_port();
  dvr_->Stop();
  ASSERT_TRUE(WaitFor([&] { return Lost(kDvrId) && LastNotice().contains(En("IDS_DEVICE_NOT_ANSWERING")); }))
      << LastNotice().toStdString();
  EXPECT_TRUE(LastNotice().contains("127.0.0.1")) << LastNotice().toStdString();
  EXPECT_EQ(DeviceImage(kDvrId), kImageDeviceOff);
  const std::vector<std::string> lost_log = LogLines();
  ASSERT_FALSE(lost_log.empty());
  EXPECT_NE(lost_log.back().find(En("IDS_DEVICE_NOT_ANSWERING").toStdString()), std::string::npos) << lost_log.back();

  dvr_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(dvr_->Start());
  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 15s));
  ASSERT_TRUE(WaitFor([&] { return !Lost(kDvrId) && LastNotice().contains(En("IDS_DEVICE_ANSWERS_AGAIN")); }))
      << LastNotice().toStdString();
  EXPECT_EQ(DeviceImage(kDvrId), kImageDeviceConnected);
  EXPECT_NE(LogLines().back().find(En("IDS_DEVICE_ANSWERS_AGAIN").toStdString()), std::string::npos);
  Raise(DvrMotion(2), 2);
  EXPECT_EQ(Row(0), Motion(3));
  EXPECT_TRUE(dvr_->Requests(3).empty());  // no stream was asked for
}

// The camera (one channel) and the NVR (four) share 127.0.0.1: an alarm of
// the camera's channel 1 brings forward the camera's window, never the
// NVR's channel 1, and the other way round. Then one sensor alarm of the
// NVR's channel 3, sent on all four streams, gives one row; the marker
// alarms that follow it on each stream show that every stream has handled it.
TEST_F(AlarmSessionsLive, DevicesBehindOneAddressBringForwardOnlyTheirOwnWindowsAndRowsOnce) {
  StartCamera();
  StartNvr(4);
  WriteDeviceList();
  OpenMainWindow();
  Connect(kCameraId);
  Connect(kNvrId);
  ASSERT_NE(camera_->port(), nvr_->port());
  for (int c = 0; c < 4; ++c) ASSERT_EQ(Show(c, NvrChannelKey(c)), 0);
  ASSERT_EQ(Show(4, CameraChannelKey(0)), 0);
  dlg_->Grid().SetLayoutByCount(9);
  for (int w = 0; w < 5; ++w) ASSERT_TRUE(WaitForPictures(w)) << w;
  SwitchOnMotion();
  BringsForward(CameraMessage(*camera_, 105, "1-MOTION|on"), 1, 1, 4);
  BringsForward(CameraMessage(*nvr_, 105, "1-MOTION|on"), 2, 1, 0);

  dlg_->AlarmSwitch().SetAlarmPollMd(0);
  dlg_->Grid().SetLayoutByCount(9);
  Push(*nvr_, 106, "3-INPUT|on");
  for (const char* marker : {"1-MOTION|on", "2-MOTION|on", "4-MOTION|on"}) Push(*nvr_, 105, marker);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 6; }, 20s)) << Rows();
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 4; ++r) rows.push_back(Row(r));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{Motion(1), Motion(2), Sensor(3), Motion(4)}));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 9);
}

}  // namespace
}  // namespace palomer::test
