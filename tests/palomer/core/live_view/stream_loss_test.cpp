// A DVR that dies during live view and recording, as the operator sees it:
// the window dims its last picture under the reconnection text, the tree
// shows the device disconnected, the notice list and the log name the
// device, and the recording's file is finished and valid. When the DVR is
// back on its ports, pictures return, a second file begins and the text
// clears. Screenshots of both states are kept under the build folder.
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/alarms/notice_dlg.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "devices/device_session.h"
#include "live_view/live_view_fixture.h"
#include "session_test_util.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using palomer::devices::test::ProbeRecording;
using palomer::devices::test::RecordingProbe;

class StreamLossTest : public LiveViewTest {
 protected:
  int DeviceImage() {
    QTreeWidgetItem* item = dlg_->Directory().DeviceTree()->FindItem(kItemDevice, kDvrId);
    return item ? DeviceTreeBase::ItemImage(item) : -1;
  }
  QString LastNotice() {
    CDlgNotice* notice = dlg_->NoticeWindow();
    return notice && !notice->Lines().isEmpty() ? notice->Lines().back() : QString();
  }
  void Screenshot(const char* name) {
    const std::string folder = std::string(PALOMER_SCREENSHOT_DIR) + "/stream_loss";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(dlg_->grab().save(QString::fromStdString(folder + "/" + name + ".png")));
  }
};

TEST_F(StreamLossTest, DeadDvrIsShownLostAndItsRecordingSplitsIntoTwoValidFiles) {
  StartDvr();
  WriteDeviceList("Hall");
  OpenMainWindow();
  Connect(kDvrId);
  dlg_->Directory().ReloadDeviceTree();
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  ASSERT_TRUE(WaitForPictures(0));
  CDlgVideoOutput* window = Window(0);
  window->StartRecord();
  DeviceSession* session = Device(kDvrId)->session;
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->IsRecording(0));
  const QString recording_title = window->Title();
  EXPECT_TRUE(recording_title.endsWith("   R")) << recording_title.toStdString();
  const std::string first = session->RecordFilePath(0);
  ASSERT_TRUE(WaitFor([&] { return dvr_->StreamTimeSent(0) > 2s; }));
  EXPECT_EQ(DeviceImage(), kImageDeviceConnected);
  EXPECT_FALSE(window->ShowsStreamLost());

  // The DVR dies: its connections close and its ports refuse.
  const dvrsim::DvrSimConfig config = dvr_->config();
  const std::uint16_t port = dvr_->port();
  const std::uint16_t rpc_port = dvr_->rpc_port();
  dvr_->Stop();
  ASSERT_TRUE(WaitFor([&] { return window->ShowsStreamLost(); }, 20s));
  EXPECT_EQ(window->StreamLostText(), En("IDS_STREAM_LOST_RECONNECTING"));
  EXPECT_EQ(DeviceImage(), kImageDeviceOff);
  EXPECT_TRUE(LastNotice().contains(En("IDS_DEVICE_STREAM_LOST"))) << LastNotice().toStdString();
  EXPECT_TRUE(LastNotice().contains("127.0.0.1")) << LastNotice().toStdString();
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(En("IDS_DEVICE_STREAM_LOST").toStdString()), std::string::npos) << log.back();
  // The file of the recording is finished at the loss and reads back whole.
  EXPECT_TRUE(session->RecordFilePath(0).empty());
  // No file is written while the stream is lost: no "R".
  EXPECT_FALSE(window->Title().endsWith("R")) << window->Title().toStdString();
  const RecordingProbe before = ProbeRecording(first);
  EXPECT_TRUE(before.has_video) << first;
  QTest::qWait(50);
  Screenshot("lost");

  // The DVR is back on the same ports.
  dvrsim::DvrSimConfig again = config;
  again.port = port;
  again.rpc_port = rpc_port;
  dvr_ = std::make_unique<dvrsim::DvrSim>(again);
  ASSERT_TRUE(dvr_->Start());
  ASSERT_TRUE(WaitFor([&] { return !window->ShowsStreamLost(); }, 30s));
  const long shown = window->Sink()->Delivered();
  ASSERT_TRUE(WaitForPictures(0, shown + 3));
  EXPECT_EQ(DeviceImage(), kImageDeviceConnected);
  EXPECT_TRUE(LastNotice().contains(En("IDS_DEVICE_STREAM_BACK"))) << LastNotice().toStdString();
  const std::string second = session->RecordFilePath(0);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_EQ(window->Title(), recording_title);
  ASSERT_TRUE(WaitFor([&] { return dvr_->StreamTimeSent(0) > 2s; }));
  Screenshot("back");
  window->StopRecord();
  const RecordingProbe after = ProbeRecording(second);
  EXPECT_TRUE(after.has_video) << second;
}

}  // namespace
}  // namespace palomer::test
