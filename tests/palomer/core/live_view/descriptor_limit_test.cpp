// The main window when the program's descriptors have run out (every free
// one taken by the test): a device that cannot be connected, a DVR whose
// preview rights cannot be asked and a camera whose stream cannot be
// opened are each told with the system's reason and the limit ("Too many
// open files; limit 80"), never as the device refusing or not answering,
// and nothing is granted or started; with descriptors free again the same
// devices connect and their channels start.
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/alarms/notice_dlg.h"
#include "core/device_tree/entry_sessions.h"
#include "core/live_view/dlg_capture.h"
#include "core/live_view/dlg_video_output.h"
#include "devices/connect_failure.h"
#include "devices/device_connection.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"
#include "support/descriptors_taken.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using DescriptorLimit = LiveViewTest;

QStringList Notices(CBrenvikDlg& dlg) { return dlg.NoticeWindow() ? dlg.NoticeWindow()->Lines() : QStringList(); }

// The device tree's connect of a DVR and of a camera, and the device
// manager's connect of a new device, at the limit.
TEST_F(DescriptorLimit, ADeviceThatCannotBeConnectedForWantOfDescriptorsIsToldSo) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  devices::DeviceConnector& connector = dlg_->Sessions().Connector();
  // "could not be connected: ... (Too many open files; limit 80)."
  QString words = En("IDS_CONNECT_NO_DESCRIPTORS");
  devices::NewDeviceSession added;
  {
    DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    words.replace(QStringLiteral("%s"), QString::fromStdString(taken.Reason()));
    EXPECT_FALSE(ConnectDeviceEntry(connector, Device(kDvrId)));
    EXPECT_FALSE(ConnectDeviceEntry(connector, Device(kCameraId)));
    added = connector.OpenNewDevice(SessionTargetOf(*Device(kDvrId)));
    EXPECT_EQ(added.failure.failure, devices::ConnectFailure::kNoDescriptors);
    EXPECT_EQ(devices::ConnectFailureText(added.failure, [](const char* key) { return En(key).toStdString(); }),
              words.toStdString());
  }
  EXPECT_EQ(added.session, nullptr);
  EXPECT_EQ(Device(kDvrId)->session, nullptr);
  EXPECT_EQ(Device(kCameraId)->session, nullptr);
  const QStringList notices = Notices(*dlg_);
  ASSERT_EQ(notices.size(), 2) << notices.join(QLatin1Char('\n')).toStdString();
  const QString told = QStringLiteral(" ") + words;
  EXPECT_TRUE(notices[0].endsWith(QString::fromUtf8(Device(kDvrId)->display) + told)) << notices[0].toStdString();
  EXPECT_TRUE(notices[1].endsWith(QString::fromUtf8(Device(kCameraId)->display) + told)) << notices[1].toStdString();

  EXPECT_TRUE(ConnectDeviceEntry(connector, Device(kDvrId)));
  EXPECT_TRUE(ConnectDeviceEntry(connector, Device(kCameraId)));
}

// A channel that cannot be started at the limit, at the DVR's rights query
// or at a camera's stream: the notice list names the device and the
// channel with the reason, no box says the preview is not permitted, and
// the window stays empty; once descriptors are free, the same channels
// start.
TEST_F(DescriptorLimit, AChannelThatCannotStartForWantOfDescriptorsIsToldSoAndIsNoRefusal) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  Connect(kCameraId);
  std::string reason;
  {
    DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    reason = taken.Reason();
    EXPECT_EQ(Show(2, DvrChannelKey(2)), -2);
    EXPECT_EQ(Show(3, CameraChannelKey(0)), -2);
  }
  EXPECT_EQ(Window(2)->Session(), nullptr);
  EXPECT_EQ(Window(3)->Session(), nullptr);
  EXPECT_EQ(Window(2)->PreviewBytes(), (std::array<std::uint8_t, 16>{})) << "nothing granted";
  // (A log line that could not be written is told too: the program holds
  // descriptors back for its log lines, the test does not.)
  const QString refused = En("IDS_MSGPERMISSIONDENIED");
  for (const auto& message : messages_.seen) EXPECT_NE(message.text, refused);
  const QStringList notices = Notices(*dlg_);
  ASSERT_GE(notices.size(), 2) << notices.join(QLatin1Char('\n')).toStdString();
  const QString told = QStringLiteral(": ") + En("IDS_LIVE_NOT_STARTED") + QStringLiteral(" (") +
                       QString::fromStdString(reason) + QStringLiteral(")");
  EXPECT_TRUE(notices[0].endsWith(QString::fromUtf8(Device(kDvrId)->display) + QStringLiteral(" ") +
                                  En("IDS_CHANNEL") + QStringLiteral("3") + told))
      << notices[0].toStdString();
  EXPECT_TRUE(notices[1].endsWith(QString::fromUtf8(Device(kCameraId)->display) + QStringLiteral(" ") +
                                  En("IDS_CHANNEL") + QStringLiteral("1") + told))
      << notices[1].toStdString();

  messages_.seen.clear();
  ASSERT_EQ(Show(2, DvrChannelKey(2)), 0);
  ASSERT_EQ(Show(3, CameraChannelKey(0)), 0);
  EXPECT_EQ(Window(2)->PreviewBytes()[2], 1);
  EXPECT_TRUE(WaitForPictures(2, 3));
  EXPECT_TRUE(WaitForPictures(3, 3));
  EXPECT_TRUE(messages_.seen.empty());
  for (const QString& notice : Notices(*dlg_)) EXPECT_FALSE(notice.contains(refused)) << notice.toStdString();
}

// A snapshot of a DVR's and of a camera's channel at the limit: the box
// tells the system's reason and the limit, never that the capture folder
// is at fault, and no file is left; with descriptors free again the same
// snapshots are written.
TEST_F(DescriptorLimit, ASnapshotThatCannotBeWrittenForWantOfDescriptorsTellsTheLimit) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  Connect(kCameraId);
  ASSERT_EQ(Show(0, DvrChannelKey(1)), 0);
  ASSERT_EQ(Show(1, CameraChannelKey(0)), 0);
  ASSERT_TRUE(WaitForPictures(0));
  ASSERT_TRUE(WaitForPictures(1));
  const std::string capture = dlg_->GetCapturePath().toStdString();
  const auto files = [&capture] {
    std::size_t n = 0;
    if (std::filesystem::exists(capture))
      for (const auto& e : std::filesystem::recursive_directory_iterator(capture)) n += e.is_regular_file();
    return n;
  };
  for (int window : {0, 1}) {
    SCOPED_TRACE(window);
    messages_.seen.clear();
    std::string reason;
    {
      DescriptorsTaken taken;
      ASSERT_TRUE(taken.taken());
      reason = taken.Reason();
      Window(window)->OnCommand(CDlgVideoOutput::kCmdSnapshot);
    }
    ASSERT_EQ(messages_.seen.size(), 1u);
    EXPECT_EQ(messages_.seen[0].text.toStdString(),
              En("IDS_SNAPSHOT_NOT_WRITTEN").toStdString() + " (" + reason + ")");
    EXPECT_EQ(files(), 0u);
  }
  messages_.seen.clear();
  int previews = 0;
  for (int window : {0, 1}) {
    OnModal([](QWidget* m) { return qobject_cast<CDlgCapture*>(m) != nullptr; },
            [&](QWidget* m) {
              ++previews;
              m->close();
            });
    Window(window)->OnCommand(CDlgVideoOutput::kCmdSnapshot);
  }
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(previews, 2);
  EXPECT_EQ(files(), 2u);
}

}  // namespace
}  // namespace palomer::test
