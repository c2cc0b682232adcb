// The device manager against simulated devices on loopback: projects,
// areas and devices added, renamed, modified and deleted with their
// refusals and confirmations; devices connected as DVRs (typed or scrambled
// password) or cameras; a batch in which one device fails; and the lists
// written when the window closes and read back as after a restart.
#include <QPushButton>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/device_edit_dialogs.h"
#include "core/device_manager/dialog_fields.h"
#include "core/device_manager/name_dialogs.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "device_manager_fixture.h"
#include "device_manager_steps.h"
#include "devices/dvr_session.h"
#include "dialog_helpers.h"
#include "dvr_sim.h"
#include "ipc_sim.h"
#include "support/fixtures.h"
#include "ui/menu_resources.h"

namespace palomer::test {
namespace {

// Runs the device manager window on the fixture's lists, against simulated DVRs and cameras on
// 127.0.0.1. A test opens the window, usually builds a project and an area, prepares the nested
// dialogs with helpers such as NextName or NextTypedDevice, and then sends a command through
// OnCommand. The preparation has to come first, because the dialogs run inside the command. What
// happened is then read from the lists, the tree and the recorded message boxes.
constexpr char kNoChannelDelete[] = "\xE6\x9A\x82\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE5\x88\xA0\xE9\x99\xA4\xE9\x80\x9A"
                                    "\xE9\x81\x93\xEF\xBC\x81";

dvrsim::DvrSimConfig Dvr(int channels, const std::string& password = "admin") {
  dvrsim::DvrSimConfig c;
  c.channels = channels;
  c.password = password;
  return c;
}

class DeviceManagerTest : public ::testing::Test {
 protected:
  DeviceManagerTest() : list_path_(ScratchDir("device_manager") + "/list.dat"), f_(list_path_) {}

  // The path has to be declared before the fixture, which is constructed from it: members are
  // initialized in the order of their declaration.
  std::string list_path_;
  DeviceManagerFixture f_;
};

TEST_F(DeviceManagerTest, ProjectAreaAndDvrByAddressSurviveARestart) {
  dvrsim::DvrSim sim(Dvr(4));
  ASSERT_TRUE(sim.Start());
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  EXPECT_EQ(m.windowTitle(), "IDS_BTN_DEVICE_MANAGE");
  QTreeWidgetItem* area = ProjectAndArea(m);
  QTreeWidgetItem* device = AddDvr(m, sim, "gate");
  EXPECT_TRUE(boxes.seen.empty()) << boxes.Texts().join(",").toStdString();

  ASSERT_EQ(f_.lists().devices.size(), 1u);
  const palomer::_devInfo& d = *f_.lists().devices[0];
  EXPECT_EQ(d.kind, palomer::kDeviceKindDvr);
  // A device that was added stays connected; its session is kept in the entry and the channel
  // count matches that of the simulator.
  EXPECT_NE(d.session, nullptr);
  EXPECT_EQ(d.channel_count, 4);
  EXPECT_STREQ(d.display, "gate(127.0.0.1)");
  // Projects and areas share one list. Entry 0 is the project and entry 1 the area that was
  // selected when the device was added.
  EXPECT_EQ(d.area_id, f_.lists().areas[1]->id);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->text(0), "gate(127.0.0.1)");
  EXPECT_EQ(device->childCount(), 4);
  EXPECT_EQ(device->child(0)->text(0), "gate(127.0.0.1)_Ch01");
  EXPECT_EQ(palomer::DeviceTreeBase::ItemImage(device), palomer::kImageDeviceConnected);
  EXPECT_EQ(f_.lists().channels.size(), 4u);
  EXPECT_TRUE(area->isExpanded());
  // Only a lower bound is tested, so the window may announce its changes more than once.
  EXPECT_GE(f_.reloads, 1);

  // Closing the window writes the lists; a new start reads them back.
  m.accept();
  EXPECT_EQ(f_.saves, 1);
  // A separate set of lists makes sure that everything checked below comes from the file and not
  // from the running window.
  palomer::DeviceLists again;
  ASSERT_TRUE(palomer::LoadDeviceList(list_path_, &again));
  ASSERT_EQ(again.areas.size(), 2u);
  EXPECT_STREQ(again.areas[0]->name, "Site");
  EXPECT_STREQ(again.areas[1]->name, "Hall");
  ASSERT_EQ(again.devices.size(), 1u);
  EXPECT_STREQ(again.devices[0]->address, "127.0.0.1");
  EXPECT_EQ(again.devices[0]->media_port, sim.port());
  EXPECT_EQ(again.devices[0]->channel_count, 4);
  EXPECT_EQ(again.channels.size(), 4u);
}

TEST_F(DeviceManagerTest, ContextMenusFollowTheNode) {
  CDlgDeviceMana& m = f_.Open();
  // Reduces a menu to pairs of command number and enabled state, in menu order, so that a whole
  // menu is compared at once.
  auto states = [](QMenu* popup) {
    std::vector<std::pair<int, bool>> out;
    for (QAction* a : popup->actions()) out.emplace_back(palomer::ui::MenuItemId(a), a->isEnabled());
    return out;
  };
  // A null item stands for a place without a node. Only adding a project is possible there, so 880
  // is enabled and the other three are greyed.
  QMenu* empty = m.PrepareContextMenu(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(states(empty), (std::vector<std::pair<int, bool>>{{880, true}, {881, false}, {882, false}, {883, false}}));
  EXPECT_EQ(empty->actions()[0]->text(), "IDS_MENU_PJT_ADD");

  ProjectAndArea(m);
  QMenu* project = m.PrepareContextMenu(m.Tree()->topLevelItem(0));
  // The same four commands on a project are the other way round for adding: 880 is greyed, while
  // 881 and 882 become available.
  EXPECT_EQ(states(project), (std::vector<std::pair<int, bool>>{{880, false}, {881, true}, {882, true}, {883, false}}));
  QMenu* area = m.PrepareContextMenu(m.Tree()->topLevelItem(0)->child(0));
  EXPECT_EQ(states(area), (std::vector<std::pair<int, bool>>{{884, true}, {885, true}, {886, true}, {887, true}}));
  EXPECT_EQ(area->actions()[1]->text(), "IDS_MENU_GROUP_DEL");
  // Preparing the menu also selects the node, because the commands work on the current item of the
  // tree.
  EXPECT_EQ(m.Tree()->currentItem(), m.Tree()->topLevelItem(0)->child(0));
}

TEST_F(DeviceManagerTest, CommandsWithoutASelectionSayWhatToSelect) {
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  // The selection is cleared explicitly, so each command below has to refuse with its own message.
  m.Tree()->setCurrentItem(nullptr);
  for (const int id : {CDlgDeviceMana::kCmdAddArea, CDlgDeviceMana::kCmdModifyProject, CDlgDeviceMana::kCmdModifyArea,
                       CDlgDeviceMana::kCmdDeleteArea, CDlgDeviceMana::kCmdDeleteDevice})
    m.OnCommand(id);
  const auto u8 = [](const char* s) { return QString::fromUtf8(s); };
  EXPECT_EQ(boxes.Texts(), (QStringList{u8("Please select area\xEF\xBC\x81"), u8("Please selece project\xEF\xBC\x81"),
                                        u8("Please select an area to modify\xEF\xBC\x81"),
                                        u8("Please select an area to delete\xEF\xBC\x81"),
                                        u8("Please select a device to delete\xEF\xBC\x81")}));
  // The boxes follow the order of the commands above, so index 2 belongs to modifying an area and
  // index 3 to deleting one. Their captions differ.
  EXPECT_EQ(boxes.seen[2].caption, "Tip");
  EXPECT_EQ(boxes.seen[3].caption, "IDS_TIP");
}

TEST_F(DeviceManagerTest, AreaNamesMustDifferProjectNamesNeedNot) {
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  // The helper leaves the new area selected, so the commands below work on "Hall" without
  // selecting it again.
  QTreeWidgetItem* area = ProjectAndArea(m);
  NextName("Hall");
  m.OnCommand(CDlgDeviceMana::kCmdAddSubArea);  // a second "Hall" below "Hall"
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_AREA_NAME_EXIST"});
  EXPECT_EQ(f_.lists().areas.size(), 2u);

  NextName("Hall");  // renaming an area to its own name is refused too
  m.OnCommand(CDlgDeviceMana::kCmdModifyArea);
  EXPECT_EQ(boxes.Texts().size(), 2);
  NextName("Lobby");
  m.OnCommand(CDlgDeviceMana::kCmdModifyArea);
  EXPECT_EQ(area->text(0), "Lobby");

  // The project has to be made current first, since the modify command acts on the selected node.
  m.Tree()->setCurrentItem(m.Tree()->topLevelItem(0));
  NextName("Lobby");  // a project may share a name
  m.OnCommand(CDlgDeviceMana::kCmdModifyProject);
  EXPECT_STREQ(f_.lists().areas[0]->name, "Lobby");
  // The count is still two, so the project was renamed without a refusal although an area already
  // has that name.
  EXPECT_EQ(boxes.Texts().size(), 2);
}

TEST_F(DeviceManagerTest, ConnectedDevicesAreNeitherDeletedNorModified) {
  dvrsim::DvrSim sim(Dvr(2));
  ASSERT_TRUE(sim.Start());
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  QTreeWidgetItem* area = ProjectAndArea(m);
  // A second area below the first holds the connected device: deleting the
  // project is refused however deep the session lies.
  NextName("Inner");
  m.OnCommand(CDlgDeviceMana::kCmdAddSubArea);
  // A device goes into the selected area, so "Inner" has to be current before the helper adds one.
  m.Tree()->setCurrentItem(area->child(0));
  QTreeWidgetItem* device = AddDvr(m, sim, "deep");
  ASSERT_NE(device, nullptr);

  // Each of the three commands is refused because of the open session: two on the device itself,
  // and one on the project two levels above its area.
  m.Tree()->setCurrentItem(device);
  m.OnCommand(CDlgDeviceMana::kCmdDeleteDevice);
  m.OnCommand(CDlgDeviceMana::kCmdModifyDevice);
  m.Tree()->setCurrentItem(m.Tree()->topLevelItem(0));
  m.OnCommand(CDlgDeviceMana::kCmdDeleteArea);
  EXPECT_EQ(boxes.Texts(), (QStringList{"IDS_CANNOT_DELETE", "IDS_CANNOT_MODIFY", "IDS_CANNOT_DELETE"}));
  EXPECT_EQ(boxes.seen[0].icon, palomer::ui::kIconWarning);
  EXPECT_EQ(f_.lists().devices.size(), 1u);
  EXPECT_EQ(f_.lists().areas.size(), 3u);

  m.Tree()->setCurrentItem(device->child(0));  // a channel
  m.OnCommand(CDlgDeviceMana::kCmdDeleteDevice);
  EXPECT_EQ(boxes.Texts().last(), QString::fromUtf8(kNoChannelDelete));

  // Once disconnected, the whole project goes after a confirmation.
  f_.CloseSessions();
  // The one queued answer cancels the first deletion, and the lists stay as they were. The second
  // deletion finds no queued answer and is confirmed.
  boxes.answers = {palomer::ui::kIdCancel};
  m.Tree()->setCurrentItem(m.Tree()->topLevelItem(0));
  m.OnCommand(CDlgDeviceMana::kCmdDeleteArea);
  EXPECT_EQ(boxes.Texts().last(), "IDS_DELETE_AREA_CONFIRM");
  EXPECT_EQ(f_.lists().areas.size(), 3u);
  m.OnCommand(CDlgDeviceMana::kCmdDeleteArea);
  // Deleting the project takes both areas below it, the device and its channels along, and the
  // tree ends up empty.
  EXPECT_TRUE(f_.lists().areas.empty());
  EXPECT_TRUE(f_.lists().devices.empty());
  EXPECT_TRUE(f_.lists().channels.empty());
  EXPECT_EQ(m.Tree()->topLevelItemCount(), 0);
}

TEST_F(DeviceManagerTest, ModifyAndDeleteADisconnectedDevice) {
  dvrsim::DvrSim sim(Dvr(1));
  ASSERT_TRUE(sim.Start());
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  ProjectAndArea(m);
  QTreeWidgetItem* device = AddDvr(m, sim, "door");
  // A connected device refuses to be modified or deleted, so the session has to be closed before
  // either command.
  f_.CloseSessions();
  m.Tree()->setCurrentItem(device);

  OnModalOf<CDlgDeviceMod>([](CDlgDeviceMod* d) {
    EXPECT_FALSE(d->AddressEdit()->isEnabled());
    d->NameEdit()->setText("porch");
    d->MediaPortEdit()->setText("9100");
    d->UserEdit()->setText("root");
    d->OnOK();
  });
  m.OnCommand(CDlgDeviceMana::kCmdModifyDevice);
  const palomer::_devInfo& d = *f_.lists().devices[0];
  EXPECT_STREQ(d.name, "porch");
  // The display text is built again from the new name and the unchanged address, and the tree item
  // takes it over.
  EXPECT_STREQ(d.display, "porch(127.0.0.1)");
  EXPECT_STREQ(d.address, "127.0.0.1");
  EXPECT_EQ(d.media_port, 9100);
  EXPECT_EQ(d.user, "root");
  EXPECT_EQ(device->text(0), "porch(127.0.0.1)");

  // The device is still the selected node after the change, so the deletion needs no new
  // selection.
  m.OnCommand(CDlgDeviceMana::kCmdDeleteDevice);
  EXPECT_EQ(boxes.Texts().last(), "IDS_DELETE_DEV_CONFIRM");
  EXPECT_TRUE(f_.lists().devices.empty());
  EXPECT_TRUE(f_.lists().channels.empty());
}

TEST_F(DeviceManagerTest, ScrambledPasswordAndCamerasDecideTheKind) {
  // This DVR takes only the scrambled form of the typed password.
  dvrsim::DvrSim dvr(Dvr(2, f_.connector().ScramblePassword("1234")));
  ASSERT_TRUE(dvr.Start());
  ipcsim::Options cam_options;
  cam_options.channels = 3;
  cam_options.admin_password = "284263";
  ipcsim::IpcSim camera(cam_options);
  ASSERT_TRUE(camera.Start());

  CDlgDeviceMana& m = f_.Open();
  ProjectAndArea(m);
  // The simulator knows only the scrambled form, so the login works only if the connector also
  // tries the typed password scrambled.
  AddDvr(m, dvr, "scrambled", "1234");
  ASSERT_EQ(f_.lists().devices.size(), 1u);
  const palomer::_devInfo& d = *f_.lists().devices[0];
  EXPECT_EQ(d.kind, palomer::kDeviceKindDvr);
  EXPECT_EQ(d.password, "1234");  // the entry keeps what was typed
  ASSERT_NE(d.session->AsDvr(), nullptr);
  // The session remembers which form of the password was accepted, since the entry itself holds
  // only the typed one.
  EXPECT_TRUE(d.session->AsDvr()->IsPasswordScrambled());

  // The refused password is never tried on a DVR; the camera takes it.
  NextTypedDevice("cam", "127.0.0.1", camera.port(), camera.port(), "admin", "284263");
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  ASSERT_EQ(f_.lists().devices.size(), 2u);
  const palomer::_devInfo& c = *f_.lists().devices[1];
  EXPECT_EQ(c.kind, palomer::kDeviceKindCamera);
  EXPECT_EQ(c.channel_count, 3);
  ASSERT_NE(c.session, nullptr);
  EXPECT_EQ(c.session->Kind(), palomer::DeviceKind::kCamera);
  // The DVR's two channels come first in the list, so the camera's three are entries 2 to 4.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f_.lists().channels[2 + i]->single_stream, 0);
}

TEST_F(DeviceManagerTest, FailuresLeaveNoEntryButUseAnIdentifier) {
  Boxes boxes;
  ipcsim::Options too_many;
  too_many.channels = 20;  // more than a camera may have: the login is ended again, and said
  too_many.admin_password = "284263";  // the refused password: tried on cameras only
  ipcsim::IpcSim camera(too_many);
  ASSERT_TRUE(camera.Start());
  CDlgDeviceMana& m = f_.Open();
  ProjectAndArea(m);
  // The counter is read just before the attempt, so the difference below is due to this one
  // device.
  const int before = f_.lists().counters.device;
  NextTypedDevice("cam", "127.0.0.1", camera.port(), camera.port(), "admin", "284263");
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  // The message names the device, its address and port, and then the reason, so that a failure can
  // be told from others in a batch.
  EXPECT_EQ(boxes.Texts(),
            QStringList{QString("IDS_DEVICEcam (127.0.0.1:%1): IDS_CONNECT_TOO_MANY_CHANNELS").arg(camera.port())});
  EXPECT_TRUE(f_.lists().devices.empty());
  // The identifier is taken when the entry is built, before the connection is tried. A failure
  // drops the entry but does not give the number back.
  EXPECT_EQ(f_.lists().counters.device, before + 1);

  // A camera refusing the password is said to refuse it.
  ipcsim::IpcSim refusing;
  ASSERT_TRUE(refusing.Start());
  NextTypedDevice("cam2", "127.0.0.1", refusing.port(), refusing.port(), "admin", "wrong1");
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  ASSERT_EQ(boxes.Texts().size(), 2);
  EXPECT_EQ(boxes.Texts().last(), QString("IDS_DEVICEcam2 (127.0.0.1:%1): IDS_CONNECT_WRONG_LOGIN").arg(refusing.port()));
  EXPECT_TRUE(f_.lists().devices.empty());
}

TEST_F(DeviceManagerTest, ABatchWithOneFailureEndsWithOneBox) {
  dvrsim::DvrSim a(Dvr(1)), c(Dvr(2));
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(c.Start());
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  ProjectAndArea(m);
  // Builds the request that the add-device dialog would send for a ticked row. Name, user and
  // password are alike, so only the ports tell the devices apart.
  auto request = [](int media, int command) {
    palomer::_SearchDeviceInfo r;
    r.address = "127.0.0.1";
    r.name = "found";
    r.user = "admin";
    r.password = "admin";
    r.media_port = media;
    r.command_port = command;
    return r;
  };
  const auto first = request(a.port(), a.rpc_port());
  // The number carries the batch size in its upper half and the position in its lower half, so
  // 0x40001 is the first of four. All four messages have to carry the same size.
  m.OnAddDeviceMessage(first, 0x40001);
  m.OnAddDeviceMessage(request(1, 1), 0x40002);  // nothing listens there
  // The address and both ports match the device added by the first message, which is what makes it
  // a duplicate.
  m.OnAddDeviceMessage(first, 0x40003);          // already there: skipped without a word
  m.OnAddDeviceMessage(request(c.port(), c.rpc_port()), 0x40004);
  // Of the four requests the first and the last succeed, one is refused and one is skipped, which
  // leaves two devices.
  ASSERT_EQ(f_.lists().devices.size(), 2u);
  EXPECT_EQ(f_.lists().channels.size(),
            std::size_t{f_.lists().devices[0]->channel_count} + f_.lists().devices[1]->channel_count);
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_DEVICEfound (127.0.0.1:1): IDS_CONNECT_REFUSED"});

  // A new batch (the add-device dialog opened again) starts an empty list.
  m.SetAddDialogHook([](CDlgDeviceAdd* d) {
    // The call is queued, so the dialog is cancelled from the event loop after the hook has
    // returned, not from inside the hook.
    QMetaObject::invokeMethod(d, [d] { d->OnCancelButton(); }, Qt::QueuedConnection);
  });
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  boxes.seen.clear();
  // 0x10001 is a batch of one, first and last at once, so its box appears straight away. It names
  // a single failure, which shows that the one from the earlier batch was not kept.
  m.OnAddDeviceMessage(request(1, 1), 0x10001);
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_DEVICEfound (127.0.0.1:1): IDS_CONNECT_REFUSED"});
}

TEST_F(DeviceManagerTest, AddDevicesButtonMakesAProjectAndAnAreaFirst) {
  Boxes boxes;
  CDlgDeviceMana& m = f_.Open();
  NextName("Site");
  // CDlgGroupAdd serves for projects and for areas. The test on ProjectMode makes this handler
  // wait for the area dialog, while the project dialog takes the name prepared above.
  OnModal([](QWidget* w) { return dynamic_cast<CDlgGroupAdd*>(w) && !dynamic_cast<CDlgGroupAdd*>(w)->ProjectMode(); },
          [](QWidget* w) {
            auto* d = dynamic_cast<CDlgGroupAdd*>(w);
            d->NameEdit()->setText("Hall");
            d->OnOK();
          });
  bool add_dialog_opened = false;
  m.SetAddDialogHook([&](CDlgDeviceAdd* d) {
    add_dialog_opened = true;
    QMetaObject::invokeMethod(d, [d] { d->OnCancelButton(); }, Qt::QueuedConnection);
  });
  // The button's text says it adds a device (it is no "OK").
  EXPECT_EQ(m.AddDevicesButton()->text(), "IDS_BTN_ADD_DEVICE");
  // With empty lists the one command goes through three dialogs in turn: the project, the area and
  // then the add-device dialog.
  m.OnCommand(CDlgDeviceMana::kAddDevicesButton);
  // The project and the area remain although the add-device dialog is cancelled.
  EXPECT_EQ(f_.lists().areas.size(), 2u);
  EXPECT_TRUE(add_dialog_opened);
  // The new area ends up selected, so that a device added next would go into it.
  EXPECT_EQ(m.Tree()->currentItem(), m.Tree()->topLevelItem(0)->child(0));
}

}  // namespace
}  // namespace palomer::test
