/*
 * Builds tree items from area, device and channel lists held by pointer, and keeps the items'
 * pictures in step with the sessions. Each item stores the address of an index record, which gives
 * its kind and its list entry, and the number of its picture. Filling descends from areas to
 * sub-areas, devices and channels; the update methods walk the finished items and change pictures
 * only. The items refer to the entries directly, so the tree has to be cleared or rebuilt before
 * listed entries are destroyed.
 */
#include "core/device_tree_base.h"

#include <QImage>
#include <cstring>
#include <string_view>

#include "ini/text_codec.h"
#include "ui/resource_images.h"

namespace palomer {
namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kRecordRole = Qt::UserRole;
constexpr int kIconSize = 16;

}  // namespace

QString DeviceText(const char* field, std::size_t size) {
  // A field may be filled to its last byte without a terminating zero. strnlen stops at `size`
  // then, so nothing behind the field is read.
  const std::string_view bytes(field, strnlen(field, size));
  return QString::fromStdString(platform::ini::DecodeText(bytes));
}

// A session object alone does not count as connected; it must be logged in as well.
bool IsDeviceConnected(const _devInfo& device) { return device.session && device.session->IsLoggedIn(); }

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
}

void DeviceTreeBase::LoadImages() {
  images_.clear();
  const QImage strip = ui::LoadBitmapResource(172);
  if (strip.isNull()) return;
  // The strip holds square pictures side by side: picture 3 is cut out from x 48 to 63.
  for (int i = 0; i < kTreeImageCount; ++i)
    images_.push_back(QPixmap::fromImage(strip.copy(i * kIconSize, 0, kIconSize, kIconSize)));
}

QPixmap DeviceTreeBase::TreeImagePixmap(int index) const {
  if (index < 0 || index >= static_cast<int>(images_.size())) return QPixmap();
  return images_[static_cast<std::size_t>(index)];
}

void DeviceTreeBase::SetTreeLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  areas_ = areas;
  devices_ = devices;
  channels_ = channels;
  // Pictures are loaded before the first items need them. If the strip could not be loaded,
  // images_ is still empty and the next call tries again.
  if (images_.empty()) LoadImages();
}

_IndexMap* DeviceTreeBase::Record(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  // The address is stored as an integer in the item's data. An item without that data yields 0 and
  // so a null record.
  return reinterpret_cast<_IndexMap*>(item->data(0, kRecordRole).value<quintptr>());
}

int DeviceTreeBase::ItemKind(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  return r ? r->kind : -1;
}

_GroupInfo* DeviceTreeBase::AreaOf(const QTreeWidgetItem* item) {
  const _IndexMap* r = Record(item);
  // `entry` is an untyped pointer, so the kind has to be checked before the cast. DeviceOf and
  // ChannelOf keep the same rule.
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

int DeviceTreeBase::ItemImage(const QTreeWidgetItem* item) {
  if (!item) return -1;
  bool ok = false;
  const int image = item->data(0, kImageRole).toInt(&ok);
  return ok ? image : -1;
}

void DeviceTreeBase::SetItemImage(QTreeWidgetItem* item, int image) const {
  if (!item) return;
  // An unchanged number returns here, so the repeated state updates do not set icons again
  // needlessly.
  if (ItemImage(item) == image) return;
  item->setData(0, kImageRole, image);
  const QPixmap picture = TreeImagePixmap(image);
  item->setIcon(0, picture.isNull() ? QIcon() : QIcon(picture));
}

QTreeWidgetItem* DeviceTreeBase::AddItem(QTreeWidgetItem* parent, const QString& text, int image, int kind,
                                         void* entry) {
  auto record = std::make_unique<_IndexMap>();
  record->kind = kind;
  record->entry = entry;
  auto* item = new QTreeWidgetItem(QStringList{text});
  // The record lives on the heap, so its address stays valid when records_ grows or the owning
  // pointer moves into it below.
  item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
  SetItemImage(item, image);
  records_.push_back(std::move(record));
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

void DeviceTreeBase::ClearTree() {
  // Items go before their records, so that no item is left pointing to a freed record.
  QTreeWidget::clear();
  records_.clear();
}

void DeviceTreeBase::FillTree(int first_only) {
  if (!areas_) return;
  for (auto& area : *areas_) {
    // Areas with a parent are skipped here and reached through InsertAreaItem instead. Skipped
    // entries do not use up first_only, which stops after the first area really inserted.
    if (!area || area->has_parent) continue;
    InsertAreaItem(nullptr, area.get());
    if (first_only) break;
  }
  if (QTreeWidgetItem* first = topLevelItem(0)) {
    setCurrentItem(first);
    first->setExpanded(true);
  }
}

void DeviceTreeBase::RebuildTree() {
  ClearTree();
  FillTree(0);
}

// Calls itself for sub-areas, so a whole branch is finished before the next one starts. areas_
// must be set, which FillTree checks before it calls.
QTreeWidgetItem* DeviceTreeBase::InsertAreaItem(QTreeWidgetItem* parent, _GroupInfo* area) {
  if (!area) return nullptr;
  QTreeWidgetItem* item = AddItem(parent, DeviceText(area->name), kImageArea, kItemArea, area);
  // Sub-areas first, then the devices, each in list order. An area that
  // names itself (or a loop of areas) as its parent is shown once.
  for (auto& sub : *areas_) {
    if (!sub || !sub->has_parent || sub->parent_id != area->id || sub.get() == area) continue;
    // Walks up from the new item and compares entries, not identifiers. Example: top area 1 holds
    // area 2, which holds another area numbered 1. Under that one area 2 matches again, but it is
    // found among the ancestors and the recursion ends.
    bool loop = false;
    for (QTreeWidgetItem* up = item; up; up = up->parent())
      if (AreaOf(up) == sub.get()) loop = true;
    if (!loop) InsertAreaItem(item, sub.get());
  }
  if (devices_)
    for (auto& device : *devices_)
      if (device && device->area_id == area->id) InsertDeviceItem(item, device.get());
  return item;
}

QTreeWidgetItem* DeviceTreeBase::InsertDeviceItem(QTreeWidgetItem* parent, _devInfo* device) {
  if (!device) return nullptr;
  const int image = device->session ? kImageDeviceConnected : kImageDeviceOff;
  QTreeWidgetItem* item = AddItem(parent, DeviceText(device->display), image, kItemDevice, device);
  if (ShowsChannels() && channels_)
    for (auto& channel : *channels_)
      if (channel && channel->device_id == device->id) InsertChannelItem(item, channel.get());
  return item;
}

int DeviceTreeBase::ChannelImageAtInsert(const _ChnlInfo& channel) const {
  // At insertion the picture follows the entry's own runtime_value; UpdateBranchStates later asks
  // the session instead.
  return channel.runtime_value ? kImageChannelLive : kImageChannelIdle;
}

QTreeWidgetItem* DeviceTreeBase::InsertChannelItem(QTreeWidgetItem* parent, _ChnlInfo* channel) {
  if (!channel) return nullptr;
  return AddItem(parent, DeviceText(channel->name), ChannelImageAtInsert(*channel), kItemChannel, channel);
}

void DeviceTreeBase::UpdateBranchStates(QTreeWidgetItem* item, int kind) {
  const _IndexMap* record = Record(item);
  // `kind` is what the caller expects the item to be; a mismatch leaves the branch untouched.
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
  // A device that is not connected keeps the reachable picture that a probe may have given it. Any
  // other picture, such as the connected one after a lost login, changes to off.
  if (IsDeviceConnected(*device))
    SetItemImage(item, kImageDeviceConnected);
  else if (ItemImage(item) != kImageDeviceReachable)
    SetItemImage(item, kImageDeviceOff);
  // Without a session there is nothing to ask about channels, so their pictures stay as they are.
  if (!device->session) return;
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    const _IndexMap* r = Record(child);
    if (!r || !r->entry) break;
    if (r->kind != kItemChannel) continue;
    const auto* channel = static_cast<const _ChnlInfo*>(r->entry);
    SetItemImage(child, device->session->IsChannelLive(channel->channel) ? kImageChannelLive : kImageChannelIdle);
  }
}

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
  // Pushing in reverse makes the stack hand items out from top to bottom. With top items A and B,
  // B is pushed first, so A and everything below it come out before B.
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (ItemKind(item) == kItemDevice) out.push_back(item);
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return out;
}

QTreeWidgetItem* DeviceTreeBase::FindItem(int kind, std::int32_t id) const {
  std::vector<QTreeWidgetItem*> stack;
  for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    const _IndexMap* r = Record(item);
    // The kind decides which type `entry` is cast to and whose identifiers are compared, so an
    // area and a channel with equal identifiers are not confused. The first match in tree order
    // wins.
    if (r && r->kind == kind && r->entry) {
      std::int32_t item_id = -1;
      switch (kind) {
        case kItemArea: item_id = static_cast<const _GroupInfo*>(r->entry)->id; break;
        case kItemGroup: item_id = static_cast<const _AreaInfo*>(r->entry)->id; break;
        case kItemDevice: item_id = static_cast<const _devInfo*>(r->entry)->id; break;
        case kItemChannel: item_id = static_cast<const _ChnlInfo*>(r->entry)->id; break;
        default: break;
      }
      if (item_id == id) return item;
    }
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return nullptr;
}

}  // namespace palomer
