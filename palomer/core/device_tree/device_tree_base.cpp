/*
 * Builds the area, device and channel items from lists held elsewhere, keeps their pictures in
 * step with the sessions and lets items be dragged out by mouse. AddItem ties an item to its list
 * entry through an index record the tree owns, and lookups, state updates and drags go through
 * that record. SetTreeLists comes first, as it stores the lists and loads the pictures FillTree
 * uses. Entries must stay alive while records are followed to them; RebuildTree takes in changed
 * lists by kind and id instead. A drag ends in a signal with the drop point and kind.
 */
#include "core/device_tree/device_tree_base.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "devices/device_session.h"
#include "ini/text_codec.h"
#include "ui/resource_images.h"

namespace palomer {
namespace {

// An item carries three values beside its text: the address of its index record, the number of the
// picture it shows, and a copy of its entry's id that can be read after the entry is gone.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kRecordRole = Qt::UserRole;
constexpr int kIconSize = 16;
// The drag image sits this far right of and below the mouse.
constexpr int kDragHotSpot = -15;

}  // namespace

// The field may be full to its last byte with no terminating zero, hence the bounded length. The
// bytes are decoded to UTF-8 before Qt takes them.
QString DeviceText(const char* field, std::size_t size) {
  const std::string_view bytes(field, strnlen(field, size));
  return QString::fromStdString(platform::ini::DecodeText(bytes));
}

namespace {

// The entry comes without a type, so kind must name what it really points to: a wrong kind would
// read the id out of another struct. A null entry or an unlisted kind gives -1.
std::int32_t EntryId(int kind, const void* entry) {
  if (!entry) return -1;
  switch (kind) {
    case kItemArea: return static_cast<const _GroupInfo*>(entry)->id;
    case kItemGroup: return static_cast<const _AreaInfo*>(entry)->id;
    case kItemDevice: return static_cast<const _devInfo*>(entry)->id;
    case kItemChannel: return static_cast<const _ChnlInfo*>(entry)->id;
    default: return -1;
  }
}

}  // namespace

// Stricter than having a session: one that is not logged in, or that has lost its stream, does not
// count as connected.
bool IsDeviceConnected(const _devInfo& device) {
  return device.session && device.session->IsLoggedIn() && !device.session->HasLostStream();
}

DeviceTreeBase::DeviceTreeBase(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setIconSize(QSize(kIconSize, kIconSize));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

DeviceTreeBase::~DeviceTreeBase() {
  // Items go before the records they point to; nobody hears about it.
  blockSignals(true);
  QTreeWidget::clear();
  records_.clear();
  // The drag image is a window without a parent, so Qt does not delete it along with the tree. It
  // is null when nothing was ever dragged.
  delete drag_image_;
}

std::vector<QPixmap> LoadTreeImages() {
  std::vector<QPixmap> images;
  const QImage strip = ui::LoadBitmapResource(172);
  if (strip.isNull()) return images;
  // The pictures stand side by side in one strip of 16-pixel cells, so picture 3 is cut from x =
  // 48. If the strip does not load, the list stays empty and items are shown without icons.
  for (int i = 0; i < kTreeImageCount; ++i)
    images.push_back(QPixmap::fromImage(strip.copy(i * kIconSize, 0, kIconSize, kIconSize)));
  return images;
}

void DeviceTreeBase::LoadImages() { images_ = LoadTreeImages(); }

QPixmap DeviceTreeBase::TreeImagePixmap(int index) const {
  if (index < 0 || index >= static_cast<int>(images_.size())) return QPixmap();
  return images_[static_cast<std::size_t>(index)];
}

void DeviceTreeBase::SetTreeLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  areas_ = areas;
  devices_ = devices;
  channels_ = channels;
  // Loaded once and kept for later calls; an empty result is tried again at the next call. Setting
  // the lists adds no items, that is left to FillTree.
  if (images_.empty()) LoadImages();
}

// An item without a stored address reads as 0 and so gives null, which the callers treat as no
// kind and no entry. The address is good for as long as records_ holds the record.
_IndexMap* DeviceTreeBase::Record(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<_IndexMap*>(item->data(0, kRecordRole).value<quintptr>());
}

int DeviceTreeBase::ItemKind(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  return r ? r->kind : -1;
}

_GroupInfo* DeviceTreeBase::AreaOf(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  return r && r->kind == kItemArea ? static_cast<_GroupInfo*>(r->entry) : nullptr;
}

_devInfo* DeviceTreeBase::DeviceOf(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  return r && r->kind == kItemDevice ? static_cast<_devInfo*>(r->entry) : nullptr;
}

_ChnlInfo* DeviceTreeBase::ChannelOf(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  return r && r->kind == kItemChannel ? static_cast<_ChnlInfo*>(r->entry) : nullptr;
}

// The number is kept beside the icon because an icon cannot be asked which picture it came from.
// UpdateBranchStates and the drag image rely on it.
int DeviceTreeBase::ItemImage(const QTreeWidgetItem* item) {
  if (!item) return -1;
  bool ok = false;
  const int image = item->data(0, kImageRole).toInt(&ok);
  return ok ? image : -1;
}

void DeviceTreeBase::SetItemImage(QTreeWidgetItem* item, int image) const {
  if (!item) return;
  // State updates pass over the items again and again; leaving an unchanged picture alone spares a
  // data change and a repaint each time.
  if (ItemImage(item) == image) return;
  item->setData(0, kImageRole, image);
  const QPixmap picture = TreeImagePixmap(image);
  item->setIcon(0, picture.isNull() ? QIcon() : QIcon(picture));
}

QTreeWidgetItem* DeviceTreeBase::AddItem(QTreeWidgetItem* parent, const QString& text, int image, int kind,
                                         void* entry) {
  // The record lives on the heap under a unique_ptr, so its address, which the item keeps, stays
  // the same when records_ grows.
  auto record = std::make_unique<_IndexMap>();
  record->kind = kind;
  record->entry = entry;
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
  // Names are cut to the tree's width: the tooltip gives the whole name.
  item->setToolTip(0, text);
  item->setData(0, kIdRole, EntryId(kind, entry));
  SetItemImage(item, image);
  records_.push_back(std::move(record));
  // The item joins the tree only now, with record, id and picture in place, so whatever reacts to
  // the new row finds it complete.
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

void DeviceTreeBase::ClearTree() {
  // The remembered items are forgotten before they are deleted, so a handler that runs during the
  // clear cannot follow them. The records go last because the items hold their addresses.
  current_item_ = dragged_item_ = press_item_ = nullptr;
  QTreeWidget::clear();
  records_.clear();
}

// The branch is walked before anything is deleted, because the records can be reached only through
// living items. On the way, the current, dragged and pressed items are forgotten if they lie in
// the branch.
void DeviceTreeBase::DeleteItemAndRecords(QTreeWidgetItem* item) {
  if (!item) return;
  std::vector<const _IndexMap*> gone;
  std::vector<QTreeWidgetItem*> stack{item};
  while (!stack.empty()) {
    QTreeWidgetItem* i = stack.back();
    stack.pop_back();
    if (i == current_item_) current_item_ = nullptr;
    if (i == dragged_item_) dragged_item_ = nullptr;
    if (i == press_item_) press_item_ = nullptr;
    if (const _IndexMap* r = Record(i)) gone.push_back(r);
    for (int c = 0; c < i->childCount(); ++c) stack.push_back(i->child(c));
  }
  delete item;  // takes its children along
  // Matched by address, so records of other items for the same entry stay.
  std::erase_if(records_, [&](const auto& r) { return std::find(gone.begin(), gone.end(), r.get()) != gone.end(); });
}

// Adds to what the tree holds, so a refill needs ClearTree first. Areas with a parent are skipped
// here, as InsertAreaItem reaches them from above; a nonzero first_only stops after the first
// project.
void DeviceTreeBase::FillTree(int first_only) {
  if (!areas_) return;
  for (auto& area : *areas_) {
    if (!area || area->has_parent) continue;
    InsertAreaItem(nullptr, area.get());
    if (first_only) break;
  }
  if (QTreeWidgetItem* first = topLevelItem(0)) {
    setCurrentItem(first);
    first->setExpanded(true);
  }
}

// The items are all made anew, so the view is carried over as pairs of kind and id, not as
// pointers. It has to be saved before the clear and restored after the fill.
void DeviceTreeBase::RebuildTree() {
  const ViewState state = SaveViewState();
  ClearTree();
  FillTree(0);
  RestoreViewState(state);
}

std::int32_t DeviceTreeBase::ItemId(const QTreeWidgetItem* item) {
  if (!item) return -1;
  bool ok = false;
  const int id = item->data(0, kIdRole).toInt(&ok);
  return ok ? id : -1;
}

DeviceTreeBase::ViewState DeviceTreeBase::SaveViewState() const {
  // Read from the items alone: the entries may be gone already.
  ViewState state;
  std::vector<QTreeWidgetItem*> stack;
  // Pushed last to first, so the stack gives the items back in the order the tree shows them.
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (item->isExpanded()) state.expanded.emplace_back(ItemKind(item), ItemId(item));
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  if (QTreeWidgetItem* current = currentItem()) state.current = {ItemKind(current), ItemId(current)};
  return state;
}

// An entry that left the list has no item any more and is passed over, so the state may be older
// than the lists.
void DeviceTreeBase::RestoreViewState(const ViewState& state) {
  for (const auto& [kind, id] : state.expanded)
    if (QTreeWidgetItem* item = FindItem(kind, id)) item->setExpanded(true);
  // A negative kind means there was no current item with a record to return to.
  if (state.current.first < 0) return;
  if (QTreeWidgetItem* item = FindItem(state.current.first, state.current.second)) {
    // Only the view follows: selecting again is no new choice of the operator.
    const QSignalBlocker quiet(this);
    setCurrentItem(item);
  }
}

QTreeWidgetItem* DeviceTreeBase::InsertAreaItem(QTreeWidgetItem* parent, _GroupInfo* area) {
  if (!area) return nullptr;
  QTreeWidgetItem* item = AddItem(parent, DeviceText(area->name), kImageArea, kItemArea, area);
  // Sub-areas first, then the devices, each in list order. An area that
  // names itself (or a loop of areas) as its parent is shown once.
  for (auto& sub : *areas_) {
    if (!sub || !sub->has_parent || sub->parent_id != area->id || sub.get() == area) continue;
    bool loop = false;
    // Parents are matched by id, so duplicate ids can lead back to an ancestor. Take project 1,
    // area 2 below it and a second area 1 below 2: under that second 1, area 2 matches again, but
    // the walk up finds it and the recursion ends.
    for (QTreeWidgetItem* up = item; up; up = up->parent())
      if (AreaOf(up) == sub.get()) loop = true;
    if (!loop) InsertAreaItem(item, sub.get());
  }
  if (devices_)
    for (auto& device : *devices_)
      if (device && device->area_id == area->id) InsertDeviceItem(item, device.get());
  return item;
}

// A first guess from the session pointer alone; UpdateBranchStates later checks login and stream
// as well.
int DeviceTreeBase::DeviceImageAtInsert(const _devInfo& device) const {
  return device.session ? kImageDeviceConnected : kImageDeviceOff;
}

QTreeWidgetItem* DeviceTreeBase::InsertDeviceItem(QTreeWidgetItem* parent, _devInfo* device) {
  if (!device) return nullptr;
  QTreeWidgetItem* item = AddItem(parent, DeviceText(device->display), DeviceImageAtInsert(*device), kItemDevice, device);
  // Channels are found by device_id and added in list order; a tree whose ShowsChannels() is false
  // ends at the devices.
  if (ShowsChannels() && channels_)
    for (auto& channel : *channels_)
      if (channel && channel->device_id == device->id) InsertChannelItem(item, channel.get());
  return item;
}

// Goes by the value in the entry, whereas UpdateBranchStates asks the device's session.
int DeviceTreeBase::ChannelImageAtInsert(const _ChnlInfo& channel) const {
  return channel.runtime_value ? kImageChannelLive : kImageChannelIdle;
}

QTreeWidgetItem* DeviceTreeBase::InsertChannelItem(QTreeWidgetItem* parent, _ChnlInfo* channel) {
  if (!channel) return nullptr;
  return AddItem(parent, DeviceText(channel->name), ChannelImageAtInsert(*channel), kItemChannel, channel);
}

void DeviceTreeBase::UpdateBranchStates(QTreeWidgetItem* item, int kind) {
  const _IndexMap* record = Record(item);
  // Does nothing when the item's record is missing or of another kind, so the casts below match
  // the entry's real type.
  if (!record || record->kind != kind) return;
  if (kind == kItemArea) {
    for (int i = 0; i < item->childCount(); ++i) {
      QTreeWidgetItem* child = item->child(i);
      const _IndexMap* r = Record(child);
      if (!r || !r->entry) break;
      if (r->kind == kItemArea || r->kind == kItemDevice) UpdateBranchStates(child, r->kind);
    }
    return;
  }
  if (kind != kItemDevice) return;
  const _devInfo* device = static_cast<const _devInfo*>(record->entry);
  if (!device) return;
  // A device shown as reachable keeps that picture while it is not connected, as this function has
  // no way to test it; any other picture falls back to off.
  if (IsDeviceConnected(*device))
    SetItemImage(item, kImageDeviceConnected);
  else if (ItemImage(item) != kImageDeviceReachable)
    SetItemImage(item, kImageDeviceOff);
  // Whether a channel is live is asked of the session, so without one the channel pictures are
  // left as they are.
  if (!device->session) return;
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    const _IndexMap* r = Record(child);
    if (!r || !r->entry) break;
    if (r->kind != kItemChannel) continue;
    const auto* channel = static_cast<const _ChnlInfo*>(r->entry);
    SetItemImage(child, device->session->IsLive(channel->channel) ? kImageChannelLive : kImageChannelIdle);
  }
}

// Changes pictures in place and makes no items, so selection and expansion stay. It reads the
// entries, so after entries were removed from the lists the tree must be rebuilt first.
void DeviceTreeBase::UpdateItemStates() {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    const _IndexMap* r = Record(top);
    if (r) UpdateBranchStates(top, r->kind);
  }
}

std::vector<QTreeWidgetItem*> DeviceTreeBase::DeviceItems() const {
  std::vector<QTreeWidgetItem*> out;
  std::vector<QTreeWidgetItem*> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (ItemKind(item) == kItemDevice) out.push_back(item);
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return out;
}

// Compares the id in the entry itself, not the item's copy, so an id changed since the insert is
// found under its new value, and the entries must be alive. Of several matches the topmost in the
// tree is returned.
QTreeWidgetItem* DeviceTreeBase::FindItem(int kind, std::int32_t id) const {
  std::vector<QTreeWidgetItem*> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    const _IndexMap* r = Record(item);
    if (r && r->kind == kind && r->entry && EntryId(kind, r->entry) == id) return item;
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return nullptr;
}

// Packs x into the high and y into the low 16 bits. Screens left of or above the main one give
// negative values: (-10, 20) becomes 0xFFF60014. The cut to 16 bits keeps a negative y from
// filling the upper half with ones.
std::uint32_t DeviceTreeBase::PackDropPoint(const QPoint& screen) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.x())) << 16 |
         static_cast<std::uint16_t>(screen.y());
}

QPoint DeviceTreeBase::UnpackDropPoint(std::uint32_t packed) {
  // The signed 16-bit casts bring the minus back: 0xFFF6 reads as -10 again. Coordinates from
  // -32768 to 32767 survive the round trip.
  return QPoint(static_cast<std::int16_t>(packed >> 16), static_cast<std::int16_t>(packed & 0xFFFF));
}

// --- Dragging items out of the tree --------------------------------------

void DeviceTreeBase::mousePressEvent(QMouseEvent* event) {
  press_item_ = nullptr;
  if (event->button() == Qt::LeftButton) {
    // Null when the press hits empty space, and then no drag can start from it.
    press_item_ = itemAt(event->position().toPoint());
    press_point_ = event->position().toPoint();
  }
  QTreeWidget::mousePressEvent(event);
}

void DeviceTreeBase::mouseMoveEvent(QMouseEvent* event) {
  const QPoint screen = viewport()->mapToGlobal(event->position().toPoint());
  if (dragging_) {
    // Subtracting the negative hot spot moves the image away from the mouse: at (100, 200) it
    // stands at (115, 215).
    if (drag_image_) drag_image_->move(screen - QPoint(kDragHotSpot, kDragHotSpot));
    // Moves during a drag are kept from the base class, which would otherwise treat them as its
    // own mouse selection.
    event->accept();
    return;
  }
  if ((event->buttons() & Qt::LeftButton) && press_item_ &&
      (event->position().toPoint() - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
    QTreeWidgetItem* item = press_item_;
    // One press gets one try: if the item's kind is not in drag_kinds_, further moves go to the
    // base class until the next press.
    press_item_ = nullptr;
    const int kind = ItemKind(item);
    if (std::find(drag_kinds_.begin(), drag_kinds_.end(), kind) != drag_kinds_.end()) {
      BeginDrag(item, screen);
      event->accept();
      return;
    }
  }
  QTreeWidget::mouseMoveEvent(event);
}

void DeviceTreeBase::mouseReleaseEvent(QMouseEvent* event) {
  press_item_ = nullptr;
  // Releasing another button does not end the drag.
  if (dragging_ && event->button() == Qt::LeftButton) {
    EndDrag(viewport()->mapToGlobal(event->position().toPoint()));
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void DeviceTreeBase::BeginDrag(QTreeWidgetItem* item, const QPoint& screen) {
  dragged_item_ = item;
  // current_item_ is the tree's own note, apart from Qt's currentItem(); it stays free for EndDrag
  // to fill with the dragged item.
  current_item_ = nullptr;
  setCurrentItem(item);
  // The drag image: the item's picture and text in a small frameless window.
  QPixmap picture = TreeImagePixmap(ItemImage(item));
  const QString text = item->text(0);
  const QFontMetrics metrics(font());
  // Room for the 16-pixel picture, a gap of 4, the text and 4 more at the right: a text 50 wide
  // gives 74. The text is drawn from x = 20, just after the gap.
  const QSize size(16 + 4 + metrics.horizontalAdvance(text) + 4, std::max(16, metrics.height()) + 2);
  QPixmap image(size);
  image.fill(QColor(37, 43, 52));
  {
    QPainter p(&image);
    if (!picture.isNull()) p.drawPixmap(1, (size.height() - 16) / 2, picture);
    p.setPen(QColor(198, 197, 200));
    p.drawText(QRect(20, 0, size.width() - 20, size.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
  // Made at the first drag and then reused. It lets mouse events through, so it does not catch
  // those meant for what lies below it.
  if (!drag_image_) {
    drag_image_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    drag_image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  drag_image_->setPixmap(image);
  drag_image_->resize(size);
  drag_image_->move(screen - QPoint(kDragHotSpot, kDragHotSpot));
  drag_image_->show();
  dragging_ = true;
  // Kept apart from the item, so the drop can still tell the kind if the item is deleted during
  // the drag.
  dragged_kind_ = ItemKind(item);
  setCursor(Qt::DragMoveCursor);
}

void DeviceTreeBase::EndDrag(const QPoint& screen) {
  dragging_ = false;
  unsetCursor();
  if (drag_image_) drag_image_->hide();
  // The signal carries just point and kind, so a receiver finds the dragged item here; it is null
  // if the item was deleted meanwhile. The drag state is cleared before the emit, so a receiver
  // that rebuilds the tree or opens a dialog meets no drag under way.
  current_item_ = dragged_item_;
  dragged_item_ = nullptr;
  emit itemDropped(PackDropPoint(screen), dragged_kind_);
}

}  // namespace palomer
