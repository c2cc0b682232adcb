// The index trees over the device tree's test lists: group trees and their
// reference clean-up, the device manager's tree with its inserts, deletes
// and state updates, the area-and-device tree, and the drags of the group
// page's and the map editor's trees.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "core/device_manager/index_tree_ctrl.h"
#include "gui/tree_fixture.h"
#include "ui/menu_resources.h"

namespace palomer::test {
namespace {

std::unique_ptr<_AreaInfo> Group(std::int32_t id, const char* name, std::initializer_list<std::int32_t> channels,
                                 int count = -1) {
  auto g = std::make_unique<_AreaInfo>();
  g->id = id;
  std::snprintf(g->name, sizeof g->name, "%s", name);
  int i = 0;
  for (const std::int32_t c : channels) g->channel_ids[i++] = c;
  g->count = count >= 0 ? count : i;
  return g;
}

std::vector<QString> Children(QTreeWidgetItem* item) {
  std::vector<QString> texts;
  for (int i = 0; i < item->childCount(); ++i) texts.push_back(item->child(i)->text(0));
  return texts;
}

class IndexTrees : public ::testing::Test {
 protected:
  IndexTrees() { TreeFixtureLists(&lists_); }
  DeviceLists lists_;
};

TEST_F(IndexTrees, GroupReferencesToDeletedChannelsAreDropped) {
  GroupList groups;
  groups.push_back(Group(1, "Doors", {100, 999, 102}));
  // A stored count of 20: at most 16 references count.
  groups.push_back(Group(2, "All", {100, 101, 102, 103, 110, 120, 130, 140, 150, 100, 101, 102, 103, 110, 120, 130}, 20));
  CIndexTreeCtrl_AA tree;
  ASSERT_TRUE(tree.SetLists(&groups, &lists_.channels));
  tree.RebuildTree();
  EXPECT_EQ(groups[0]->count, 2);
  EXPECT_EQ(groups[0]->channel_ids[0], 100);
  EXPECT_EQ(groups[0]->channel_ids[1], 102);
  EXPECT_EQ(groups[1]->count, 16);
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "Doors");
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.topLevelItem(0)), kImageArea);
  EXPECT_EQ(Children(tree.topLevelItem(0)),
            (std::vector<QString>{"Gate(127.0.0.1)_Ch01", "Gate(127.0.0.1)_Ch03"}));
  EXPECT_EQ(tree.GetGroupChannelCount(tree.topLevelItem(1)), 16);
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
}

TEST_F(IndexTrees, GroupTreesWithoutListsStayEmpty) {
  CIndexTreeCtrl_AA aa;
  EXPECT_FALSE(aa.SetLists(nullptr, &lists_.channels));
  aa.RebuildTree();
  EXPECT_EQ(aa.topLevelItemCount(), 0);
  CIndexTreeCtrl_A a;
  a.FillTree();
  EXPECT_EQ(a.topLevelItemCount(), 0);
  EXPECT_EQ(a.FindChannel(100), nullptr);
  EXPECT_EQ(a.SelectChannel(100), 0);
}

TEST_F(IndexTrees, GroupItemsAreDeletedWithTheirRecords) {
  GroupList groups;
  groups.push_back(Group(1, "Doors", {100, 101}));
  groups.push_back(Group(2, "Yard", {120}));
  CIndexTreeCtrl_AA tree;
  ASSERT_TRUE(tree.SetLists(&groups, &lists_.channels));
  ASSERT_NE(tree.GetPopupMenu(), nullptr);
  tree.FillTree();
  EXPECT_EQ(tree.DeleteItemWithData(nullptr), 0);
  EXPECT_EQ(tree.DeleteItemWithData(tree.topLevelItem(0)->child(0)), 1);
  EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree.DeleteGroupItem(tree.topLevelItem(0)), 1);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_STREQ(groups[0]->name, "Yard");
  EXPECT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(lists_.channels.size(), 9u);  // channels are not the group tree's to delete
}

TEST_F(IndexTrees, GroupPageTreeSelectsChannelsAndDragsGroupsAndChannels) {
  GroupList groups;
  groups.push_back(Group(1, "Doors", {100, 101}));
  groups.push_back(Group(2, "Yard", {120}));
  CIndexTreeCtrl_A tree;
  ASSERT_TRUE(tree.SetLists(&groups, &lists_.channels));
  ASSERT_NE(tree.GetPopupMenu(), nullptr);
  tree.FillTree();
  EXPECT_EQ(tree.SelectChannel(120), 1);
  EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());
  EXPECT_EQ(tree.SelectChannel(101), 1);
  EXPECT_FALSE(tree.topLevelItem(1)->isExpanded());
  EXPECT_EQ(tree.SelectChannel(130), 0);  // not in a group

  tree.expandAll();
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  QSignalSpy drops(&tree, &CIndexTreeCtrl_A::groupDrop);
  QWidget* view = tree.viewport();
  auto drag = [&](QTreeWidgetItem* item) {
    const QPoint from = tree.visualItemRect(item).center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(12, 12));
    QTest::mouseMove(view, QPoint(300, 40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 40));
  };
  drag(tree.topLevelItem(1));
  ASSERT_EQ(drops.size(), 1);
  EXPECT_EQ(drops[0][1].toInt(), kItemGroup);
  EXPECT_STREQ(tree.GetDraggedGroup()->name, "Yard");
  EXPECT_EQ(tree.GetDraggedChannel(), nullptr);
  drag(tree.topLevelItem(0)->child(1));
  ASSERT_EQ(drops.size(), 2);
  EXPECT_EQ(drops[1][1].toInt(), kItemChannel);
  EXPECT_EQ(tree.GetDraggedChannel()->id, 101);
}

TEST_F(IndexTrees, DeviceManagerTreeInsertsDevicesOnlyBelowTheirOwnArea) {
  CIndexTreeCtrl_BB tree;
  EXPECT_TRUE(tree.SetLists(&lists_.areas, &lists_.devices, &lists_.channels));
  ASSERT_NE(tree.GetPopupMenu(), nullptr);
  EXPECT_EQ(tree.GetPopupMenu()->actions().size(), 3);
  FakeSession session;
  lists_.devices[0]->session = &session;  // Gate is connected: still inserted as not connected
  tree.FillTree(0);
  QTreeWidgetItem* gate = tree.FindItem(kItemDevice, 10);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(DeviceTreeBase::ItemImage(gate), kImageDeviceOff);
  EXPECT_EQ(gate->childCount(), 4);

  QTreeWidgetItem* branch = tree.FindItem(kItemArea, 4);
  auto extra = std::make_unique<_devInfo>();
  extra->id = 16;
  extra->area_id = 2;  // East wing, not Branch
  EXPECT_EQ(tree.InsertDeviceItem(branch, extra.get()), nullptr);
  EXPECT_NE(tree.InsertDeviceItem(tree.FindItem(kItemArea, 2), extra.get()), nullptr);
  EXPECT_EQ(tree.InsertDeviceItem(nullptr, extra.get()), nullptr);

  // An area with a parent never goes to the root; one is placed below its parent.
  EXPECT_EQ(tree.InsertTopArea(lists_.areas[1].get()), nullptr);
  lists_.devices[0]->session = nullptr;
}

TEST_F(IndexTrees, StateUpdatesReachBothProjectsButNotTheScheduleView) {
  CIndexTreeCtrl_BB tree;
  tree.SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  FakeSession gate, dock;
  gate.live = {1};
  lists_.devices[0]->session = &gate;  // Gate, below Head office
  lists_.devices[3]->session = &dock;  // Dock, below Branch
  tree.SetScheduleView(true);
  tree.FillTree(0);
  tree.UpdateItemStates();
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemDevice, 10)), kImageDeviceOff);
  tree.SetScheduleView(false);
  tree.UpdateItemStates();
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemDevice, 10)), kImageDeviceConnected);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemDevice, 13)), kImageDeviceConnected);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemChannel, 101)), kImageChannelLive);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemChannel, 100)), kImageChannelIdle);
  lists_.devices[0]->session = nullptr;
  lists_.devices[3]->session = nullptr;
}

TEST_F(IndexTrees, ScheduleViewShowsScheduledChannelsAsActive) {
  lists_.channels[1]->schedule_flag = 1;  // channel 101
  CIndexTreeCtrl_BB tree;
  tree.SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  tree.SetScheduleView(true);
  tree.FillTree(0);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemChannel, 101)), kImageChannelLive);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree.FindItem(kItemChannel, 100)), kImageChannelIdle);
}

TEST_F(IndexTrees, DeletingAnAreaTakesItsSubAreasDevicesAndChannels) {
  CIndexTreeCtrl_BB tree;
  tree.SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  tree.FillTree(0);
  // Head office: East wing (Gate; Basement with Yard), West wing (GBK
  // device) and Lobby directly inside.
  EXPECT_EQ(tree.DeleteAreaItem(nullptr), 0);
  EXPECT_EQ(tree.DeleteAreaItem(tree.topLevelItem(0)), 1);
  std::vector<std::int32_t> areas, devices, channels;
  for (auto& a : lists_.areas) areas.push_back(a->id);
  for (auto& d : lists_.devices) devices.push_back(d->id);
  for (auto& c : lists_.channels) channels.push_back(c->id);
  EXPECT_EQ(areas, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(devices, (std::vector<std::int32_t>{13, 15}));
  EXPECT_EQ(channels, (std::vector<std::int32_t>{130, 150}));
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "Branch");

  EXPECT_EQ(tree.DeleteDeviceItem(tree.FindItem(kItemDevice, 13)), 1);
  EXPECT_EQ(lists_.devices.size(), 1u);
  EXPECT_EQ(lists_.channels.size(), 1u);
}

TEST_F(IndexTrees, ConnectedDevicesAreDeletedOnlyWithAWayToCloseThem) {
  CIndexTreeCtrl_BB tree;
  tree.SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  tree.FillTree(0);
  auto* session = new FakeSession;
  lists_.devices[2]->session = session;  // Yard, deep below Head office
  EXPECT_EQ(tree.DeleteAreaItem(tree.topLevelItem(0)), 0);
  EXPECT_EQ(lists_.devices.size(), 6u);
  std::vector<std::int32_t> closed;
  tree.SetSessionCloser([&](_devInfo& d) {
    closed.push_back(d.id);
    delete d.session;
    d.session = nullptr;
  });
  EXPECT_EQ(tree.DeleteAreaItem(tree.topLevelItem(0)), 1);
  EXPECT_EQ(closed, (std::vector<std::int32_t>{12}));
}

TEST_F(IndexTrees, AreaAndDeviceTreeShowsNoChannelsAndCorrectsPicturesOnUpdate) {
  CIndexTreeCtrl_C tree;
  EXPECT_EQ(tree.SetLists(&lists_.areas, &lists_.devices), 1);
  FakeSession session;
  lists_.devices[1]->session = &session;  // Lobby
  tree.FillTree(0);
  QTreeWidgetItem* lobby = tree.FindItem(kItemDevice, 11);
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(lobby->childCount(), 0);
  EXPECT_EQ(DeviceTreeBase::ItemImage(lobby), kImageDeviceOff);
  tree.UpdateItemStates();
  EXPECT_EQ(DeviceTreeBase::ItemImage(lobby), kImageDeviceConnected);
  lists_.devices[1]->session = nullptr;
}

TEST_F(IndexTrees, MapEditorTreeDragsChannelsOnly) {
  QWidget parent;
  auto* tree = new CIndexTreeCtrl_D(&parent);
  EXPECT_EQ(tree->SetLists(&lists_.areas, &lists_.devices, &lists_.channels), 1);
  tree->FillTree(0);
  tree->expandAll();
  parent.resize(400, 600);
  tree->resize(250, 600);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QSignalSpy drops(tree, &CIndexTreeCtrl_D::treeDrop);
  QWidget* view = tree->viewport();
  auto drag = [&](QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QPoint from = tree->visualItemRect(item).center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(12, 12));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(320, 40));
  };
  drag(tree->FindItem(kItemDevice, 10));
  EXPECT_EQ(drops.size(), 0);
  EXPECT_EQ(tree->GetSelectedChannel(), nullptr);
  drag(tree->FindItem(kItemChannel, 102));
  ASSERT_EQ(drops.size(), 1);
  EXPECT_EQ(drops[0][1].toInt(), kItemChannel);
  EXPECT_EQ(tree->GetSelectedChannel()->id, 102);
}

}  // namespace
}  // namespace palomer::test
