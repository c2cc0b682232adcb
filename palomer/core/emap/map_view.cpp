/*
 * Shows one scene's picture in a scroll area and lays a small window over it for each of the
 * scene's marks. ShowScene decodes the picture, scrolls back to the origin and rebuilds the mark
 * windows, each entered in marks_ with a running number. Hovering and selecting go from a mark
 * window to the view, which holds the one selected number and repaints the marks, and each mark
 * asks the view whether that number is its own. FollowSceneSelection drives the same view from a
 * scene tree.
 */
#include "core/emap/map_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "core/emap/emap_picture.h"
#include "ui/resource_images.h"

namespace palomer {
namespace {
const QColor kHighlight(0, 255, 0);
// Used only when the bitmap resource does not load: the mark is then a red square of this size.
constexpr int kMarkSize = 24;
}  // namespace

// ---- mark windows ---------------------------------------------------------------

MapMarkWindow::MapMarkWindow(MapPictureView* view, _EmapChnlInfo* mark, QWidget* parent)
    : QWidget(parent), view_(view), mark_(mark), bitmap_(ui::LoadBitmapResource(kBitmap)) {
  const QSize size = bitmap_.isNull() ? QSize(kMarkSize, kMarkSize) : bitmap_.size();
  resize(size);
  // Without tracking, move events arrive only while a button is held, and hovering would bring no
  // tooltip.
  setMouseTracking(true);
}

// The selection is a number, not a pointer, and starts at 0, so a scene's first mark is framed
// before anything is chosen.
bool MapMarkWindow::IsHighlighted() const { return view_ && view_->IndexOf(this) == view_->SelectedIndex(); }

void MapMarkWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!bitmap_.isNull())
    p.drawImage(0, 0, bitmap_);
  else
    p.fillRect(rect(), Qt::red);
  if (!IsHighlighted()) return;
  p.setPen(kHighlight);
  p.setBrush(Qt::NoBrush);
  // drawRect with a one-pixel pen covers one pixel more than the rectangle's width, hence the -1:
  // on a 24 x 24 mark this ring runs along pixels 0 and 23, the next along 1 and 22.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void MapMarkWindow::mouseMoveEvent(QMouseEvent* event) {
  if (view_) view_->OnMarkHover(this);
  QWidget::mouseMoveEvent(event);
}

void MapMarkWindow::Select() {
  if (view_) view_->OnMarkPressed(this);
}

// ---- the picture window ------------------------------------------------------------

MapPictureView::MapPictureView(EMapIndex* index, const QString& tooltip_title, QWidget* parent)
    : QScrollArea(parent), index_(index), picture_(new QLabel()) {
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFrameShape(QFrame::NoFrame);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  viewport()->setPalette(white);
  viewport()->setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture_->resize(0, 0);
  // The scroll area takes ownership of the label here, so the destructor does not delete it.
  setWidget(picture_);
  // A line step is one pixel, a page step six.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(1);
    bar->setPageStep(6);
  }
  tooltip_.Create(this, 0, 0);
  tooltip_.SetTitle(tooltip_title);
  tooltip_.SetText(QString());
}

// The mark windows hold a pointer to this view, so they go while its members still exist, before
// the base class deletes its children.
MapPictureView::~MapPictureView() { RemoveAllMarkWindows(); }

QPoint MapPictureView::ScrollPosition() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void MapPictureView::ShowScene(_SceneInfo* scene) {
  // The same record again is ignored, even if its picture or marks have changed; ClearMap resets
  // scene_, so the record can then be loaded anew.
  if (!scene || scene == scene_) return;
  scene_ = scene;
  scene_key_ = scene->KEY;
  hovered_ = nullptr;
  tooltip_.SetText(QString());
  const QImage image = DecodeScenePicture(scene->picture);
  has_picture_ = !image.isNull();
  if (has_picture_) {
    picture_->setPixmap(QPixmap::fromImage(image));
    // The area does not resize its widget, so the label must take the picture's size itself for
    // the scroll range to fit.
    picture_->resize(image.size());
  } else {
    picture_->clear();
    picture_->resize(0, 0);
  }
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  RebuildMarkWindows();
}

void MapPictureView::ClearMap() {
  scene_ = nullptr;
  scene_key_ = -1;
  hovered_ = nullptr;
  has_picture_ = false;
  picture_->clear();
  picture_->resize(0, 0);
  RemoveAllMarkWindows();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void MapPictureView::RebuildMarkWindows() {
  RemoveAllMarkWindows();
  if (!index_ || !scene_) return;
  int next = 0;
  for (_EmapChnlInfo* mark : MarksOfScene(*index_, *scene_)) AddMarkWindow(mark, next++);
}

MapMarkWindow* MapPictureView::AddMarkWindow(_EmapChnlInfo* mark, int index) {
  if (!mark) return nullptr;
  MapMarkWindow* window = MakeMarkWindow(mark);
  window->move(mark->X_POS, mark->Y_POS);
  window->show();
  marks_.push_back({index, window, mark});
  return window;
}

void MapPictureView::RemoveMarkWindow(const _EmapChnlInfo* mark) {
  auto it = std::find_if(marks_.begin(), marks_.end(), [mark](const MarkEntry& e) { return e.mark == mark; });
  if (it == marks_.end()) return;
  // A stale pointer could equal the address of a later window, and OnMarkHover would then keep the
  // old name in the tooltip.
  if (hovered_ == it->window) hovered_ = nullptr;
  delete it->window;
  marks_.erase(it);
}

void MapPictureView::RemoveAllMarkWindows() {
  hovered_ = nullptr;
  for (MarkEntry& e : marks_) delete e.window;
  marks_.clear();
}

// One above the highest number in use, 0 when there are no marks. With 0, 1 and 2 present,
// removing 1 gives 3 next, so no remaining mark shares its number.
int MapPictureView::NextMarkIndex() const {
  int highest = -1;
  for (const MarkEntry& e : marks_) highest = std::max(highest, e.index);
  return highest + 1;
}

MapMarkWindow* MapPictureView::MarkWindowOf(const _EmapChnlInfo* mark) const {
  for (const MarkEntry& e : marks_)
    if (e.mark == mark) return e.window;
  return nullptr;
}

int MapPictureView::IndexOf(const MapMarkWindow* window) const {
  for (const MarkEntry& e : marks_)
    if (e.window == window) return e.index;
  return -1;
}

// A mark without a window here leaves the selection as it was.
void MapPictureView::SelectMark(const _EmapChnlInfo* mark) {
  for (const MarkEntry& e : marks_)
    if (e.mark == mark) selected_ = e.index;
  RedrawMarks();
}

void MapPictureView::RedrawMarks() {
  // Every mark is repainted, because the one selected before has to lose its frame too.
  for (const MarkEntry& e : marks_) e.window->update();
}

void MapPictureView::OnMarkHover(MapMarkWindow* window) {
  if (!window || !window->Mark()) return;
  if (window != hovered_) {
    hovered_ = window;
    const _EmapChnlInfo* m = window->Mark();
    // NAME is a fixed-size field; strnlen stops at its end when no terminating zero is found.
    tooltip_.SetText(QString::fromUtf8(m->NAME, static_cast<int>(strnlen(m->NAME, sizeof m->NAME))));
  }
  // Worked out on each move, not only for a new mark, since scrolling shifts the mark on the
  // screen.
  const QPoint corner = window->mapToGlobal(QPoint(window->width(), window->height()));
  tooltip_.SetPosition(corner.x(), corner.y());
  tooltip_.Show();
}

void MapPictureView::OnMarkPressed(MapMarkWindow* window) {
  const int index = IndexOf(window);
  if (index < 0) return;
  // Set before the callback, so that whatever the owner does there already sees the new selection.
  selected_ = index;
  if (mark_pressed) mark_pressed(window->Mark());
  RedrawMarks();
}

}  // namespace palomer

#include "core/emap/scene_tree.h"

namespace palomer {

void FollowSceneSelection(QTreeWidgetItem* item, MapPictureView& view, QTreeWidgetItem** last_scene_item) {
  if (!item || !last_scene_item) return;
  if (_SceneInfo* scene = SceneTreeBase::SceneOf(item)) {
    view.ShowScene(scene);
    *last_scene_item = item;
    return;
  }
  _EmapChnlInfo* mark = SceneTreeBase::MarkOf(item);
  QTreeWidgetItem* parent = item->parent();
  _SceneInfo* scene = SceneTreeBase::SceneOf(parent);
  if (!mark || !scene) return;
  view.ShowScene(scene);
  // Compared before the assignment below, which would otherwise make the two always equal.
  if (parent == *last_scene_item) view.SelectMark(mark);
  *last_scene_item = parent;
}

}  // namespace palomer
