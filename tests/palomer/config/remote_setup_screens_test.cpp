// The program with a simulated camera and NVR under a virtual X server: the
// remote configuration window opened from the toolbar, the camera's
// information page, the NVR's disk page, the week editor and the area
// selector over a picture, kept as screenshots for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "config/dlg_remote_setup.h"
#include "config/dvr/dlg_schedule.h"
#include "config/dvr/select_static.h"
#include "config/page_tabs.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_list_file.h"
#include "frame/main_window/main_window.h"
#include "devices/device_connection.h"
#include "gui/gui_fixture.h"
#include "ipc_sim.h"
#include "screens_fixture.h"

namespace palomer::test {
namespace {

constexpr int kCameraId = kScreensCameraId, kNvrId = kScreensNvrId;

bool Save(QWidget* w, const char* name) { return SaveShot(w, "remote_setup", name); }

// The remote configuration window is driven from inside its own modal run, while the week editor
// and the area selector are built directly and shown without one.
TEST(RemoteSetupScreens, WindowPagesAndEditorsOfTheRunningProgram) {
  ipcsim::IpcSim camera(ipcsim::Options{});
  ipcsim::IpcSim nvr(ipcsim::Options{.nvr = true, .channels = 4});
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(nvr.Start());
  const auto folders = RunFolders("remote_setup_screens");
  ASSERT_TRUE(palomer::EnterDataFolder(folders.data, nullptr));
  ASSERT_TRUE(WriteCameraAndNvrList(camera.port(), nvr.port()));
  MessageRecorder messages;
  // Locals are destroyed in reverse order, so when an ASSERT returns early the dialog still goes
  // before the application, and both go before the simulators.
  std::unique_ptr<CBrenvikApp> app;
  std::unique_ptr<CBrenvikDlg> dlg;
  ASSERT_TRUE(OpenProgram(folders, 0x3FF, &app, &dlg));
  dlg->show();
  messages.seen.clear();  // the question about the last session's channels
  for (auto& d : dlg->Directory().Lists().devices) ASSERT_TRUE(dlg->Sessions().ConnectDeviceEntry(d.get()));

  // Set only by the handler below; without it the test would pass with none of the window's checks
  // made if the window never opened.
  bool shown = false;
  // Registered before the click, since the click does not return until the modal window is closed.
  // The checks inside are EXPECT, not ASSERT: an ASSERT would leave the handler before reject()
  // and the window would stay open.
  OnModal([](QWidget* w) { return qobject_cast<config::CDlgRemoteSetup*>(w) != nullptr; },
          [&](QWidget* w) {
            auto* window = static_cast<config::CDlgRemoteSetup*>(w);
            shown = true;
            EXPECT_TRUE(Save(window, "1-opened"));
            window->Tree()->setCurrentItem(window->Tree()->FindItem(kItemDevice, kCameraId));
            window->Tabs()->Bar()->setCurrentIndex(10);
            EXPECT_TRUE(Save(window, "2-camera-information"));
            // The device is chosen before the tab because the selection decides which set of tabs
            // the bar holds.
            window->Tree()->setCurrentItem(window->Tree()->FindItem(kItemDevice, kNvrId));
            window->Tabs()->Bar()->setCurrentIndex(11);
            EXPECT_TRUE(window->TabPage(config::kSetNvr, 11)->isVisible());
            EXPECT_TRUE(Save(window, "3-nvr-disks"));
            window->reject();
          });
  auto* button = qobject_cast<QAbstractButton*>(dlg->Control(CBrenvikDlg::kBtnRemoteSetup));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(shown);
  // Any message recorded since the clear above fails the test with its text.
  for (const auto& m : messages.seen) ADD_FAILURE() << m.text.toStdString();

  // The week editor with a plan, and the selector over a picture.
  config::CDlgSchedule schedule(dlg->Operator());
  // One byte an hour, seven days of 24, at day * 24 + hour. Days 1 to 5 from 8 to 17 set 50 cells,
  // the first at 32 and the last at 137.
  std::uint8_t plan[168] = {};
  for (int h = 8; h < 18; ++h)
    for (int d = 1; d <= 5; ++d) plan[d * 24 + h] = 1;
  schedule.SetSchedule(plan);
  schedule.show();
  EXPECT_TRUE(Save(&schedule, "4-week-editor"));
  schedule.hide();

  QImage picture(352, 288, QImage::Format_RGB888);
  // Red grows to the right and blue downwards, each from 0 to 254, so a mirrored, flipped or
  // colour-swapped picture can be told by eye.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixelColor(x, y, QColor(x * 255 / 352, 90, y * 255 / 288));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  config::CSelectStatic selector;
  selector.resize(402, 302);
  selector.SetGrid(20, 12);
  // One word for each of the 12 grid rows, one bit a column: 0x3C0 is bits 6 to 9, 0x7E0 is bits 5
  // to 10.
  std::uint32_t masks[12] = {};
  masks[3] = 0x3C0;
  masks[4] = 0x3C0;
  masks[5] = 0x7E0;
  selector.SetSelection(masks);
  selector.SetPicture(reinterpret_cast<const std::uint8_t*>(bmp.constData()), static_cast<std::size_t>(bmp.size()));
  selector.show();
  EXPECT_TRUE(Save(&selector, "5-area-selector"));
  // Saving a screenshot does not prove that the BMP was decoded, so that is checked apart.
  EXPECT_TRUE(selector.PictureLoaded());

  dlg->OnClose();
  dlg.reset();
  app.reset();
  camera.Stop();
  nvr.Stop();
}

}  // namespace
}  // namespace palomer::test
