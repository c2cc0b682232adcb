#include "core/device_tree/device_tree_ctrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

#include "base_services/le_bytes.h"
#include "ui/menu_resources.h"

using palomer::_ChnlInfo;
using palomer::_devInfo;

namespace {

palomer::ReachabilityProbe::Pinger& DefaultPinger() {
  static palomer::ReachabilityProbe::Pinger pinger;
  return pinger;
}

}  // namespace

void CDoubleClkTreeCtrl::SetDefaultPinger(palomer::ReachabilityProbe::Pinger pinger) {
  DefaultPinger() = std::move(pinger);
}

CDoubleClkTreeCtrl::CDoubleClkTreeCtrl(QWidget* parent)
    : palomer::DeviceTreeBase(parent), probe_(std::make_unique<palomer::ReachabilityProbe>(DefaultPinger())) {
  setDragEnabled(false);
  setObjectName(QStringLiteral("Tree1"));
  EnableItemDrag({palomer::kItemDevice, palomer::kItemChannel});
  connect(this, &palomer::DeviceTreeBase::itemDropped, this, &CDoubleClkTreeCtrl::treeDrop);
}

CDoubleClkTreeCtrl::~CDoubleClkTreeCtrl() { probe_->Stop(); }

bool CDoubleClkTreeCtrl::SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  SetTreeLists(areas, devices, channels);
  if (!popup_menu_) {
    auto* menu = new QMenu(this);
    if (palomer::ui::LoadMenuResource(*menu, 174)) {
      popup_menu_ = menu;
    } else {
      delete menu;
    }
  }
  return popup_menu_ != nullptr;
}

void CDoubleClkTreeCtrl::FillTree(int first_only) {
  palomer::DeviceTreeBase::FillTree(first_only);
  HandOverTargets();
}

void CDoubleClkTreeCtrl::RebuildTree() {
  expanded_parent_ = nullptr;
  const ViewState state = SaveViewState();
  ClearTree();
  FillTree(0);
  RestoreViewState(state);
}

void CDoubleClkTreeCtrl::HandOverTargets() {
  std::vector<palomer::ReachabilityProbe::Target> targets;
  for (QTreeWidgetItem* item : DeviceItems()) {
    const _devInfo* device = DeviceOf(item);
    if (!device) continue;
    targets.push_back({device->id, palomer::le::Text(device->address)});
  }
  probe_->SetTargets(std::move(targets));
}

void CDoubleClkTreeCtrl::SetPinger(palomer::ReachabilityProbe::Pinger pinger) {
  if (probe_->IsRunning()) return;
  probe_ = std::make_unique<palomer::ReachabilityProbe>(std::move(pinger));
  HandOverTargets();
}

bool CDoubleClkTreeCtrl::StartReachabilityThread() {
  QPointer<CDoubleClkTreeCtrl> self(this);
  return probe_->Start([self](std::int32_t device_id, bool answered) {
    // Runs on the probe's thread: the pictures change on the tree's thread,
    // looked up again by the device's identifier (the tree may have been
    // rebuilt in between).
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, device_id, answered] {
          if (self) self->ApplyReachability(device_id, answered);
        },
        Qt::QueuedConnection);
  });
}

void CDoubleClkTreeCtrl::StopReachabilityThread() { probe_->Stop(); }

void CDoubleClkTreeCtrl::ApplyReachability(std::int32_t device_id, bool answered) {
  for (QTreeWidgetItem* item : DeviceItems()) {
    const _devInfo* device = DeviceOf(item);
    if (!device || device->id != device_id) continue;
    if (palomer::IsDeviceConnected(*device))
      SetItemImage(item, palomer::kImageDeviceConnected);
    else
      SetItemImage(item, answered ? palomer::kImageDeviceReachable : palomer::kImageDeviceOff);
  }
}

int CDoubleClkTreeCtrl::SelectChannel(std::int32_t channel_id) {
  QTreeWidgetItem* item = FindItem(palomer::kItemChannel, channel_id);
  if (!item) {
    if (expanded_parent_) expanded_parent_->setExpanded(false);
    expanded_parent_ = nullptr;
    clearSelection();
    setCurrentItem(nullptr);
    return 0;
  }
  QTreeWidgetItem* parent = item->parent();
  if (parent != expanded_parent_) {
    if (expanded_parent_) expanded_parent_->setExpanded(false);
    expanded_parent_ = parent;
  }
  for (QTreeWidgetItem* up = parent; up; up = up->parent()) up->setExpanded(true);
  setCurrentItem(item);
  scrollToItem(item);
  return 1;
}

_ChnlInfo* CDoubleClkTreeCtrl::GetCurrentChannel() const { return ChannelOf(CurrentActionItem()); }

_devInfo* CDoubleClkTreeCtrl::GetCurrentDevice() const {
  return CurrentActionItem() ? DeviceOf(CurrentActionItem()->parent()) : nullptr;
}

_devInfo* CDoubleClkTreeCtrl::GetCurrentDeviceItem() const { return DeviceOf(CurrentActionItem()); }

void CDoubleClkTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(event->globalPos());
  event->accept();
}
