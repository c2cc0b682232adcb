// The index trees: five more trees of areas, devices and channels (or of
// user channel groups) built on the shared device tree. They differ in
// what they show, which menu they hold, whether they start drags and where
// a drop goes, whether their device pictures follow the sessions, and
// which editing operations they offer:
//   CIndexTreeCtrl_A   group page: groups and their channels, menu 176, drags
//   CIndexTreeCtrl_AA  device manager's group tree: groups, menu 200
//   CIndexTreeCtrl_BB  device manager's device tree: menu 198, adds and deletes
//   CIndexTreeCtrl_C   playback and remote setup: areas and devices only
//   CIndexTreeCtrl_D   map editor: drags channels to the map
// Device items are inserted with the "not connected" picture; BB and C
// correct it in their state updates.
#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/device_manager/device_list_editor.h"
#include "core/device_tree/device_tree_base.h"

class CMenuX;
class QMenu;

namespace palomer {

using GroupList = std::vector<std::unique_ptr<_AreaInfo>>;
inline constexpr int kMaxGroupChannels = 16;

// For each group: its count limited to 16, then only the references whose
// channel still exists, in order, from the first slot on.
void CleanUpGroupReferences(GroupList& groups, const std::vector<std::unique_ptr<_ChnlInfo>>& channels);

}  // namespace palomer

// The two group trees: one item per user channel group at the root (area
// picture), with one item per referenced channel that exists.
class IndexGroupTree : public palomer::DeviceTreeBase {
  Q_OBJECT

 public:
  palomer::GroupList* Groups() const { return groups_; }

  // Inserts every group of the group list, then selects and expands the
  // first item. Without lists nothing is inserted.
  void FillTree();
  // Reference clean-up, then every item and record anew.
  void RebuildTree();
  QTreeWidgetItem* InsertGroupItem(palomer::_AreaInfo* group);
  QTreeWidgetItem* InsertChannelItem(QTreeWidgetItem* group_item, palomer::_ChnlInfo* channel);
  // The number of channel items below a group item.
  int GetGroupChannelCount(QTreeWidgetItem* item) const;
  palomer::_ChnlInfo* FindChannel(std::int32_t channel_id) const;
  static palomer::_AreaInfo* GroupOf(const QTreeWidgetItem* item);

 protected:
  explicit IndexGroupTree(QWidget* parent);
  void SetGroupLists(palomer::GroupList* groups, ChannelList* channels);

 private:
  palomer::GroupList* groups_ = nullptr;
};

class CIndexTreeCtrl_A : public IndexGroupTree {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_A(QWidget* parent = nullptr);
  // Keeps the lists and loads menu 176; false when the menu did not load.
  bool SetLists(palomer::GroupList* groups, ChannelList* channels);
  QMenu* GetPopupMenu() const { return menu_; }
  // Selects the item of a channel among the groups' children; 1 found, 0 not.
  int SelectChannel(std::int32_t channel_id);
  // The entry of the item the last drag dropped, by kind.
  palomer::_ChnlInfo* GetDraggedChannel() const;
  palomer::_AreaInfo* GetDraggedGroup() const;

 signals:
  // A group (1) or channel (4) was dropped at a screen point (x in the high,
  // y in the low 16 bits).
  void groupDrop(std::uint32_t packed_point, int kind);

 private:
  QMenu* menu_ = nullptr;
  QTreeWidgetItem* expanded_parent_ = nullptr;
};

class CIndexTreeCtrl_AA : public IndexGroupTree {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_AA(QWidget* parent = nullptr);
  // 0 without both lists; else keeps them and loads menu 200 (owner-drawn
  // with the Russian interface): 1, or 0 when the menu did not load.
  bool SetLists(palomer::GroupList* groups, ChannelList* channels);
  QMenu* GetPopupMenu() const;
  // Removes one item and its record: 0 for no item, else 1.
  int DeleteItemWithData(QTreeWidgetItem* item);
  // Removes a group item with its channel items, and the group from the
  // group list: 1.
  int DeleteGroupItem(QTreeWidgetItem* item);

 private:
  QMenu* menu_ = nullptr;
  CMenuX* alt_menu_ = nullptr;
};

class CIndexTreeCtrl_BB : public palomer::DeviceTreeBase {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_BB(QWidget* parent = nullptr);
  ~CIndexTreeCtrl_BB() override;

  // Keeps the lists and loads menu 198; false when the menu did not load
  // (the tree still shows its items).
  bool SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels);
  QMenu* GetPopupMenu() const { return menu_; }
  CMenuX* GetAltMenuSlot() const { return alt_menu_; }

  // The local record tab's schedule view: channel pictures follow the
  // schedule flag and the state updates change nothing.
  void SetScheduleView(bool on) { schedule_view_ = on; }

  // How a still-connected device's session ends when the tree deletes the
  // device (the owner supplies it; by default the session is left alone
  // and the deletion refused).
  void SetSessionCloser(palomer::SessionCloser closer) { closer_ = std::move(closer); }

  // A top-level area at the root with everything below it (nothing for an
  // area with a parent).
  QTreeWidgetItem* InsertTopArea(palomer::_GroupInfo* area);
  // An area below `parent` (at the root when it has no parent).
  QTreeWidgetItem* InsertAreaItem(QTreeWidgetItem* parent, palomer::_GroupInfo* area);
  // A device with its channels below its own area's item; nothing below
  // another item.
  QTreeWidgetItem* InsertDeviceItem(QTreeWidgetItem* area_item, palomer::_devInfo* device);
  // Removes a device item: its channels and the device leave the lists
  // (a connected device's session is ended first), then the items. 0 for
  // no item, else 1.
  int DeleteDeviceItem(QTreeWidgetItem* item);
  // Removes an area item with its sub-areas and devices likewise.
  int DeleteAreaItem(QTreeWidgetItem* item);
  palomer::_ChnlInfo* FindChannel(std::int32_t channel_id) const;
  // The shared branch update for every top-level item; nothing in
  // schedule view.
  void UpdateItemStates();

 protected:
  int DeviceImageAtInsert(const palomer::_devInfo&) const override { return palomer::kImageDeviceOff; }
  int ChannelImageAtInsert(const palomer::_ChnlInfo& channel) const override;

 private:
  bool schedule_view_ = false;
  QMenu* menu_ = nullptr;
  CMenuX* alt_menu_ = nullptr;
  palomer::SessionCloser closer_;
};

class CIndexTreeCtrl_C : public palomer::DeviceTreeBase {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_C(QWidget* parent = nullptr);
  // Keeps the area and device lists: 1.
  int SetLists(AreaList* areas, DeviceList* devices);

 protected:
  bool ShowsChannels() const override { return false; }
  int DeviceImageAtInsert(const palomer::_devInfo&) const override { return palomer::kImageDeviceOff; }
};

class CIndexTreeCtrl_D : public palomer::DeviceTreeBase {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_D(QWidget* parent = nullptr);
  // Keeps the three lists: 1.
  int SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels);
  // The channel of the item the last drag dropped, or null.
  palomer::_ChnlInfo* GetSelectedChannel() const;

 signals:
  // A channel was dropped at a screen point (packed as in CIndexTreeCtrl_A).
  void treeDrop(std::uint32_t packed_point, int kind);

 protected:
  int DeviceImageAtInsert(const palomer::_devInfo&) const override { return palomer::kImageDeviceOff; }
};
