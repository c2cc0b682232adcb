// EMapShowMain: the electronic map window the operator works with: the
// scene tree on the left, the map of the selected scene on the right, and
// two buttons: 225 opens the editor, 1420 clears the map tables. Every show
// rebuilds the tree and the map from the index; closing only hides it, and
// Enter and Esc do nothing. It opens the marks' live-video windows (CVideo),
// which stay open and playing when the scene changes or this window hides.
#pragma once

#include <QWidget>

#include "core/emap/emap_host.h"
#include "core/emap/emap_index.h"

class CIndexTreeCtrl_EE;
class Dlg4EMapDisplay;
class QPushButton;
class QTreeWidgetItem;
class CVideo;

class EMapShowMain : public QWidget {
  Q_OBJECT

 public:
  enum Id { kBtnEdit = 225, kBtnClear = 1420, kTree = 695, kFrame = 696 };
  // Heights of a menu bar and of a caption: the window starts below the
  // main window's own bars.
  static constexpr int kMenuBarHeight = 20;
  static constexpr int kCaptionHeight = 22;

  EMapShowMain(const palomer::EMapHosts& hosts, QWidget* parent);
  ~EMapShowMain() override;

  // Opens the mark's live-video window (made on first use).
  void OpenMapVideo(palomer::_EmapChnlInfo* mark);
  // Button 1420: asks "IDS_CLEARDB_REMINDER" and clears on Yes.
  void OnClearTables();
  // Rebuilds tree and map from the index when shown; lets go of them when hidden.
  void Refresh();
  // Empties tree and map, so that nothing here points into the index while
  // another window changes it.
  void Detach();

  CIndexTreeCtrl_EE* Tree() const { return tree_; }
  Dlg4EMapDisplay* Map() const { return map_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* ClearButton() const { return clear_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString Text(const char* key) const;
  void PlaceOnScreen();
  void Layout();
  void Rebuild();
  void OnTreeSelection(QTreeWidgetItem* item);

  palomer::EMapHosts hosts_;
  CIndexTreeCtrl_EE* tree_;
  QWidget* frame_;
  Dlg4EMapDisplay* map_;
  QPushButton* edit_;
  QPushButton* clear_;
  QTreeWidgetItem* last_scene_item_ = nullptr;
};
