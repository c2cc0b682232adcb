// The scene trees of the electronic map: top scenes at the root, below each
// scene its child scenes (each with its own subtree) and then its channel
// marks, in the order of the map index (SceneTreeOrder). Scene items show
// the area picture (7) of bitmap 172, mark items the idle-channel picture
// (1). Every item carries an _EMapInfo record {kind, record} that the tree
// owns; the records themselves belong to the map index.
//   CIndexTreeCtrl_EE  the display's tree (no menu)
//   CIndexTreeCtrl_E   the editor's tree: menu 242, removes scenes and marks
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/emap/emap_index.h"

class QMenu;

namespace palomer {

struct _EMapInfo {
  std::int32_t kind = 0;  // 0 scene, 1 mark
  void* record = nullptr;
};
enum EMapItemKind : std::int32_t { kEMapScene = 0, kEMapMark = 1 };

class SceneTreeBase : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kSceneImage = 7;
  static constexpr int kMarkImage = 1;

  // Keeps the index (not owned) and loads the pictures.
  void SetLists(EMapIndex* index);
  EMapIndex* Index() const { return index_; }
  // Deletes every item and record, then inserts every top scene with its subtree.
  void Refill();
  // Deletes every item and record.
  void Clear();
  // A top scene as the last root item, with its subtree (nothing for a child scene).
  QTreeWidgetItem* InsertScene(_SceneInfo* scene);
  // A child scene with its subtree as the last child of `parent`.
  QTreeWidgetItem* InsertChildScene(QTreeWidgetItem* parent, _SceneInfo* scene);
  // A mark item as the last child of `scene_item`.
  QTreeWidgetItem* InsertMark(QTreeWidgetItem* scene_item, _EmapChnlInfo* mark);

  static _EMapInfo* Info(const QTreeWidgetItem* item);
  static _SceneInfo* SceneOf(const QTreeWidgetItem* item);
  static _EmapChnlInfo* MarkOf(const QTreeWidgetItem* item);
  // The item of a mark among the children of `parent` (null when none).
  static QTreeWidgetItem* FindMarkItem(const QTreeWidgetItem* parent, const _EmapChnlInfo* mark);
  // A mark window was clicked: among the children of the selected scene
  // item (or of the selected mark item's parent) the mark's item is
  // selected and its scene item expanded. False when there is none.
  bool SelectMarkItem(const _EmapChnlInfo* mark);
  // The picture an item shows (-1 for none).
  static int ItemImage(const QTreeWidgetItem* item);

 protected:
  explicit SceneTreeBase(QWidget* parent);
  // Deletes an item with everything below it, and their records.
  void DeleteItemAndRecords(QTreeWidgetItem* item);

 private:
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const char* name, std::size_t size, int image, int kind,
                           void* record);
  // Items for the entries of one subtree (first entry at depth 0 under `parent`).
  QTreeWidgetItem* AddEntries(QTreeWidgetItem* parent, const std::vector<SceneTreeEntry>& entries);

  EMapIndex* index_ = nullptr;
  std::vector<std::unique_ptr<_EMapInfo>> records_;
  std::vector<QPixmap> images_;
};

}  // namespace palomer

class CIndexTreeCtrl_EE : public palomer::SceneTreeBase {
  Q_OBJECT

 public:
  explicit CIndexTreeCtrl_EE(QWidget* parent = nullptr);
};

class CIndexTreeCtrl_E : public palomer::SceneTreeBase {
  Q_OBJECT

 public:
  static constexpr int kMenu = 242;
  explicit CIndexTreeCtrl_E(QWidget* parent = nullptr);
  ~CIndexTreeCtrl_E() override;
  // Keeps the index and loads menu 242.
  void SetListsAndMenu(palomer::EMapIndex* index);
  QMenu* GetPopupMenu() const { return menu_; }
  // Removes a scene item's scene with its subtree from the index, then the items.
  void DeleteSceneItem(QTreeWidgetItem* item);
  // Removes a mark item's mark (and its video record) from the index, then the item.
  void DeleteMarkItem(QTreeWidgetItem* item);

 private:
  QMenu* menu_ = nullptr;
};
