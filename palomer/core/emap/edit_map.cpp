/*
 * Lets the operator drag marks over the picture and keeps the mark windows in step with the index.
 * A press selects the mark and stores the grab point, moves write the position straight into the
 * record, and the release ends the drag.
 */
#include "core/emap/edit_map.h"

#include <QLabel>
#include <QMouseEvent>

MapMarkChnl::MapMarkChnl(palomer::MapPictureView* view, palomer::_EmapChnlInfo* mark, QWidget* parent)
    : palomer::MapMarkWindow(view, mark, parent) {}

void MapMarkChnl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Select();
  dragging_ = true;
  // Event positions are relative to the mark's window, so the distance from this point is how far
  // the window must move.
  grab_ = event->position().toPoint();
  event->accept();
}

void MapMarkChnl::mouseMoveEvent(QMouseEvent* event) {
  palomer::MapMarkWindow::mouseMoveEvent(event);
  if (!dragging_ || !Mark() || !View()) return;
  // The mark moves with the pointer only while all of it stays on the picture.
  const QRect moved = geometry().translated(event->position().toPoint() - grab_);
  const QRect picture(QPoint(0, 0), View()->Picture()->size());
  // A step that would cross the edge is dropped whole. On an 800-pixel-wide picture, a 32-pixel
  // mark gets no further than X_POS 768, since 768 + 31 = 799.
  if (!picture.contains(moved.topLeft()) || !picture.contains(moved.bottomRight())) return;
  Mark()->X_POS = static_cast<std::uint16_t>(moved.left());
  Mark()->Y_POS = static_cast<std::uint16_t>(moved.top());
  move(moved.topLeft());
}

void MapMarkChnl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  event->accept();
}

DlgEMap4EditShow::DlgEMap4EditShow(palomer::EMapIndex* index, const QString& tooltip_title, QWidget* parent)
    : palomer::MapPictureView(index, tooltip_title, parent) {}

palomer::MapMarkWindow* DlgEMap4EditShow::MakeMarkWindow(palomer::_EmapChnlInfo* mark) {
  return new MapMarkChnl(this, mark, Picture());
}

void DlgEMap4EditShow::AddMark(palomer::_EmapChnlInfo* mark) {
  // A mark of another scene gets no window.
  if (!mark || !ShownScene() || mark->INDEX_KEY != ShownSceneKey()) return;
  AddMarkWindow(mark, NextMarkIndex());
}

void DlgEMap4EditShow::RemoveMarks(const palomer::_EMapInfo* record) {
  if (!record) return;
  if (record->kind == palomer::kEMapMark)
    RemoveMarkWindow(static_cast<const palomer::_EmapChnlInfo*>(record->record));
  else
    RemoveAllMarkWindows();
}
