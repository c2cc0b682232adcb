// DlgEMap4EditShow: the editor's map, the picture of the selected scene with
// one MapMarkChnl per mark. Marks are added by a drop from the device tree
// and moved by dragging them; a mark cannot leave the picture.
#pragma once

#include "core/emap/map_view.h"
#include "core/emap/scene_tree.h"

class MapMarkChnl : public palomer::MapMarkWindow {
  Q_OBJECT

 public:
  MapMarkChnl(palomer::MapPictureView* view, palomer::_EmapChnlInfo* mark, QWidget* parent);
  bool IsDragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool dragging_ = false;
  QPoint grab_;
};

class DlgEMap4EditShow : public palomer::MapPictureView {
  Q_OBJECT

 public:
  DlgEMap4EditShow(palomer::EMapIndex* index, const QString& tooltip_title, QWidget* parent);
  // A mark placed on the shown scene gets its window (the next running number).
  void AddMark(palomer::_EmapChnlInfo* mark);
  // For a mark item, that mark's window; for a scene item, every mark window.
  void RemoveMarks(const palomer::_EMapInfo* record);

 protected:
  palomer::MapMarkWindow* MakeMarkWindow(palomer::_EmapChnlInfo* mark) override;
};
