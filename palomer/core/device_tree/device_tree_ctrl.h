// CDoubleClkTreeCtrl: the device tree of the side panel's device page. On
// top of the shared tree it starts the drag of a device or channel that the
// operator drops on a live-view window (the drop point goes to the main
// window as a queued treeDrop signal), selects the item of a channel on
// request, holds the popup menu 174 of its items, and runs the reachability
// probe that sets the device pictures by echo requests.
#pragma once

#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "core/device_tree/device_tree_base.h"
#include "core/device_tree/reachability_probe.h"

class QLabel;
class QMenu;

class CDoubleClkTreeCtrl : public palomer::DeviceTreeBase {
  Q_OBJECT

 public:
  explicit CDoubleClkTreeCtrl(QWidget* parent = nullptr);
  ~CDoubleClkTreeCtrl() override;

  // Keeps the lists and loads menu 174; false when the menu did not load.
  bool SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels);

  // Selects the item of a channel (expanding its parents); 1 found, 0 not.
  int SelectChannel(std::int32_t channel_id);
  // The entry of the current item when it is a channel item, else null.
  palomer::_ChnlInfo* GetCurrentChannel() const;
  // The entry of the current item's parent when that is a device item.
  palomer::_devInfo* GetCurrentDevice() const;
  // The entry of the current item when it is a device item, else null.
  palomer::_devInfo* GetCurrentDeviceItem() const;
  QMenu* GetPopupMenu() const { return popup_menu_; }

  // Starts the reachability probe (once); false when it cannot start.
  // Every device item of the tree is probed; each fill hands the probe the
  // devices of the new tree.
  bool StartReachabilityThread();
  void StopReachabilityThread();
  palomer::ReachabilityProbe& Probe() { return *probe_; }
  // Replaces the probe's echo request (before the probe starts; for tests).
  void SetPinger(palomer::ReachabilityProbe::Pinger pinger);
  // The echo request of the trees made from now on (empty: the system's).
  // For tests that run the whole program without sending echo requests.
  static void SetDefaultPinger(palomer::ReachabilityProbe::Pinger pinger);
  // A probe result, on the tree's thread: image 12 when the device
  // answered (a connected device keeps 10), else 11 (a connected device
  // keeps 10).
  void ApplyReachability(std::int32_t device_id, bool answered);

  // Fill and rebuild as the shared tree, and the probe's device list.
  void FillTree(int first_only);
  void RebuildTree();

 signals:
  // A device (2) or channel (4) was dropped at a screen point (packed as
  // PackDropPoint says). The main window connects it queued.
  void treeDrop(std::uint32_t packed_point, int kind);
  // The operator asked for the context menu at a screen point.
  void contextMenuAt(const QPoint& screen);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void HandOverTargets();

  QMenu* popup_menu_ = nullptr;
  QTreeWidgetItem* expanded_parent_ = nullptr;
  std::unique_ptr<palomer::ReachabilityProbe> probe_;
};
