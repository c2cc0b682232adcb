// The program with a simulated camera and NVR under a virtual X server:
// every page of the camera and NVR page sets that the page table holds,
// filled from the simulators, kept as screenshots for a person to look at.
// The sessions log in as the administrator "Admin", so the users pages show
// every account.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>
#include <filesystem>
#include <memory>

#include "config/dlg_remote_setup.h"
#include "config/page_table.h"
#include "config/page_tabs.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_list_file.h"
#include "frame/main_window/main_window.h"
#include "gui/gui_fixture.h"
#include "ipc_sim.h"
#include "screens_fixture.h"

namespace palomer::test {
namespace {

constexpr int kCameraId = kScreensCameraId, kNvrId = kScreensNvrId;

// "nvr-10-CDlgUserNVR": the set, the tab and the page class.
std::string ShotName(int set, int tab, const QWidget* page) {
  std::string cls = page ? page->metaObject()->className() : "none";
  if (const auto at = cls.rfind("::"); at != std::string::npos) cls = cls.substr(at + 2);
  char number[8];
  std::snprintf(number, sizeof number, "%02d", tab);
  return std::string(set == config::kSetCamera ? "camera-" : "nvr-") + number + "-" + cls;
}

TEST(CameraNvrScreens, EveryPageFilledFromTheSimulators) {
  ipcsim::IpcSim camera(ipcsim::Options{.admin_user = "Admin"});
  ipcsim::IpcSim nvr(ipcsim::Options{.nvr = true, .channels = 4, .admin_user = "Admin"});
  for (ipcsim::IpcSim* sim : {&camera, &nvr}) {
    ipcsim::Account guest{"guest", "guest1", {}};
    guest.rights[0] = guest.rights[2] = guest.rights[11] = 1;
    sim->SetAccount(2, guest);
    sim->SetAccount(5, {"door", "door55", {}});
    ASSERT_TRUE(sim->Start());
  }
  const auto folders = RunFolders("camera_nvr_screens");
  ASSERT_TRUE(palomer::EnterDataFolder(folders.data, nullptr));
  ASSERT_TRUE(WriteCameraAndNvrList(camera.port(), nvr.port(), "Admin"));
  MessageRecorder messages;
  std::unique_ptr<CBrenvikApp> app;
  std::unique_ptr<CBrenvikDlg> dlg;
  ASSERT_TRUE(OpenProgram(folders, 0x3FF, &app, &dlg));
  dlg->show();
  messages.seen.clear();  // the question about the last session's channels
  for (auto& d : dlg->Directory().Lists().devices) ASSERT_TRUE(dlg->Sessions().ConnectDeviceEntry(d.get()));

  // Every camera and NVR tab a page of the table fills, in tab order.
  struct Shot {
    int device;
    int set;
    int tab;
  };
  std::vector<Shot> shots;
  const config::PageTable table = config::DefaultPageTable();
  for (const config::PageEntry& page : table.Pages())
    for (const config::PageSlot& place : page.places) {
      if (place.set == config::kSetCamera) shots.push_back({kCameraId, place.set, place.tab});
      if (place.set == config::kSetNvr) shots.push_back({kNvrId, place.set, place.tab});
    }
  std::sort(shots.begin(), shots.end(),
            [](const Shot& a, const Shot& b) { return std::tie(a.device, a.tab) < std::tie(b.device, b.tab); });
  EXPECT_GE(shots.size(), 22u);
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
              const std::string name = ShotName(s.set, s.tab, page);
              EXPECT_NE(page, nullptr) << name;
              if (page) {
                EXPECT_TRUE(page->isVisible()) << name;
              }
              EXPECT_TRUE(SaveShot(window, "camera_nvr_pages", name));
              for (const auto& m : messages.seen) ADD_FAILURE() << name << ": " << m.text.toStdString();
              messages.seen.clear();
            }
            window->reject();
          });
  auto* button = qobject_cast<QAbstractButton*>(dlg->Control(CBrenvikDlg::kBtnRemoteSetup));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_TRUE(shown);
  for (const auto& m : messages.seen) ADD_FAILURE() << m.text.toStdString();

  dlg->OnClose();
  dlg.reset();
  app.reset();
  camera.Stop();
  nvr.Stop();
}

}  // namespace
}  // namespace palomer::test
