/*
 * Extends the device tree with reachability pictures and with dragging of device and channel
 * items. Filling the tree hands the device addresses to a probe, whose answers return as queued
 * calls and change the pictures. A drag runs from press through move to release and ends in the
 * treeDrop signal. Several members point straight at tree items, so RebuildTree resets them before
 * the items are deleted.
 */
#include "core/device_tree_ctrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/le_bytes.h"
#include "ui/menu_resources.h"

using palomer::_ChnlInfo;
using palomer::_devInfo;

namespace {

// The drag image sits this far right of and below the mouse.
constexpr int kDragHotSpot = -15;

palomer::ReachabilityProbe::Pinger& DefaultPinger() {
  static palomer::ReachabilityProbe::Pinger pinger;
  return pinger;
}

}  // namespace

void CDoubleClkTreeCtrl::SetDefaultPinger(palomer::ReachabilityProbe::Pinger pinger) {
  // Affects only trees constructed afterwards, because the constructor copies the pinger into its
  // probe. An empty one makes the probe use the system's ping.
  DefaultPinger() = std::move(pinger);
}

CDoubleClkTreeCtrl::CDoubleClkTreeCtrl(QWidget* parent)
    : palomer::DeviceTreeBase(parent), probe_(std::make_unique<palomer::ReachabilityProbe>(DefaultPinger())) {
  // Qt's own drag stays off, since the mouse handlers below run the drag themselves.
  setDragEnabled(false);
  setObjectName(QStringLiteral("Tree1"));
}

CDoubleClkTreeCtrl::~CDoubleClkTreeCtrl() {
  // Joins the worker first, so that no report is being made while the tree is taken apart. The
  // drag image has no parent widget and must be deleted by hand.
  probe_->Stop();
  delete drag_image_;
}

bool CDoubleClkTreeCtrl::SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  SetTreeLists(areas, devices, channels);
  // The menu is loaded once and kept; after a failure the next call tries again. The result tells
  // whether the menu exists and says nothing about the lists.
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
  // Targets are collected from the items, so this has to follow the fill. A device without an item
  // in the tree is not probed.
  HandOverTargets();
}

void CDoubleClkTreeCtrl::RebuildTree() {
  current_item_ = nullptr;
  dragged_item_ = nullptr;
  expanded_parent_ = nullptr;
  press_item_ = nullptr;
  ClearTree();
  FillTree(0);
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
  // A probe whose thread has not been joined is not replaced. The new probe starts with an empty
  // list, hence the fresh hand-over.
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
    // A connected device keeps its connected picture even if it does not answer the ping. The loop
    // goes on after a match, so several items with the same device identifier all change.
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
  // Only the parent opened by the previous call is folded again. Going from a channel of device A
  // to one of device B closes A, but leaves open other devices that the user has expanded.
  if (parent != expanded_parent_) {
    if (expanded_parent_) expanded_parent_->setExpanded(false);
    expanded_parent_ = parent;
  }
  for (QTreeWidgetItem* up = parent; up; up = up->parent()) up->setExpanded(true);
  setCurrentItem(item);
  scrollToItem(item);
  return 1;
}

_ChnlInfo* CDoubleClkTreeCtrl::GetCurrentChannel() const { return ChannelOf(current_item_); }

_devInfo* CDoubleClkTreeCtrl::GetCurrentDevice() const {
  // Meant for a current channel item, whose parent is its device. For a device item the parent is
  // no device and the result is null; GetCurrentDeviceItem covers that case.
  return current_item_ ? DeviceOf(current_item_->parent()) : nullptr;
}

_devInfo* CDoubleClkTreeCtrl::GetCurrentDeviceItem() const { return DeviceOf(current_item_); }

std::uint32_t CDoubleClkTreeCtrl::PackDropPoint(const QPoint& screen) {
  // Each coordinate keeps its low 16 bits. The point (-10, 300) packs to 0xFFF6012C, and
  // UnpackDropPoint gets -10 back through the signed 16-bit cast. Coordinates must lie within
  // -32768 to 32767.
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.x())) << 16 |
         static_cast<std::uint16_t>(screen.y());
}

QPoint CDoubleClkTreeCtrl::UnpackDropPoint(std::uint32_t packed) {
  return QPoint(static_cast<std::int16_t>(packed >> 16), static_cast<std::int16_t>(packed & 0xFFFF));
}

// --- Drag and drop -------------------------------------------------------

void CDoubleClkTreeCtrl::mousePressEvent(QMouseEvent* event) {
  press_item_ = nullptr;
  if (event->button() == Qt::LeftButton) {
    press_item_ = itemAt(event->position().toPoint());
    press_point_ = event->position().toPoint();
  }
  palomer::DeviceTreeBase::mousePressEvent(event);
}

void CDoubleClkTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint screen = viewport()->mapToGlobal(event->position().toPoint());
  if (dragging_) {
    // Subtracting the negative offset adds 15 to both coordinates: with the mouse at (400, 300)
    // the image goes to (415, 315).
    if (drag_image_) drag_image_->move(screen - QPoint(kDragHotSpot, kDragHotSpot));
    event->accept();
    return;
  }
  if ((event->buttons() & Qt::LeftButton) && press_item_ &&
      (event->position().toPoint() - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
    QTreeWidgetItem* item = press_item_;
    // Cleared before the kind is checked, so one press makes at most one attempt at a drag. An
    // area item falls through to the normal mouse handling.
    press_item_ = nullptr;
    const int kind = ItemKind(item);
    if (kind == palomer::kItemDevice || kind == palomer::kItemChannel) {
      BeginDrag(item, screen);
      event->accept();
      return;
    }
  }
  palomer::DeviceTreeBase::mouseMoveEvent(event);
}

void CDoubleClkTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  press_item_ = nullptr;
  // Only the left button ends a drag; releasing another one leaves it running.
  if (dragging_ && event->button() == Qt::LeftButton) {
    EndDrag(viewport()->mapToGlobal(event->position().toPoint()));
    event->accept();
    return;
  }
  palomer::DeviceTreeBase::mouseReleaseEvent(event);
}

void CDoubleClkTreeCtrl::BeginDrag(QTreeWidgetItem* item, const QPoint& screen) {
  dragged_item_ = item;
  // While the drag lasts there is no current item and the GetCurrent methods return null. EndDrag
  // sets it again.
  current_item_ = nullptr;
  setCurrentItem(item);
  // The drag image: the item's picture and text in a small frameless window.
  QPixmap picture = TreeImagePixmap(ItemImage(item));
  const QString text = item->text(0);
  const QFontMetrics metrics(font());
  // A text 60 pixels wide in a font 14 high gives an image of 84 by 18: the text starts at x 20,
  // and the picture's 16 pixels set the least height.
  const QSize size(16 + 4 + metrics.horizontalAdvance(text) + 4, std::max(16, metrics.height()) + 2);
  QPixmap image(size);
  image.fill(QColor(37, 43, 52));
  {
    // The enclosing block ends the painter before the finished pixmap is handed to the label.
    QPainter p(&image);
    if (!picture.isNull()) p.drawPixmap(1, (size.height() - 16) / 2, picture);
    p.setPen(QColor(198, 197, 200));
    p.drawText(QRect(20, 0, size.width() - 20, size.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
  if (!drag_image_) {
    drag_image_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    drag_image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  drag_image_->setPixmap(image);
  drag_image_->resize(size);
  drag_image_->move(screen - QPoint(kDragHotSpot, kDragHotSpot));
  drag_image_->show();
  dragging_ = true;
  dragged_kind_ = ItemKind(item);
  setCursor(Qt::DragMoveCursor);
}

void CDoubleClkTreeCtrl::EndDrag(const QPoint& screen) {
  dragging_ = false;
  unsetCursor();
  if (drag_image_) drag_image_->hide();
  // Set before the signal, which carries only point and kind, so that a receiver can ask for the
  // dropped item. After a rebuild during the drag this is null, yet the signal is still sent.
  current_item_ = dragged_item_;
  dragged_item_ = nullptr;
  emit treeDrop(PackDropPoint(screen), dragged_kind_);
}

void CDoubleClkTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(event->globalPos());
  event->accept();
}
