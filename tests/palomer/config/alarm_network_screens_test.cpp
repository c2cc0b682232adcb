// The program with a simulated camera and NVR under a virtual X server: the
// remote configuration window's image, colour, channel alarm, video cover,
// alarm output, network and e-mail pages filled from the simulators, kept as
// screenshots for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <memory>

#include "config/dlg_remote_setup.h"
#include "config/page_table.h"
#include "config/page_tabs.h"
#include "core/base/data_folder.h"
#include "core/base/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_list_file.h"
#include "core/main_window/main_window.h"
#include "gui/gui_fixture.h"
#include "ipc_sim.h"
#include "screens_fixture.h"

namespace palomer::test {
namespace {

constexpr int kCameraId = kScreensCameraId, kNvrId = kScreensNvrId;

// The visits to the pages run inside the click on the setup button. OnModal only registers a
// handler beforehand, and click() returns once that handler has closed the window again.
TEST(AlarmNetworkScreens, PagesFilledFromTheSimulators) {
  ipcsim::IpcSim camera(ipcsim::Options{});
  ipcsim::IpcSim nvr(ipcsim::Options{.nvr = true, .channels = 4});
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(nvr.Start());
  const auto folders = RunFolders("alarm_network_screens");
  ASSERT_TRUE(palomer::EnterDataFolder(folders.data, nullptr));
  ASSERT_TRUE(WriteCameraAndNvrList(camera.port(), nvr.port()));
  MessageRecorder messages;
  std::unique_ptr<CBrenvikApp> app;
  std::unique_ptr<CBrenvikDlg> dlg;
  ASSERT_TRUE(OpenProgram(folders, 0x3FF, &app, &dlg));
  dlg->show();
  messages.seen.clear();  // the question about the last session's channels
  for (auto& d : dlg->Lists().devices) ASSERT_TRUE(dlg->ConnectDeviceEntry(d.get()));

  struct Shot {
    int device;
    int set;
    int tab;
    const char* name;
  };
  // Rows are grouped by device, camera first, so the tree selection changes just twice: from -1 to
  // the camera, then to the NVR. Tab numbers need not be consecutive; the camera rows go from 4 to
  // 6.
  const Shot shots[] = {
      {kCameraId, config::kSetCamera, 1, "camera-1-image"},
      {kCameraId, config::kSetCamera, 2, "camera-2-channel-alarm"},
      {kCameraId, config::kSetCamera, 3, "camera-3-video-cover"},
      {kCameraId, config::kSetCamera, 4, "camera-4-network"},
      {kCameraId, config::kSetCamera, 6, "camera-6-email"},
      {kNvrId, config::kSetNvr, 1, "nvr-1-colour"},
      {kNvrId, config::kSetNvr, 2, "nvr-2-channel-alarm"},
      {kNvrId, config::kSetNvr, 3, "nvr-3-alarm-output"},
      {kNvrId, config::kSetNvr, 6, "nvr-6-network"},
  };
  // Set by the handler. Without it, a window that never opened would skip every check in the
  // handler and the test would still pass.
  bool shown = false;
  OnModal([](QWidget* w) { return qobject_cast<config::CDlgRemoteSetup*>(w) != nullptr; },
          [&](QWidget* w) {
            auto* window = static_cast<config::CDlgRemoteSetup*>(w);
            shown = true;
            int device = -1;
            for (const Shot& s : shots) {
              if (s.device != device) {
                window->Tree()->setCurrentItem(window->Tree()->FindItem(kItemDevice, s.device));
                device = s.device;
              }
              window->Tabs()->Bar()->setCurrentIndex(s.tab);
              QWidget* page = window->TabPage(s.set, s.tab);
              EXPECT_NE(page, nullptr) << s.name;
              // A missing page has already been recorded as a failure. This guard only avoids a
              // null dereference, so the screenshot and the remaining rows still go ahead.
              if (page) {
                EXPECT_TRUE(page->isVisible()) << s.name;
              }
              EXPECT_TRUE(SaveShot(window, "alarm_network_pages", s.name));
            }
            // Ends the modal window, which lets the click below return.
            window->reject();
          });
  auto* button = qobject_cast<QAbstractButton*>(dlg->Control(CBrenvikDlg::kBtnRemoteSetup));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(shown);
  // Each message recorded since the list was cleared counts as a failure, with its text as the
  // explanation.
  for (const auto& m : messages.seen) ADD_FAILURE() << m.text.toStdString();

  // Teardown order: the window goes before the application object, and the simulators stop last,
  // so they are still running while the program shuts down.
  dlg->OnClose();
  dlg.reset();
  app.reset();
  camera.Stop();
  nvr.Stop();
}

}  // namespace
}  // namespace palomer::test
