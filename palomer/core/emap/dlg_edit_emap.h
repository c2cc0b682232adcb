// DlgEditEMap: the full-screen editor of the electronic map. On the left the
// scene tree (CIndexTreeCtrl_E) above the device tree (CIndexTreeCtrl_D); on
// the right the map of the selected scene (DlgEMap4EditShow). The scene
// tree's right-button menu (menu 242) adds, changes and deletes scenes and
// child scenes and changes and removes marks; a channel dragged from the
// device tree onto the map becomes a mark where it is dropped; marks move by
// dragging them. Every change goes straight into the map index; the tables
// are written when the editor closes with changes (EMapServices) and when
// the program ends.
#pragma once

#include <QDialog>
#include <cstdint>

#include "core/emap/emap_host.h"
#include "core/emap/emap_index.h"

class CIndexTreeCtrl_D;
class CIndexTreeCtrl_E;
class DlgEMap4EditShow;
class QLabel;
class QMenu;
class QTreeWidgetItem;

class DlgEditEMap : public QDialog {
  Q_OBJECT

 public:
  enum Command {
    kCmdAddScene = 895,
    kCmdAddChildScene = 896,
    kCmdModifyScene = 897,
    kCmdDeleteScene = 898,
    kCmdModifyChannel = 900,
    kCmdRemoveChannel = 901,
  };
  enum Id { kSceneTree = 691, kDeviceTree = 690, kFrame = 706, kSceneLabel = 692, kDeviceLabel = 693 };

  explicit DlgEditEMap(const palomer::EMapHosts& hosts, QWidget* parent = nullptr);
  ~DlgEditEMap() override;

  // The scene tree's menu for a screen point, with its items' texts and
  // states (null: no menu there). The point selects the item under it.
  QMenu* PrepareSceneMenu(const QPoint& screen);
  void OnCommand(int command);
  void OnAddScene();
  void OnAddChildScene();
  void OnModifyScene();
  void OnDeleteScene();
  void OnModifyChannel();
  void OnRemoveChannel();
  // A channel dropped from the device tree at a screen point (packed x
  // high, y low): 0, or -1 when the channel lies on a scene already.
  int OnTreeDrop(std::uint32_t packed_point, int kind);
  // A mark window was clicked: its tree item is selected.
  void SelectMarkItem(palomer::_EmapChnlInfo* mark);

  CIndexTreeCtrl_E* SceneTree() const { return scene_tree_; }
  CIndexTreeCtrl_D* DeviceTree() const { return device_tree_; }
  DlgEMap4EditShow* Map() const { return map_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString Text(const char* key) const;
  void Message(const char* key);
  bool Confirm(const char* key);
  void Layout();
  void OnSceneSelection(QTreeWidgetItem* item);
  void OnContextMenu(const QPoint& screen);

  palomer::EMapHosts hosts_;
  palomer::EMapIndex& index_;
  CIndexTreeCtrl_E* scene_tree_;
  CIndexTreeCtrl_D* device_tree_;
  QLabel* scene_label_;
  QLabel* device_label_;
  QWidget* frame_;
  DlgEMap4EditShow* map_;
  QTreeWidgetItem* last_scene_item_ = nullptr;
};
