// The side panel's device tree and device page on their own: what the tree
// shows of a device list, the pictures of connected, answering and silent
// devices, channel selection, dragging, the popup menu, and the page's
// double-click and sequence button.
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "core/device_tree/device_tree_ctrl.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/page_device.h"
#include "../gui/tree_fixture.h"
#include "ui/menu_resources.h"

namespace palomer {
namespace {

using test::FakeSession;
using test::TreeFixtureLists;

QStringList ChildTexts(const QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

class DeviceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    TreeFixtureLists(&lists_);
    tree_.resize(300, 500);
    ASSERT_TRUE(tree_.SetLists(&lists_.areas, &lists_.devices, &lists_.channels));
  }
  _devInfo* Device(std::int32_t id) {
    for (auto& d : lists_.devices)
      if (d->id == id) return d.get();
    return nullptr;
  }
  QTreeWidgetItem* Item(int kind, std::int32_t id) { return tree_.FindItem(kind, id); }
  int Image(int kind, std::int32_t id) { return DeviceTreeBase::ItemImage(Item(kind, id)); }

  DeviceLists lists_;
  CDoubleClkTreeCtrl tree_;
};

TEST_F(DeviceTree, ShowsAreasThenDevicesThenChannelsInListOrder) {
  tree_.FillTree(0);
  ASSERT_EQ(tree_.topLevelItemCount(), 2);
  QTreeWidgetItem* project = tree_.topLevelItem(0);
  EXPECT_EQ(project->text(0), QStringLiteral("Head office"));
  EXPECT_EQ(tree_.topLevelItem(1)->text(0), QStringLiteral("Branch"));
  // Sub-areas before devices, each in list order.
  EXPECT_EQ(ChildTexts(project), (QStringList{"East wing", "West wing", "Lobby(127.0.0.1)"}));
  QTreeWidgetItem* east = project->child(0);
  EXPECT_EQ(ChildTexts(east), (QStringList{"Basement", "Gate(127.0.0.1)"}));
  EXPECT_EQ(ChildTexts(east->child(1)),
            (QStringList{"Gate(127.0.0.1)_Ch01", "Gate(127.0.0.1)_Ch02", "Gate(127.0.0.1)_Ch03", "Gate(127.0.0.1)_Ch04"}));
  // A device's text is decoded for display (GBK bytes here).
  EXPECT_EQ(Item(kItemDevice, 14)->text(0), QStringLiteral("仓库(127.0.0.1)"));
  // Pictures: areas 7, devices without session 11, channels off live view 1.
  EXPECT_EQ(DeviceTreeBase::ItemImage(project), kImageArea);
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceOff);
  EXPECT_EQ(Image(kItemChannel, 100), kImageChannelIdle);
  EXPECT_FALSE(project->icon(0).isNull());
  // Records carry the entries.
  EXPECT_EQ(DeviceTreeBase::DeviceOf(Item(kItemDevice, 10)), Device(10));
  EXPECT_EQ(DeviceTreeBase::ItemKind(Item(kItemChannel, 101)), kItemChannel);
  // The first top-level item is selected and open.
  EXPECT_EQ(tree_.currentItem(), project);
  EXPECT_TRUE(project->isExpanded());
  EXPECT_FALSE(tree_.topLevelItem(1)->isExpanded());
}

TEST_F(DeviceTree, FirstOnlyShowsTheFirstProjectAndRebuildReplacesEverything) {
  tree_.FillTree(1);
  ASSERT_EQ(tree_.topLevelItemCount(), 1);
  EXPECT_EQ(tree_.topLevelItem(0)->text(0), QStringLiteral("Head office"));
  lists_.devices.erase(lists_.devices.begin());  // device 10 goes
  tree_.RebuildTree();
  EXPECT_EQ(tree_.topLevelItemCount(), 2);
  EXPECT_EQ(Item(kItemDevice, 10), nullptr);
  EXPECT_EQ(Item(kItemChannel, 100), nullptr);
  EXPECT_NE(Item(kItemDevice, 11), nullptr);
}

TEST_F(DeviceTree, RebuildKeepsTheExpandedItemsAndTheCurrentOneAndEveryNameHasItsTooltip) {
  tree_.FillTree(0);
  for (const auto& [kind, id] : std::vector<std::pair<int, int>>{{kItemArea, 2}, {kItemArea, 5}, {kItemDevice, 12}})
    Item(kind, id)->setExpanded(true);
  tree_.setCurrentItem(Item(kItemChannel, 120));
  tree_.RebuildTree();
  for (const auto& [kind, id] : std::vector<std::pair<int, int>>{{kItemArea, 2}, {kItemArea, 5}, {kItemDevice, 12}}) {
    ASSERT_NE(Item(kind, id), nullptr);
    EXPECT_TRUE(Item(kind, id)->isExpanded()) << kind << " " << id;
  }
  EXPECT_FALSE(Item(kItemDevice, 10)->isExpanded());
  EXPECT_EQ(tree_.currentItem(), Item(kItemChannel, 120));
  // An entry removed meanwhile is simply not found again.
  lists_.devices.erase(lists_.devices.begin() + 2);  // device 12
  tree_.RebuildTree();
  EXPECT_EQ(Item(kItemDevice, 12), nullptr);
  EXPECT_TRUE(Item(kItemArea, 5)->isExpanded());
  // Names cut to the tree's width can be read whole.
  for (QTreeWidgetItem* item : {Item(kItemArea, 1), Item(kItemDevice, 10), Item(kItemChannel, 100)})
    EXPECT_EQ(item->toolTip(0), item->text(0));
}

TEST_F(DeviceTree, AnAreaThatIsItsOwnParentDoesNotRecurseForever) {
  auto looping = std::make_unique<_GroupInfo>();
  looping->id = 1;  // the same identifier as the first project, with itself as parent
  looping->has_parent = 1;
  looping->parent_id = 1;
  le::SetText(looping->name, "Loop");
  lists_.areas.push_back(std::move(looping));
  // The fill ends: "Loop" is a child of the first project (its parent
  // identifier) and shows that project's sub-areas and devices once more,
  // but never itself below itself.
  tree_.FillTree(0);
  EXPECT_EQ(tree_.DeviceItems().size(), 10u);
}

TEST_F(DeviceTree, ConnectedAnsweringAndSilentDevicesShowTheirPictures) {
  FakeSession dvr;
  dvr.live = {0, 2};
  Device(10)->session = &dvr;
  tree_.FillTree(0);
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceConnected);  // a session at insertion
  tree_.UpdateItemStates();
  EXPECT_EQ(Image(kItemChannel, 100), kImageChannelLive);
  EXPECT_EQ(Image(kItemChannel, 101), kImageChannelIdle);
  EXPECT_EQ(Image(kItemChannel, 102), kImageChannelLive);

  // Probe results: an answering device shows 12, a silent one 11, and a
  // connected one keeps 10 either way.
  tree_.ApplyReachability(11, true);
  tree_.ApplyReachability(12, false);
  tree_.ApplyReachability(10, false);
  EXPECT_EQ(Image(kItemDevice, 11), kImageDeviceReachable);
  EXPECT_EQ(Image(kItemDevice, 12), kImageDeviceOff);
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceConnected);
  // A state update keeps 12 for a device that is not connected.
  tree_.UpdateItemStates();
  EXPECT_EQ(Image(kItemDevice, 11), kImageDeviceReachable);
  // A lost stream shows the device disconnected until it runs again.
  dvr.lost = true;
  tree_.UpdateItemStates();
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceOff);
  dvr.lost = false;
  tree_.UpdateItemStates();
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceConnected);
  // A session without a login is not connected.
  dvr.logged_in = false;
  tree_.UpdateItemStates();
  EXPECT_EQ(Image(kItemDevice, 10), kImageDeviceOff);
  tree_.ApplyReachability(11, false);
  EXPECT_EQ(Image(kItemDevice, 11), kImageDeviceOff);
  Device(10)->session = nullptr;
  tree_.ClearTree();
}

TEST_F(DeviceTree, TheProbeReachesEveryDeviceOfTheTreeAndReportsThroughTheTreesThread) {
  std::mutex mutex;
  std::map<std::string, int> requests;
  tree_.SetPinger([&](const std::string& address, int, int) {
    std::lock_guard<std::mutex> lock(mutex);
    ++requests[address];
    return address == "127.0.0.2";
  });
  // Devices at every depth get their own address.
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
  int i = 0;
  for (auto& d : lists_.devices) le::SetText(d->address, addresses[i++]);
  tree_.FillTree(0);
  ASSERT_TRUE(tree_.StartReachabilityThread());
  EXPECT_FALSE(tree_.StartReachabilityThread());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Image(kItemDevice, 10) == kImageDeviceReachable; }, 20000));
  tree_.StopReachabilityThread();
  std::lock_guard<std::mutex> lock(mutex);
  for (const char* a : addresses) EXPECT_GE(requests[a], 1) << a;  // every depth, both projects
  EXPECT_EQ(Image(kItemDevice, 11), kImageDeviceOff);
}

TEST_F(DeviceTree, SelectChannelOpensItsDeviceAndClosesTheOneBefore) {
  tree_.FillTree(0);
  QTreeWidgetItem* gate = Item(kItemDevice, 10);
  QTreeWidgetItem* lobby = Item(kItemDevice, 11);
  EXPECT_EQ(tree_.SelectChannel(101), 1);
  EXPECT_EQ(tree_.currentItem(), Item(kItemChannel, 101));
  EXPECT_TRUE(gate->isExpanded());
  EXPECT_TRUE(gate->parent()->isExpanded());
  EXPECT_EQ(tree_.SelectChannel(110), 1);
  EXPECT_FALSE(gate->isExpanded());
  EXPECT_TRUE(lobby->isExpanded());
  EXPECT_EQ(tree_.SelectChannel(9999), 0);
  EXPECT_FALSE(lobby->isExpanded());
  EXPECT_TRUE(tree_.selectedItems().isEmpty());
  EXPECT_EQ(tree_.currentItem(), nullptr);
}

TEST_F(DeviceTree, DropPointsPackXHighAndYLow) {
  const QPoint points[] = {{0, 0}, {1279, 1023}, {65535 - 65536, 7}, {-20, -3}, {32767, -32768}};
  for (const QPoint& p : points) EXPECT_EQ(CDoubleClkTreeCtrl::UnpackDropPoint(CDoubleClkTreeCtrl::PackDropPoint(p)), p);
  EXPECT_EQ(CDoubleClkTreeCtrl::PackDropPoint(QPoint(0x123, 0x456)), 0x01230456u);
}

TEST_F(DeviceTree, DraggingAChannelOrDeviceReportsTheDropAndMakesItTheCurrentItem) {
  tree_.FillTree(0);
  tree_.expandAll();
  tree_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
  QSignalSpy drops(&tree_, &CDoubleClkTreeCtrl::treeDrop);
  QWidget* view = tree_.viewport();
  auto drag = [&](QTreeWidgetItem* item, QPoint to) {
    tree_.scrollToItem(item);
    const QPoint from = tree_.visualItemRect(item).center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(10, 10));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  };
  const QPoint target(400, 50);  // right of the tree
  drag(Item(kItemChannel, 102), target);
  ASSERT_EQ(drops.size(), 1);
  EXPECT_EQ(drops[0][1].toInt(), kItemChannel);
  EXPECT_EQ(CDoubleClkTreeCtrl::UnpackDropPoint(drops[0][0].value<std::uint32_t>()), view->mapToGlobal(target));
  EXPECT_EQ(tree_.GetCurrentChannel(), lists_.channels[2].get());
  EXPECT_EQ(tree_.GetCurrentDevice(), Device(10));
  EXPECT_FALSE(tree_.IsDragging());

  drag(Item(kItemDevice, 11), target);
  ASSERT_EQ(drops.size(), 2);
  EXPECT_EQ(drops[1][1].toInt(), kItemDevice);
  EXPECT_EQ(tree_.GetCurrentDeviceItem(), Device(11));
  EXPECT_EQ(tree_.GetCurrentChannel(), nullptr);

  // Areas are not dragged.
  drag(tree_.topLevelItem(0)->child(0), target);
  EXPECT_EQ(drops.size(), 2);
  EXPECT_FALSE(tree_.IsDragging());
}

TEST_F(DeviceTree, PopupMenuHoldsProjectAreaDeviceAndChannelCommands) {
  QMenu* menu = tree_.GetPopupMenu();
  ASSERT_TRUE(menu);
  const QList<QAction*> popups = menu->actions();
  ASSERT_EQ(popups.size(), 4);
  auto ids = [](QAction* popup) {
    std::vector<int> out;
    for (QAction* a : popup->menu()->actions()) out.push_back(ui::MenuItemId(a));
    return out;
  };
  EXPECT_EQ(ids(popups[0]), (std::vector<int>{861, 862, 863, 864}));
  EXPECT_EQ(ids(popups[1]), (std::vector<int>{865, 866, 867, 868}));
  EXPECT_EQ(ids(popups[2]), (std::vector<int>{869, 32914, 870}));
  EXPECT_EQ(ids(popups[3]), (std::vector<int>{32900, 32901}));
}

TEST_F(DeviceTree, WithoutListsTheTreeStaysEmpty) {
  CDoubleClkTreeCtrl empty;
  empty.FillTree(0);
  empty.UpdateItemStates();
  EXPECT_EQ(empty.topLevelItemCount(), 0);
  EXPECT_EQ(empty.SelectChannel(1), 0);
  EXPECT_EQ(empty.GetCurrentChannel(), nullptr);
  EXPECT_EQ(empty.GetCurrentDevice(), nullptr);
}

// The device page with a host that records what the page asks.
struct RecordingHost : DevicePageHost {
  std::vector<int> previews;
  std::vector<int> selected;
  bool flag = false;
  int posts = 0;
  int PreviewTreeItem(int kind) override {
    previews.push_back(kind);
    return 0;
  }
  void SelectWindowOfChannel(int id) override { selected.push_back(id); }
  bool AutoSequenceFlag() const override { return flag; }
  void SetAutoSequenceFlag(bool on) override { flag = on; }
  void PostAutoSequence() override { ++posts; }
  QString LangText(const char* key) const override { return QString::fromLatin1(key); }
};

TEST_F(DeviceTree, DevicePageDoubleClickPreviewsDevicesAndChannelsOnly) {
  CPageDevice page(1.0, 1.0, nullptr);
  RecordingHost host;
  page.SetHost(&host);
  page.OnInitDialog(QSize(1280, 1024));
  EXPECT_EQ(page.Tree()->geometry(), QRect(7, 7, 158, 1024 - 257));
  EXPECT_EQ(page.SequenceButton()->geometry(), QRect(7, 1024 - 230, 80, 20));
  EXPECT_EQ(page.SequenceButton()->text(), QStringLiteral("SEQ"));
  CDoubleClkTreeCtrl* tree = page.Tree();
  tree->SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  tree->FillTree(0);

  page.OnDoubleClickTree(tree->FindItem(kItemChannel, 101));
  EXPECT_EQ(host.previews, (std::vector<int>{4}));
  EXPECT_EQ(tree->GetCurrentChannel(), lists_.channels[1].get());
  page.OnDoubleClickTree(tree->FindItem(kItemDevice, 12));
  EXPECT_EQ(host.previews, (std::vector<int>{4, 2}));
  EXPECT_EQ(tree->GetCurrentDeviceItem(), Device(12));
  // Projects and areas: nothing, whatever machine this is.
  page.OnDoubleClickTree(tree->topLevelItem(0));
  page.OnDoubleClickTree(tree->topLevelItem(0)->child(0));
  page.OnDoubleClickTree(nullptr);
  EXPECT_EQ(host.previews.size(), 2u);

  // Selecting a channel item highlights its window; other items do not.
  tree->setCurrentItem(tree->FindItem(kItemChannel, 103));
  tree->setCurrentItem(tree->FindItem(kItemDevice, 10));
  EXPECT_EQ(host.selected, (std::vector<int>{103}));
}

TEST_F(DeviceTree, SequenceButtonSwitchesTheFlagAndPostsOnlyWhenTurnedOn) {
  CPageDevice page(1.0, 1.0, nullptr);
  RecordingHost host;
  page.SetHost(&host);
  page.OnInitDialog(QSize(1024, 768));
  page.SequenceButton()->click();
  EXPECT_TRUE(host.flag);
  EXPECT_EQ(host.posts, 1);
  EXPECT_EQ(page.SequenceButton()->text(), QStringLiteral("IDS_SEQUENCE_CLOSE"));
  page.SequenceButton()->click();
  EXPECT_FALSE(host.flag);
  EXPECT_EQ(host.posts, 1);
  EXPECT_EQ(page.SequenceButton()->text(), QStringLiteral("IDS_SEQUENCE_START"));
}

TEST_F(DeviceTree, DevicePagePaintsItsBackgroundOverItsWholeHeight) {
  CPageDevice page(1.0, 1.0, nullptr);
  page.OnInitDialog(QSize(1024, 768));
  page.resize(173, 768 - 194);
  const QImage shot = page.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(173, 574));
  // The edge of the picture runs down both sides, the foot is at the bottom.
  EXPECT_NE(shot.pixel(0, 300), shot.pixel(80, 300));
  EXPECT_NE(shot.pixel(80, 573), shot.pixel(80, 300));
}

}  // namespace
}  // namespace palomer
