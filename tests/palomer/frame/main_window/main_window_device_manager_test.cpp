// The device manager as the operator reaches it: from the main window's
// button or a live-view window's menu, over the main window's own lists,
// connector and device tree, with a simulated DVR on loopback. A project,
// an area and a DVR added there connect, show their channels in the main
// window's tree and play; after the program is started again from the same
// folders everything is still there.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/device_manager_dialog.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/live_view/dlg_video_output.h"
#include "frame/main_window/main_window.h"
#include "core/device_tree/page_device.h"
#include "core/users/user_store.h"
#include "../../core/device_manager/device_manager_steps.h"
#include "dvr_sim.h"
#include "core/live_view/video_surface_sink.h"
#include "../../core/device_manager/dialog_helpers.h"
#include "live_view/live_view_fixture.h"
#include "ui/menu_resources.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

class MainWindowDeviceManager : public LiveViewTest {
 protected:
  void SetUp() override {
    LiveViewTest::SetUp();
    // Echo requests are answered here, never sent.
    CDoubleClkTreeCtrl::SetDefaultPinger([](const std::string& address, int, int) { return address == "127.0.0.1"; });
  }
  void TearDown() override {
    LiveViewTest::TearDown();
    CDoubleClkTreeCtrl::SetDefaultPinger({});
  }

  CDoubleClkTreeCtrl* Tree() { return dlg_->Directory().DeviceTree(); }

  // Runs `open` (a click or a menu command); `act` runs on the device
  // manager while it is open, then the operator closes it. False when no
  // device manager opened.
  bool WithDeviceManager(const std::function<void()>& open, const std::function<void(CDlgDeviceMana&)>& act) {
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* m = dynamic_cast<CDlgDeviceMana*>(QApplication::activeModalWidget());
      if (opened || !m || !m->isVisible()) return;
      opened = true;
      act(*m);
      m->accept();
    });
    poll.start(20);
    open();
    return opened;
  }
  void ClickDeviceManager() {
    auto* button = qobject_cast<QAbstractButton*>(dlg_->Control(CBrenvikDlg::kBtnDeviceManager));
    ASSERT_NE(button, nullptr);
    button->click();
  }
  bool WithDeviceManager(const std::function<void(CDlgDeviceMana&)>& act) {
    return WithDeviceManager([this] { ClickDeviceManager(); }, act);
  }
  // Tools > Device Manager of the main window's menu.
  QAction* MenuItem() {
    const QList<QAction*> top = dlg_->menuBar()->actions();
    if (top.size() < 2 || !top[1]->menu() || top[1]->menu()->actions().isEmpty()) return nullptr;
    return top[1]->menu()->actions()[0];
  }

  _devInfo* OnlyDevice() { return dlg_->Directory().Lists().devices.size() == 1 ? dlg_->Directory().Lists().devices[0].get() : nullptr; }
  int ChannelKeyOf(const _devInfo& device, int channel) {
    for (const auto& c : dlg_->Directory().Lists().channels)
      if (c && c->device_id == device.id && c->channel == channel) return c->id;
    return -1;
  }
  bool Plays(int index) { return Window(index)->Session() != nullptr && Window(index)->IsActive(); }

  // The tree Site > Hall > gate(127.0.0.1) with its four channels.
  void ExpectSiteHallGate(const QTreeWidget& tree) {
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem* site = tree.topLevelItem(0);
    EXPECT_EQ(site->text(0), "Site");
    ASSERT_EQ(site->childCount(), 1);
    const QTreeWidgetItem* hall = site->child(0);
    EXPECT_EQ(hall->text(0), "Hall");
    ASSERT_EQ(hall->childCount(), 1);
    const QTreeWidgetItem* gate = hall->child(0);
    EXPECT_EQ(gate->text(0), "gate(127.0.0.1)");
    ASSERT_EQ(gate->childCount(), 4);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(gate->child(c)->text(0), QString("gate(127.0.0.1)_Ch0%1").arg(c + 1)) << c;
  }

  // Double-clicks a channel of the device in the main window's tree with
  // window `index` selected; true once it shows pictures there.
  bool PreviewFromTree(const _devInfo& device, int channel, int index) {
    QTreeWidgetItem* item = Tree()->FindItem(kItemChannel, ChannelKeyOf(device, channel));
    EXPECT_NE(item, nullptr);
    if (!item) return false;
    dlg_->Grid().SetCurrentWindow(index);
    dlg_->Directory().DevicePage()->OnDoubleClickTree(item);
    return WaitForPictures(index);
  }
};

TEST_F(MainWindowDeviceManager, ProjectAreaAndDvrAddedFromTheMainWindowAreThereAfterARestart) {
  StartDvr();
  OpenMainWindow();  // a first start: no list yet
  ASSERT_EQ(Tree()->topLevelItemCount(), 0);

  ASSERT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) {
    ProjectAndArea(m);
    ASSERT_NE(AddDvr(m, *dvr_, "gate"), nullptr);
    // The main window's tree follows while the manager is still open.
    const _devInfo* device = OnlyDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->session, nullptr);
    QTreeWidgetItem* shown = Tree()->FindItem(kItemDevice, device->id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->childCount(), 4);
    EXPECT_EQ(DeviceTreeBase::ItemImage(shown), kImageDeviceConnected);
  }));
  EXPECT_TRUE(messages_.seen.empty());

  _devInfo* device = OnlyDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->kind, kDeviceKindDvr);
  EXPECT_EQ(device->channel_count, 4);
  ExpectSiteHallGate(*Tree());
  EXPECT_EQ(DeviceTreeBase::ItemImage(Tree()->FindItem(kItemDevice, device->id)), kImageDeviceConnected);

  // The list was written as the manager closed (off the window's thread),
  // before any exit.
  ASSERT_NO_FATAL_FAILURE(FinishSaves());
  DeviceLists saved;
  ASSERT_TRUE(LoadDeviceList(folders_.data + "list.dat", &saved));
  EXPECT_EQ(saved.areas.size(), 2u);
  EXPECT_EQ(saved.devices.size(), 1u);
  EXPECT_EQ(saved.channels.size(), 4u);

  // A channel of the new device plays from the tree on the session the
  // manager opened.
  EXPECT_TRUE(PreviewFromTree(*device, 1, 0));
  EXPECT_EQ(Window(0)->Session(), device->session);

  // The program ends and starts again from the same folders.
  dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  OpenMainWindow();
  device = OnlyDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->session, nullptr);
  EXPECT_STREQ(device->address, "127.0.0.1");
  EXPECT_EQ(device->media_port, dvr_->port());
  EXPECT_EQ(device->command_port, dvr_->rpc_port());
  EXPECT_EQ(device->channel_count, 4);
  ExpectSiteHallGate(*Tree());
  EXPECT_NE(DeviceTreeBase::ItemImage(Tree()->FindItem(kItemDevice, device->id)), kImageDeviceConnected);

  // It connects again from the tree, and the manager shows the same tree.
  EXPECT_TRUE(PreviewFromTree(*device, 2, 0));
  EXPECT_EQ(DeviceTreeBase::ItemImage(Tree()->FindItem(kItemDevice, device->id)), kImageDeviceConnected);
  EXPECT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) { ExpectSiteHallGate(*m.Tree()); }));
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(MainWindowDeviceManager, OpensOnlyForAnOperatorWithTheDeviceManagementRight) {
  OpenMainWindow(0x3FF & ~kRightDeviceManagement);
  auto from_window = [this] { Window(0)->OnCommand(CDlgVideoOutput::kCmdDeviceManager); };
  auto from_menu = [this] { MenuItem()->trigger(); };
  ASSERT_NE(MenuItem(), nullptr);
  EXPECT_EQ(ui::MenuItemId(MenuItem()), CBrenvikDlg::kCmdDeviceManager);
  EXPECT_FALSE(MenuItem()->isEnabled());
  EXPECT_FALSE(WithDeviceManager([](CDlgDeviceMana&) {}));
  EXPECT_FALSE(WithDeviceManager(from_window, [](CDlgDeviceMana&) {}));
  EXPECT_FALSE(WithDeviceManager(from_menu, [](CDlgDeviceMana&) {}));
  ASSERT_EQ(messages_.seen.size(), 2u);
  for (const auto& box : messages_.seen) EXPECT_EQ(box.text, En("IDS_NOAUTH"));

  dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  OpenMainWindow();
  bool bound_to_main_lists = false;
  EXPECT_TRUE(WithDeviceManager(from_window, [&](CDlgDeviceMana& m) {
    ProjectAndArea(m);
    bound_to_main_lists = dlg_->Directory().Lists().areas.size() == 2 && Tree()->topLevelItemCount() == 1;
  }));
  EXPECT_TRUE(bound_to_main_lists);
  EXPECT_TRUE(WithDeviceManager(from_menu, [&](CDlgDeviceMana& m) { EXPECT_EQ(m.Tree()->topLevelItemCount(), 1); }));
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(MainWindowDeviceManager, ADeviceRemovedWhileConnectedLeavesItsWindowsAndEndsItsSession) {
  StartDvr();
  OpenMainWindow();
  ASSERT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) {
    ProjectAndArea(m);
    ASSERT_NE(AddDvr(m, *dvr_, "gate"), nullptr);
  }));
  _devInfo* device = OnlyDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(PreviewFromTree(*device, 0, 3));
  const int key = Window(3)->ChannelKey();

  ASSERT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) {
    QTreeWidgetItem* item = m.Tree()->FindItem(kItemDevice, device->id);
    ASSERT_NE(item, nullptr);
    // The operator is told to disconnect first.
    m.Tree()->setCurrentItem(item);
    m.OnCommand(CDlgDeviceMana::kCmdDeleteDevice);
    ASSERT_EQ(messages_.seen.size(), 1u);
    EXPECT_EQ(messages_.seen[0].text, "IDS_CANNOT_DELETE");
    ASSERT_EQ(dlg_->Directory().Lists().devices.size(), 1u);
    EXPECT_TRUE(Plays(3));
    // The tree itself ends the session of a device it removes, through the
    // main window, which empties the window first.
    EXPECT_EQ(m.Tree()->DeleteDeviceItem(m.Tree()->FindItem(kItemDevice, device->id)), 1);
    dlg_->Directory().RefreshTree(0);
  }));
  EXPECT_TRUE(dlg_->Directory().Lists().devices.empty());
  EXPECT_TRUE(dlg_->Directory().Lists().channels.empty());
  EXPECT_FALSE(Plays(3));
  EXPECT_EQ(Window(3)->ChannelKey(), -1);
  EXPECT_EQ(dlg_->Directory().FindChannelByKey(key), nullptr);
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->RunningStreams() == 0; }, 20s));
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  ASSERT_EQ(Tree()->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(Tree()->topLevelItem(0)->child(0)->childCount(), 0);
  ASSERT_NO_FATAL_FAILURE(FinishSaves());
  DeviceLists saved;
  ASSERT_TRUE(LoadDeviceList(folders_.data + "list.dat", &saved));
  EXPECT_TRUE(saved.devices.empty());
}

TEST_F(MainWindowDeviceManager, ADeviceConnectsOffTheWindowThreadAndAFailedOneSaysWhyWithItsFieldsKept) {
  StartDvr();
  OpenMainWindow();
  ASSERT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) {
    ProjectAndArea(m);
    ASSERT_NE(AddDvr(m, *dvr_, "gate"), nullptr);
  }));
  _devInfo* gate = OnlyDevice();
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(PreviewFromTree(*gate, 0, 0));

  // One DVR that holds its login reply until the test lets it go, one whose
  // password the operator gets wrong.
  dvrsim::DvrSimConfig plain;
  plain.channels = 4;
  plain.log_streams = false;
  dvrsim::DvrSim held(plain), strict(plain);
  ASSERT_TRUE(held.Start());
  ASSERT_TRUE(strict.Start());
  auto login = std::make_shared<dvrsim::ReplyGate>();
  held.ScriptReply(25, dvrsim::HeldBy(login));

  struct Typed {
    const char* name;
    int media_port;
    int command_port;
    const char* password;
  };
  bool posted_ran = false;
  long pictures_while_held = 0;
  bool trying_while_held = false;
  QStringList kept_names;
  QStringList boxes;
  ASSERT_TRUE(WithDeviceManager([&](CDlgDeviceMana& m) {
    m.Tree()->setCurrentItem(m.Tree()->topLevelItem(0)->child(0));  // the area "Hall"
    OnModalOf<CDlgDeviceAdd>([&](CDlgDeviceAdd* d) {
      auto type = [d](const Typed& t) {
        auto text = [d](int id, const QString& value) { static_cast<QLineEdit*>(d->Control(id))->setText(value); };
        text(CDlgDeviceAdd::kNameEdit, t.name);
        text(CDlgDeviceAdd::kAddressEdit, "127.0.0.1");
        text(CDlgDeviceAdd::kMediaPortEdit, QString::number(t.media_port));
        text(CDlgDeviceAdd::kCommandPortEdit, QString::number(t.command_port));
        text(CDlgDeviceAdd::kUserEdit, "admin");
        text(CDlgDeviceAdd::kPasswordEdit, t.password);
      };
      auto name = [d] { return static_cast<QLineEdit*>(d->Control(CDlgDeviceAdd::kNameEdit))->text(); };
      // A port where nothing listens, then a wrong password: each says what
      // failed, and the dialog stays open with what was typed.
      for (const Typed& t : {Typed{"cold", 1, 1, "admin"},
                             Typed{"strict", strict.port(), strict.rpc_port(), "wrong"}}) {
        type(t);
        const std::size_t before = messages_.seen.size();
        d->OnOK();
        EXPECT_TRUE(d->isVisible()) << t.name;
        kept_names << name();
        if (messages_.seen.size() > before) boxes << messages_.seen.back().text;
      }
      // The held login: the window's thread goes on while it is pending.
      type(Typed{"held", held.port(), held.rpc_port(), "admin"});
      QTimer::singleShot(0, [&, d] {
        EXPECT_TRUE(login->WaitHeld(1, 30s));
        trying_while_held = d->IsTrying() && !d->ProgressText().isEmpty();
        QMetaObject::invokeMethod(dlg_.get(), [&] { posted_ran = true; }, Qt::QueuedConnection);
        const long shown = Window(0)->Sink()->Delivered();
        EXPECT_TRUE(WaitFor([&] { return posted_ran && Window(0)->Sink()->Delivered() >= shown + 5; }));
        pictures_while_held = Window(0)->Sink()->Delivered() - shown;
        EXPECT_EQ(login->Held(), 1);  // still held: the add is still pending
        login->Open();
      });
      d->OnOK();
    });
    m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  }));
  EXPECT_TRUE(posted_ran);
  EXPECT_TRUE(trying_while_held);
  EXPECT_GE(pictures_while_held, 5);
  EXPECT_EQ(kept_names, (QStringList{"cold", "strict"}));
  ASSERT_EQ(boxes.size(), 2);
  // The dialogs' texts are their keys here (no language lookup installed).
  EXPECT_EQ(boxes[0], "IDS_DEVICEcold (127.0.0.1:1): IDS_CONNECT_REFUSED");
  EXPECT_EQ(boxes[1], QString("IDS_DEVICEstrict (127.0.0.1:%1): IDS_CONNECT_WRONG_LOGIN").arg(strict.port()));
  // The held device was added once its login came.
  ASSERT_EQ(dlg_->Directory().Lists().devices.size(), 2u);
  EXPECT_NE(dlg_->Directory().Lists().devices[1]->session, nullptr);
}

}  // namespace
}  // namespace palomer::test
