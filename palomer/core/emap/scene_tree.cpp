/*
 * Fills a tree widget from the map index and maps each item back to its scene or mark. Items hold
 * the address of a small kind/record struct kept in records_, so an item and its struct must go
 * together; DeleteItemAndRecords does that for single removals and for Clear. Bulk filling and
 * scene insertion go through AddEntries, which turns a depth-tagged list into nested items.
 * SetLists has to come before Refill or any scene insertion, since without an index these add
 * nothing. The editor's tree adds a popup menu and removes from the tree first, then from the
 * index.
 */
#include "core/emap/scene_tree.h"

#include <QMenu>
#include <algorithm>
#include <cstring>

#include "core/device_tree/device_tree_base.h"
#include "ui/menu_resources.h"

namespace palomer {
namespace {
constexpr int kRecordRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

SceneTreeBase::SceneTreeBase(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(16, 16));
}

void SceneTreeBase::SetLists(EMapIndex* index) {
  // Only the pointer changes here: items already in the tree still point at records of the earlier
  // index until Refill or Clear runs.
  index_ = index;
  if (images_.empty()) images_ = LoadTreeImages();
}

_EMapInfo* SceneTreeBase::Info(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  // An item without this data yields 0, hence null, which SceneOf and MarkOf pass on.
  return reinterpret_cast<_EMapInfo*>(item->data(0, kRecordRole).value<quintptr>());
}

_SceneInfo* SceneTreeBase::SceneOf(const QTreeWidgetItem* item) {
  const _EMapInfo* info = Info(item);
  // The record is an untyped pointer, so kind must be tested before the cast; a mark item gives
  // null here.
  return info && info->kind == kEMapScene ? static_cast<_SceneInfo*>(info->record) : nullptr;
}

_EmapChnlInfo* SceneTreeBase::MarkOf(const QTreeWidgetItem* item) {
  const _EMapInfo* info = Info(item);
  return info && info->kind == kEMapMark ? static_cast<_EmapChnlInfo*>(info->record) : nullptr;
}

int SceneTreeBase::ItemImage(const QTreeWidgetItem* item) {
  return item ? item->data(0, kImageRole).toInt() : -1;
}

QTreeWidgetItem* SceneTreeBase::AddItem(QTreeWidgetItem* parent, const char* name, std::size_t size, int image,
                                        int kind, void* record) {
  auto* item = new QTreeWidgetItem();
  // The name is a fixed-size array that may be filled to its end without a terminator, so the
  // length is capped at the array's size.
  item->setText(0, QString::fromUtf8(name, static_cast<int>(strnlen(name, size))));
  if (image >= 0 && image < static_cast<int>(images_.size())) item->setIcon(0, QIcon(images_[static_cast<std::size_t>(image)]));
  item->setData(0, kImageRole, image);
  auto info = std::make_unique<_EMapInfo>();
  info->kind = kind;
  info->record = record;
  item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(info.get())));
  // Moving the unique_ptr leaves the struct at its heap address, so the address stored in the item
  // stays valid when the vector grows.
  records_.push_back(std::move(info));
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

QTreeWidgetItem* SceneTreeBase::AddEntries(QTreeWidgetItem* parent, const std::vector<SceneTreeEntry>& entries) {
  // parents[d] is the item entries of depth d + 1 hang below.
  std::vector<QTreeWidgetItem*> parents;
  QTreeWidgetItem* first = nullptr;
  // Depths count from the first entry, so a subtree that starts at depth 2 still hangs its first
  // item directly under `parent`.
  int base = entries.empty() ? 0 : entries.front().depth;
  for (const SceneTreeEntry& e : entries) {
    const int depth = e.depth - base;
    if (depth < 0) continue;
    QTreeWidgetItem* under = depth == 0 ? parent : parents[static_cast<std::size_t>(depth - 1)];
    QTreeWidgetItem* item =
        e.scene ? AddItem(under, e.scene->NAME, sizeof e.scene->NAME, kSceneImage, kEMapScene, e.scene)
                : AddItem(under, e.mark->NAME, sizeof e.mark->NAME, kMarkImage, kEMapMark, e.mark);
    if (!first) first = item;
    if (e.scene) {
      // Shrinking drops the deeper levels of the previous branch. With scene depths 0, 1, 2, 1 the
      // second depth-1 scene cuts the list from three items to two and replaces the last. Marks
      // are not entered, as nothing hangs below them.
      parents.resize(static_cast<std::size_t>(depth) + 1);
      parents[static_cast<std::size_t>(depth)] = item;
    }
  }
  return first;
}

void SceneTreeBase::Clear() {
  // Runs backwards because each deletion shifts the indexes of the top items after it.
  for (int i = topLevelItemCount() - 1; i >= 0; --i) DeleteItemAndRecords(topLevelItem(i));
  records_.clear();
}

void SceneTreeBase::Refill() {
  Clear();
  if (!index_) return;
  // One walk over every top scene: a scene is placed only once in the tree.
  const std::vector<SceneTreeEntry> order = SceneTreeOrder(*index_);
  std::size_t i = 0;
  while (i < order.size()) {
    // Cuts the walk into one slice per top scene: depths 0, 1, 2, 0, 1 give entries 0 to 2, then 3
    // to 4.
    std::size_t end = i + 1;
    while (end < order.size() && order[end].depth > 0) ++end;
    AddEntries(nullptr, std::vector<SceneTreeEntry>(order.begin() + static_cast<std::ptrdiff_t>(i),
                                                    order.begin() + static_cast<std::ptrdiff_t>(end)));
    i = end;
  }
}

QTreeWidgetItem* SceneTreeBase::InsertScene(_SceneInfo* scene) {
  if (!index_ || !scene || scene->TYPE != 0) return nullptr;
  return AddEntries(nullptr, SceneSubtree(*index_, scene));
}

QTreeWidgetItem* SceneTreeBase::InsertChildScene(QTreeWidgetItem* parent, _SceneInfo* scene) {
  if (!index_ || !parent || !scene) return nullptr;
  return AddEntries(parent, SceneSubtree(*index_, scene));
}

QTreeWidgetItem* SceneTreeBase::InsertMark(QTreeWidgetItem* scene_item, _EmapChnlInfo* mark) {
  if (!scene_item || !mark) return nullptr;
  return AddItem(scene_item, mark->NAME, sizeof mark->NAME, kMarkImage, kEMapMark, mark);
}

QTreeWidgetItem* SceneTreeBase::FindMarkItem(const QTreeWidgetItem* parent, const _EmapChnlInfo* mark) {
  if (!parent || !mark) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i)
    if (MarkOf(parent->child(i)) == mark) return parent->child(i);
  return nullptr;
}

bool SceneTreeBase::SelectMarkItem(const _EmapChnlInfo* mark) {
  QTreeWidgetItem* selected = currentItem();
  if (!selected) return false;
  // For a selected mark the search covers its siblings. With neither kind selected this is null,
  // which FindMarkItem answers with null, so scene_item is set once an item is found.
  QTreeWidgetItem* scene_item = SceneOf(selected) ? selected : MarkOf(selected) ? selected->parent() : nullptr;
  QTreeWidgetItem* item = FindMarkItem(scene_item, mark);
  if (!item) return false;
  scene_item->setExpanded(true);
  setCurrentItem(item);
  return true;
}

void SceneTreeBase::DeleteItemAndRecords(QTreeWidgetItem* item) {
  if (!item) return;
  std::vector<const _EMapInfo*> gone;
  std::vector<QTreeWidgetItem*> stack{item};
  while (!stack.empty()) {
    QTreeWidgetItem* i = stack.back();
    stack.pop_back();
    // Collected while the items still exist, because the addresses can only be read from them.
    if (const _EMapInfo* r = Info(i)) gone.push_back(r);
    for (int c = 0; c < i->childCount(); ++c) stack.push_back(i->child(c));
  }
  delete item;  // takes its children along; the records go after the items
  std::erase_if(records_, [&](const auto& r) { return std::find(gone.begin(), gone.end(), r.get()) != gone.end(); });
}

}  // namespace palomer

CIndexTreeCtrl_EE::CIndexTreeCtrl_EE(QWidget* parent) : palomer::SceneTreeBase(parent) {}

CIndexTreeCtrl_E::CIndexTreeCtrl_E(QWidget* parent) : palomer::SceneTreeBase(parent) {}

// The menu is created without a parent, so no Qt object deletes it.
CIndexTreeCtrl_E::~CIndexTreeCtrl_E() { delete menu_; }

void CIndexTreeCtrl_E::SetListsAndMenu(palomer::EMapIndex* index) {
  SetLists(index);
  if (!menu_) {
    menu_ = new QMenu();
    // After a failed load menu_ is null again, so GetPopupMenu returns null and the next call
    // retries.
    if (!palomer::ui::LoadMenuResource(*menu_, kMenu)) {
      delete menu_;
      menu_ = nullptr;
    }
  }
}

void CIndexTreeCtrl_E::DeleteSceneItem(QTreeWidgetItem* item) {
  // Read before the deletion, which frees both the item and the struct that leads to the scene.
  palomer::_SceneInfo* scene = SceneOf(item);
  if (!scene || !Index()) return;
  // The items (and the tree's pointers to the records) go before the records.
  DeleteItemAndRecords(item);
  palomer::RemoveScene(*Index(), scene);
}

void CIndexTreeCtrl_E::DeleteMarkItem(QTreeWidgetItem* item) {
  palomer::_EmapChnlInfo* mark = MarkOf(item);
  if (!mark || !Index()) return;
  DeleteItemAndRecords(item);
  palomer::RemoveMark(*Index(), mark);
}
