/*
 * Fills and edits trees over lists that the trees point at but do not own. An item carries a
 * record with a kind and a pointer to its list entry, and that record is the way back from a
 * clicked or dragged item to the data. SetLists has to come before filling, as the channels of a
 * group are looked up in the lists by id. The group trees work on groups and their channel ids;
 * the device manager's tree also removes entries from the lists; the remaining trees only choose
 * what is shown or dragged.
 */
#include "core/device_manager/index_tree_ctrl.h"

#include <QMenu>
#include <algorithm>

#include "base_services/lang_texts.h"
#include "ui/menu_resources.h"
#include "ui/menu_x.h"

using palomer::_AreaInfo;
using palomer::_ChnlInfo;
using palomer::_devInfo;
using palomer::_GroupInfo;

namespace palomer {

// Compacts each group in place. `kept` never runs ahead of `i`, so an id is read before its slot
// can be overwritten. With channels 5 and 9 present, the ids 5, 7, 9 become 5, 9 and the count 2;
// the slots behind the count keep their old values and must not be read. Null groups are skipped
// and null channels match nothing.
void CleanUpGroupReferences(GroupList& groups, const std::vector<std::unique_ptr<_ChnlInfo>>& channels) {
  auto exists = [&](std::int32_t id) {
    return std::any_of(channels.begin(), channels.end(), [id](const auto& c) { return c && c->id == id; });
  };
  for (auto& g : groups) {
    if (!g) continue;
    // The stored count is bounded before it serves as a loop limit; a negative one becomes 0 and
    // empties the group.
    const int count = std::clamp(g->count, 0, kMaxGroupChannels);
    int kept = 0;
    for (int i = 0; i < count; ++i)
      if (exists(g->channel_ids[i])) g->channel_ids[kept++] = g->channel_ids[i];
    g->count = kept;
  }
}

}  // namespace palomer

namespace {

// Loads a menu resource into a new plain menu of `owner`; null when there
// is no such resource.
QMenu* LoadPlainMenu(QWidget* owner, int id) {
  // The owner is the parent and frees a loaded menu; only one that failed to load is deleted here.
  auto* menu = new QMenu(owner);
  if (palomer::ui::LoadMenuResource(*menu, id)) return menu;
  delete menu;
  return nullptr;
}

}  // namespace

// --- Group trees -------------------------------------------------------------

IndexGroupTree::IndexGroupTree(QWidget* parent) : palomer::DeviceTreeBase(parent) {}

void IndexGroupTree::SetGroupLists(palomer::GroupList* groups, ChannelList* channels) {
  groups_ = groups;
  // A group tree has no areas or devices, so only the channel list is passed on, for resolving
  // ids.
  SetTreeLists(nullptr, nullptr, channels);
}

_AreaInfo* IndexGroupTree::GroupOf(const QTreeWidgetItem* item) {
  const palomer::_IndexMap* r = Record(item);
  // The kind is tested before the cast because it alone tells what type the entry has; a channel's
  // item gives null.
  return r && r->kind == palomer::kItemGroup ? static_cast<_AreaInfo*>(r->entry) : nullptr;
}

QTreeWidgetItem* IndexGroupTree::InsertChannelItem(QTreeWidgetItem* group_item, _ChnlInfo* channel) {
  if (!group_item || !channel) return nullptr;
  return AddItem(group_item, palomer::DeviceText(channel->name), ChannelImageAtInsert(*channel),
                 palomer::kItemChannel, channel);
}

QTreeWidgetItem* IndexGroupTree::InsertGroupItem(_AreaInfo* group) {
  if (!group) return nullptr;
  QTreeWidgetItem* item = AddItem(nullptr, palomer::DeviceText(group->name), palomer::kImageArea,
                                  palomer::kItemGroup, group);
  // The bounded count is written back to the group itself. Ids without a channel get no item, so
  // the item can have fewer children than the count says.
  group->count = std::clamp(group->count, 0, palomer::kMaxGroupChannels);
  for (int i = 0; i < group->count; ++i)
    if (_ChnlInfo* channel = FindChannel(group->channel_ids[i])) InsertChannelItem(item, channel);
  return item;
}

void IndexGroupTree::FillTree() {
  if (groups_)
    for (auto& g : *groups_) InsertGroupItem(g.get());
  if (QTreeWidgetItem* first = topLevelItem(0)) {
    setCurrentItem(first);
    first->setExpanded(true);
  }
}

void IndexGroupTree::RebuildTree() {
  // Runs before the refill and changes the groups themselves: references to vanished channels are
  // dropped for good, and FillTree then finds a channel for every id left.
  if (groups_ && Channels()) palomer::CleanUpGroupReferences(*groups_, *Channels());
  ClearTree();
  FillTree();
}

int IndexGroupTree::GetGroupChannelCount(QTreeWidgetItem* item) const { return item ? item->childCount() : 0; }

_ChnlInfo* IndexGroupTree::FindChannel(std::int32_t channel_id) const {
  if (!Channels()) return nullptr;
  for (auto& c : *Channels())
    if (c && c->id == channel_id) return c.get();
  return nullptr;
}

CIndexTreeCtrl_A::CIndexTreeCtrl_A(QWidget* parent) : IndexGroupTree(parent) {
  EnableItemDrag({palomer::kItemGroup, palomer::kItemChannel});
  connect(this, &palomer::DeviceTreeBase::itemDropped, this, &CIndexTreeCtrl_A::groupDrop);
}

bool CIndexTreeCtrl_A::SetLists(palomer::GroupList* groups, ChannelList* channels) {
  SetGroupLists(groups, channels);
  // Loaded once and kept when later calls bring other lists. After a failed load menu_ is still
  // null, so the next call tries again.
  if (!menu_) menu_ = LoadPlainMenu(this, 176);
  return menu_ != nullptr;
}

// A channel can be in several groups; the first in tree order is taken. expanded_parent_ remembers
// the group this method opened last, and only that one is closed when the selection moves to
// another group or the channel is not found.
int CIndexTreeCtrl_A::SelectChannel(std::int32_t channel_id) {
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < topLevelItemCount() && !found; ++i) {
    QTreeWidgetItem* group = topLevelItem(i);
    for (int j = 0; j < group->childCount(); ++j) {
      const _ChnlInfo* c = ChannelOf(group->child(j));
      if (c && c->id == channel_id) {
        found = group->child(j);
        break;
      }
    }
  }
  if (!found) {
    if (expanded_parent_) expanded_parent_->setExpanded(false);
    expanded_parent_ = nullptr;
    setCurrentItem(nullptr);
    return 0;
  }
  if (found->parent() != expanded_parent_) {
    if (expanded_parent_) expanded_parent_->setExpanded(false);
    expanded_parent_ = found->parent();
  }
  // Also runs when the group is the same as last time, since the operator may have collapsed it in
  // between.
  expanded_parent_->setExpanded(true);
  setCurrentItem(found);
  return 1;
}

_ChnlInfo* CIndexTreeCtrl_A::GetDraggedChannel() const { return ChannelOf(CurrentActionItem()); }

_AreaInfo* CIndexTreeCtrl_A::GetDraggedGroup() const { return GroupOf(CurrentActionItem()); }

CIndexTreeCtrl_AA::CIndexTreeCtrl_AA(QWidget* parent) : IndexGroupTree(parent) {}

bool CIndexTreeCtrl_AA::SetLists(palomer::GroupList* groups, ChannelList* channels) {
  // Refused before anything is stored, so lists set earlier stay in use.
  if (!groups || !channels) return false;
  SetGroupLists(groups, channels);
  // One call loads one kind of menu, the owner-drawn or the plain one, and the result speaks for
  // that kind alone.
  if (palomer::LanguageIndexFromEnvironment() == palomer::kLangRussian) {
    if (!alt_menu_) {
      alt_menu_ = new CMenuX(this);
      if (!alt_menu_->LoadMenu(200)) {
        delete alt_menu_;
        alt_menu_ = nullptr;
      }
    }
    return alt_menu_ != nullptr;
  }
  if (!menu_) menu_ = LoadPlainMenu(this, 200);
  return menu_ != nullptr;
}

QMenu* CIndexTreeCtrl_AA::GetPopupMenu() const { return alt_menu_ ? alt_menu_ : menu_; }

int CIndexTreeCtrl_AA::DeleteItemWithData(QTreeWidgetItem* item) {
  if (!item) return 0;
  // The groups are not changed by this method, so a channel whose id is still in its group comes
  // back with the next rebuild.
  DeleteItemAndRecords(item);
  return 1;
}

int CIndexTreeCtrl_AA::DeleteGroupItem(QTreeWidgetItem* item) {
  if (!item) return 0;
  _AreaInfo* group = GroupOf(item);
  // The group is found by address, not by id. For an item that is no group nothing is erased here
  // and only the item goes.
  if (group && Groups()) std::erase_if(*Groups(), [group](const auto& g) { return g.get() == group; });
  DeleteItemAndRecords(item);  // the channel items go with it; the channels stay
  return 1;
}

// --- Device manager's tree -------------------------------------------------

CIndexTreeCtrl_BB::CIndexTreeCtrl_BB(QWidget* parent) : palomer::DeviceTreeBase(parent) {}

CIndexTreeCtrl_BB::~CIndexTreeCtrl_BB() = default;

bool CIndexTreeCtrl_BB::SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  SetTreeLists(areas, devices, channels);
  if (!menu_) menu_ = LoadPlainMenu(this, 198);
  if (!alt_menu_ && palomer::LanguageIndexFromEnvironment() == palomer::kLangRussian) {
    alt_menu_ = new CMenuX(this);
    if (!alt_menu_->LoadMenu(198)) {
      delete alt_menu_;
      alt_menu_ = nullptr;
    }
  }
  // The plain menu alone decides the result, even with the Russian interface; if the owner-drawn
  // one fails, its slot is just null.
  return menu_ != nullptr;
}

int CIndexTreeCtrl_BB::ChannelImageAtInsert(const _ChnlInfo& channel) const {
  // The picture is chosen at insertion, so switching the schedule view does not by itself change
  // items already in the tree.
  if (schedule_view_ && channel.schedule_flag) return palomer::kImageChannelLive;
  return palomer::DeviceTreeBase::ChannelImageAtInsert(channel);
}

QTreeWidgetItem* CIndexTreeCtrl_BB::InsertTopArea(_GroupInfo* area) {
  if (!area || area->has_parent) return nullptr;
  return palomer::DeviceTreeBase::InsertAreaItem(nullptr, area);
}

QTreeWidgetItem* CIndexTreeCtrl_BB::InsertAreaItem(QTreeWidgetItem* parent, _GroupInfo* area) {
  if (!area) return nullptr;
  // An area without a parent goes to the root whatever `parent` is. Any other must be offered the
  // item of its own parent: an area with parent_id 3 below the item of area 5 gives null.
  if (!area->has_parent) return InsertTopArea(area);
  const _GroupInfo* parent_area = AreaOf(parent);
  if (!parent_area || parent_area->id != area->parent_id) return nullptr;
  // The qualified name is needed: a plain call would come back to this method without end.
  return palomer::DeviceTreeBase::InsertAreaItem(parent, area);
}

QTreeWidgetItem* CIndexTreeCtrl_BB::InsertDeviceItem(QTreeWidgetItem* area_item, _devInfo* device) {
  const _GroupInfo* area = AreaOf(area_item);
  // The area shown by the item must be the one the device names, so the tree cannot show a device
  // in an area its record contradicts.
  if (!area || !device || area->id != device->area_id) return nullptr;
  return palomer::DeviceTreeBase::InsertDeviceItem(area_item, device);
}

int CIndexTreeCtrl_BB::DeleteDeviceItem(QTreeWidgetItem* item) {
  const _devInfo* device = DeviceOf(item);
  if (!item) return 0;
  if (device && device->session && !closer_) return 0;  // a session nobody can end stays with its entry
  // Taken now because the item no longer leads to the device once it is deleted. With -1, for an
  // item that shows no device, the lists are left alone.
  const std::int32_t id = device ? device->id : -1;
  DeleteItemAndRecords(item);  // items and records go first: they point at the entries
  if (id >= 0 && Devices() && Channels()) palomer::RemoveDevice(*Devices(), *Channels(), id, closer_);
  return 1;
}

int CIndexTreeCtrl_BB::DeleteAreaItem(QTreeWidgetItem* item) {
  const _GroupInfo* area = AreaOf(item);
  if (!item) return 0;
  const std::int32_t id = area ? area->id : -1;
  // Asked before anything is removed, so a refusal leaves tree and lists whole. The whole branch
  // counts: one connected device in a sub-area is enough to refuse when no closer is set.
  if (id >= 0 && Areas() && Devices() && !closer_ &&
      palomer::HasConnectedDevice(*Areas(), *Devices(), id, /*whole_branch=*/true))
    return 0;
  DeleteItemAndRecords(item);
  if (id >= 0 && Areas() && Devices() && Channels())
    palomer::RemoveArea(*Areas(), *Devices(), *Channels(), id, closer_);
  return 1;
}

_ChnlInfo* CIndexTreeCtrl_BB::FindChannel(std::int32_t channel_id) const {
  if (!Channels()) return nullptr;
  for (auto& c : *Channels())
    if (c && c->id == channel_id) return c.get();
  return nullptr;
}

void CIndexTreeCtrl_BB::UpdateItemStates() {
  // The pictures chosen at insertion have to stand in schedule view, so the shared update is not
  // run.
  if (schedule_view_) return;
  palomer::DeviceTreeBase::UpdateItemStates();
}

// --- Playback and remote setup tree; map editor tree -------------------------

CIndexTreeCtrl_C::CIndexTreeCtrl_C(QWidget* parent) : palomer::DeviceTreeBase(parent) {}

int CIndexTreeCtrl_C::SetLists(AreaList* areas, DeviceList* devices) {
  // No channel list is needed, as this tree shows areas and devices only.
  SetTreeLists(areas, devices, nullptr);
  return 1;
}

CIndexTreeCtrl_D::CIndexTreeCtrl_D(QWidget* parent) : palomer::DeviceTreeBase(parent) {
  // Only channels can be dragged, so a drop reported through treeDrop concerns a channel.
  EnableItemDrag({palomer::kItemChannel});
  connect(this, &palomer::DeviceTreeBase::itemDropped, this, &CIndexTreeCtrl_D::treeDrop);
}

int CIndexTreeCtrl_D::SetLists(AreaList* areas, DeviceList* devices, ChannelList* channels) {
  SetTreeLists(areas, devices, channels);
  return 1;
}

_ChnlInfo* CIndexTreeCtrl_D::GetSelectedChannel() const { return ChannelOf(CurrentActionItem()); }
