// The device manager and the add-device dialog on a virtual X server inside
// a private network namespace, with devices found by both searches: a
// simulated DVR and a second LAN device that answers the search but takes
// no connection, and a camera found by the multicast search. The found
// devices are added in one batch in which one fails. Screenshots of both
// windows are kept under the build folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <string>

#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "device_manager_fixture.h"
#include "dialog_helpers.h"
#include "dov_device_sim.h"
#include "dvr_sim.h"
#include "ipc_sim.h"
#include "lan_responder.h"
#include "support/fixtures.h"
#include "support/netns.h"
#include "ui/ui_texts.h"

namespace palomer::test {
namespace {

// The whole virtual screen as a PNG in the screenshot folder.
void Screenshot(const char* name) {
  QApplication::processEvents();
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  if (!dir) return;
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + "/" + name + ".png"));
}

TEST(DeviceManagerScreen, SearchResultsAddedInABatchWithOneFailure) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (std::getenv("PALOMER_NETNS_VETH") == nullptr) GTEST_SKIP() << "no veth pair in the namespace";

  // The DVR at 10.99.0.2 with the ports every LAN row gets; 10.99.0.1
  // answers the LAN search but runs no DVR.
  dvrsim::DvrSimConfig dvr_config;
  dvr_config.address = "10.99.0.2";
  dvr_config.port = 9000;
  dvr_config.rpc_port = 8000;
  dvr_config.channels = 4;
  dvr_config.user = "Admin";
  dvr_config.password = "240517";
  dvrsim::DvrSim dvr(dvr_config);
  ASSERT_TRUE(dvr.Start());
  dvrsim::LanResponderConfig lan_a, lan_b;
  lan_a.reply_from = "10.99.0.2";
  lan_b.reply_from = "10.99.0.1";
  lan_b.mac[5] = 0x22;
  dvrsim::LanResponder responder_a(lan_a), responder_b(lan_b);
  ASSERT_TRUE(responder_a.Start());
  ASSERT_TRUE(responder_b.Start());

  // A camera that the multicast search finds.
  ipcsim::Options cam_options;
  cam_options.channels = 2;
  cam_options.admin_user = "Admin";
  cam_options.admin_password = "240517";
  ipcsim::IpcSim camera(cam_options);
  ASSERT_TRUE(camera.Start());
  dovsim::DeviceDescription cam;
  cam.ip = "127.0.0.1";
  cam.name = "lobby camera";
  cam.model = "JW_IPC";
  cam.device_id = std::string(32, 'C');
  cam.http_port = std::to_string(camera.port());
  dovsim::DovDeviceSim dov(cam);
  ASSERT_TRUE(dov.Start());

  // English texts, as a person would see them.
  palomer::ui::SetTextLookup([](const QString& key) { return En(key.toLatin1().constData()); });
  const std::string list_path = ScratchDir("device_manager_screen") + "/list.dat";
  DeviceManagerFixture f(list_path);
  CDlgDeviceMana& m = f.Open();
  palomer::_GroupInfo& project = palomer::AddProject(f.lists(), "Site");
  palomer::AddArea(f.lists(), project.id, "Hall");
  m.Tree()->RebuildTree();
  m.Tree()->expandAll();
  m.show();
  m.move(20, 20);
  m.Tree()->setCurrentItem(m.Tree()->topLevelItem(0)->child(0));

  Boxes boxes;
  m.SetAddDialogHook([](CDlgDeviceAdd* d) {
    QMetaObject::invokeMethod(
        d,
        [d] {
          d->move(420, 120);
          EXPECT_TRUE(WaitUntil([d] { return d->LanStore().Results().size() == 2; }));
          d->OnSearchToggle();
          EXPECT_TRUE(WaitUntil([d] { return d->RowCount() == 3; }));
          d->OnSelectAll();
          Screenshot("device_manager_add_dialog");
          d->OnAddDevices();
        },
        Qt::QueuedConnection);
  });
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);

  ASSERT_EQ(f.lists().devices.size(), 2u);
  EXPECT_EQ(f.lists().devices[0]->kind + f.lists().devices[1]->kind,
            palomer::kDeviceKindDvr + palomer::kDeviceKindCamera);
  EXPECT_EQ(f.lists().channels.size(), 6u);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_TRUE(boxes.seen[0].text.contains("10.99.0.1")) << boxes.seen[0].text.toStdString();
  // Each failed device is named with what failed.
  EXPECT_TRUE(boxes.seen[0].text.contains(En("IDS_CONNECT_DEV_FAIL").chopped(1))) << boxes.seen[0].text.toStdString();
  m.Tree()->expandAll();
  Screenshot("device_manager");
  m.accept();
  EXPECT_EQ(f.saves, 1);
  palomer::ui::SetTextLookup(nullptr);
}

}  // namespace
}  // namespace palomer::test
