// The tree of areas, devices and channels that the side panel and the
// device windows show. Every item carries an _IndexMap record {kind, entry}
// that the tree owns; the entries themselves belong to the main window's
// lists and are only read here. The tree shows one of 13 small pictures per
// item (bitmap 172): whether a channel is on live view, an area, and
// whether a device is connected, answers an echo request, or neither.
// Items of chosen kinds can be dragged out of the tree to another window:
// the drop is reported with its screen point and the dragged item becomes
// the tree's current action item.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QLabel;

#include "core/device_tree/device_records.h"

namespace palomer {

// Item data of every tree of the program.
struct _IndexMap {
  std::int32_t kind = 0;
  void* entry = nullptr;
};

enum TreeItemKind : std::int32_t {
  kItemArea = 0,     // _GroupInfo: a project (top level) or an area
  kItemGroup = 1,    // _AreaInfo: a user channel group
  kItemDevice = 2,   // _devInfo
  kItemChannel = 4,  // _ChnlInfo
};

// Pictures of bitmap 172 by index.
enum TreeImage : int {
  kImageChannelLive = 0,
  kImageChannelIdle = 1,
  kImageArea = 7,
  kImageDeviceConnected = 10,
  kImageDeviceOff = 11,        // not connected, or not answering an echo request
  kImageDeviceReachable = 12,  // answering an echo request, not connected
  kTreeImageCount = 13,
};

// The 13 pictures of bitmap 172 (16 x 16 each); empty when the bitmap is missing.
std::vector<QPixmap> LoadTreeImages();

// Whether a device entry is connected: its session holds a login.
bool IsDeviceConnected(const _devInfo& device);

class DeviceTreeBase : public QTreeWidget {
  Q_OBJECT

 public:
  using AreaList = std::vector<std::unique_ptr<_GroupInfo>>;
  using DeviceList = std::vector<std::unique_ptr<_devInfo>>;
  using ChannelList = std::vector<std::unique_ptr<_ChnlInfo>>;

  explicit DeviceTreeBase(QWidget* parent = nullptr);
  ~DeviceTreeBase() override;

  // Keeps the three lists (not owned) and loads the pictures. A tree
  // without lists fills nothing and finds nothing.
  void SetTreeLists(AreaList* areas, DeviceList* devices, ChannelList* channels);
  AreaList* Areas() const { return areas_; }
  DeviceList* Devices() const { return devices_; }
  ChannelList* Channels() const { return channels_; }

  // Inserts the top-level areas (only the first one when `first_only`),
  // each with its sub-areas, devices and (unless the tree leaves them out)
  // channels; then selects the first top-level item and expands it.
  void FillTree(int first_only);
  // Deletes every item and record, then fills again; the items that were
  // expanded and the current item stay so (found again by kind and
  // identifier).
  void RebuildTree();
  // The expanded items and the current one, by kind and identifier, and
  // setting them again on a refilled tree.
  struct ViewState {
    std::vector<std::pair<int, std::int32_t>> expanded;
    std::pair<int, std::int32_t> current{-1, -1};
  };
  ViewState SaveViewState() const;
  void RestoreViewState(const ViewState& state);
  // Deletes every item and record.
  void ClearTree();

  // Sets the pictures of an area or device item and everything below it;
  // nothing when the item's record is not of `kind`.
  void UpdateBranchStates(QTreeWidgetItem* item, int kind);
  // UpdateBranchStates for every top-level item.
  void UpdateItemStates();

  // The record of an item (null for none).
  static _IndexMap* Record(const QTreeWidgetItem* item);
  static int ItemKind(const QTreeWidgetItem* item);  // -1 without record
  // The identifier of the item's entry when the item was made (-1 for none).
  static std::int32_t ItemId(const QTreeWidgetItem* item);
  static _GroupInfo* AreaOf(const QTreeWidgetItem* item);
  static _devInfo* DeviceOf(const QTreeWidgetItem* item);
  static _ChnlInfo* ChannelOf(const QTreeWidgetItem* item);
  // The picture index an item shows (-1 for none) and setting it.
  static int ItemImage(const QTreeWidgetItem* item);
  void SetItemImage(QTreeWidgetItem* item, int image) const;

  // Every device item, depth-first in tree order.
  std::vector<QTreeWidgetItem*> DeviceItems() const;
  // The first item (depth-first) whose record is of `kind` with `id`.
  QTreeWidgetItem* FindItem(int kind, std::int32_t id) const;

  // The picture `index` of bitmap 172 (null when the bitmap is missing).
  QPixmap TreeImagePixmap(int index) const;

  // The item the last drop made current, or the one the tree's owner acted
  // on; cleared with the items.
  QTreeWidgetItem* CurrentActionItem() const { return current_item_; }
  void SetCurrentActionItem(QTreeWidgetItem* item) { current_item_ = item; }
  bool IsDragging() const { return dragging_; }

  // Packs a screen point as the drop messages carry it: x in the high and
  // y in the low 16 bits; and back.
  static std::uint32_t PackDropPoint(const QPoint& screen);
  static QPoint UnpackDropPoint(std::uint32_t packed);

 signals:
  // An item of a draggable kind was dropped at a screen point (packed as
  // PackDropPoint says); it is now the current action item.
  void itemDropped(std::uint32_t packed_point, int kind);

 protected:
  // Items of these kinds may be dragged out of the tree (none by default).
  void EnableItemDrag(std::vector<int> kinds) { drag_kinds_ = std::move(kinds); }
  // The picture of a device item at insertion: connected or not.
  virtual int DeviceImageAtInsert(const _devInfo& device) const;
  // Deletes an item with everything below it, and their records.
  void DeleteItemAndRecords(QTreeWidgetItem* item);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  // Whether device items get their channel items (the area-and-device
  // trees leave them out).
  virtual bool ShowsChannels() const { return true; }
  // The picture of a channel item at insertion.
  virtual int ChannelImageAtInsert(const _ChnlInfo& channel) const;

  QTreeWidgetItem* InsertAreaItem(QTreeWidgetItem* parent, _GroupInfo* area);
  QTreeWidgetItem* InsertDeviceItem(QTreeWidgetItem* parent, _devInfo* device);
  QTreeWidgetItem* InsertChannelItem(QTreeWidgetItem* parent, _ChnlInfo* channel);
  // A new item with its record, appended at the end of `parent` (the root
  // when null).
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, int kind, void* entry);

 private:
  void LoadImages();
  void BeginDrag(QTreeWidgetItem* item, const QPoint& screen);
  void EndDrag(const QPoint& screen);

  AreaList* areas_ = nullptr;
  DeviceList* devices_ = nullptr;
  ChannelList* channels_ = nullptr;
  std::vector<std::unique_ptr<_IndexMap>> records_;
  std::vector<QPixmap> images_;

  std::vector<int> drag_kinds_;
  QTreeWidgetItem* current_item_ = nullptr;
  QTreeWidgetItem* dragged_item_ = nullptr;
  QTreeWidgetItem* press_item_ = nullptr;
  QPoint press_point_;
  bool dragging_ = false;
  int dragged_kind_ = -1;
  QLabel* drag_image_ = nullptr;
};

// Device text fields for display (UTF-8 when valid, else GBK).
QString DeviceText(const char* field, std::size_t size);
template <std::size_t N>
QString DeviceText(const char (&field)[N]) {
  return DeviceText(field, N);
}

}  // namespace palomer
