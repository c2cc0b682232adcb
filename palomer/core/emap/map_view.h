// The map picture windows of the electronic map: the picture of one scene
// at the window's origin, scrolled when it does not fit, with one small mark
// window per channel mark of that scene at the mark's picture point. The
// mark window whose running number is the selected index draws a green
// frame; the tooltip names the mark under the pointer. The editor's map
// (DlgEMap4EditShow, edit_map.h) and the display's map (Dlg4EMapDisplay,
// display_map.h) are both made of these pieces.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/emap/emap_index.h"
#include "ui/tooltip_ex.h"

class QLabel;

namespace palomer {

class MapPictureView;

// One mark on a map picture: bitmap 250 (24 x 24) and, while selected, a
// green frame of two pixels.
class MapMarkWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBitmap = 250;
  MapMarkWindow(MapPictureView* view, _EmapChnlInfo* mark, QWidget* parent);
  _EmapChnlInfo* Mark() const { return mark_; }
  MapPictureView* View() const { return view_; }
  bool IsHighlighted() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Selects the mark, its tree item and repaints the marks.
  void Select();

 private:
  MapPictureView* view_;
  _EmapChnlInfo* mark_;
  QImage bitmap_;
};

class MapPictureView : public QScrollArea {
  Q_OBJECT

 public:
  struct MarkEntry {
    int index = 0;
    MapMarkWindow* window = nullptr;
    _EmapChnlInfo* mark = nullptr;
  };

  // Shows the pictures of `index`'s scenes; `tooltip_title` heads the tooltip.
  MapPictureView(EMapIndex* index, const QString& tooltip_title, QWidget* parent);
  ~MapPictureView() override;

  // Shows a scene with its marks (nothing when it is the one shown).
  void ShowScene(_SceneInfo* scene);
  // No scene, no picture, no marks, scrolled back.
  void ClearMap();
  // Highlights the mark's window.
  void SelectMark(const _EmapChnlInfo* mark);
  void RedrawMarks();

  _SceneInfo* ShownScene() const { return scene_; }
  int ShownSceneKey() const { return scene_key_; }
  int SelectedIndex() const { return selected_; }
  const std::vector<MarkEntry>& MarkWindows() const { return marks_; }
  MapMarkWindow* MarkWindowOf(const _EmapChnlInfo* mark) const;
  int IndexOf(const MapMarkWindow* window) const;
  // The widget the picture is drawn on (picture coordinates).
  QLabel* Picture() const { return picture_; }
  bool HasPicture() const { return has_picture_; }
  QPoint ScrollPosition() const;
  CTooltipEx& Tooltip() { return tooltip_; }

  // Called by the mark windows.
  void OnMarkHover(MapMarkWindow* window);
  void OnMarkPressed(MapMarkWindow* window);
  // A mark window was pressed: the owner selects the mark's tree item.
  std::function<void(_EmapChnlInfo*)> mark_pressed;

 protected:
  // A mark window of the view's own kind.
  virtual MapMarkWindow* MakeMarkWindow(_EmapChnlInfo* mark) = 0;
  // Places a window for `mark` at its picture point, with running number `index`.
  MapMarkWindow* AddMarkWindow(_EmapChnlInfo* mark, int index);
  void RemoveMarkWindow(const _EmapChnlInfo* mark);
  void RemoveAllMarkWindows();
  int NextMarkIndex() const;

 private:
  void RebuildMarkWindows();

  EMapIndex* index_;
  QLabel* picture_;
  bool has_picture_ = false;
  _SceneInfo* scene_ = nullptr;
  int scene_key_ = -1;
  int selected_ = 0;
  std::vector<MarkEntry> marks_;
  CTooltipEx tooltip_;
  MapMarkWindow* hovered_ = nullptr;
};

}  // namespace palomer

class QTreeWidgetItem;

namespace palomer {
// What a selection in a scene tree shows on its map: a scene item shows its
// scene and becomes the last scene item; a mark item shows its parent's
// scene and highlights the mark only when that parent was the last scene
// item already (and then becomes it).
void FollowSceneSelection(QTreeWidgetItem* item, MapPictureView& view, QTreeWidgetItem** last_scene_item);
}  // namespace palomer
