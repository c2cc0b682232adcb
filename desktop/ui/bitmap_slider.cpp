/*
 * Draws a slider from a channel and a thumb bitmap and lets the mouse drag it. ThumbCentre() turns
 * the position into a pixel for painting and hit tests, and PosFromCoordinate() turns a pixel back
 * into a position. A press stores where the thumb was gripped and runs the move handler at once;
 * moves go through SetPos() and Post() announces them, and the release announces the final
 * position. The mouse handlers ignore input while enabled_ is false.
 */
#include "ui/bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include "ui/memory_surfaces.h"
#include "ui/resource_images.h"

CBitmapSlider::CBitmapSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
}

void CBitmapSlider::SetRange(int min, int max, bool redraw) {
  SetRangeMin(min, false);
  SetRangeMax(max, redraw);
}

void CBitmapSlider::SetRangeMin(int min, bool redraw) {
  min_ = min;
  if (redraw) update();
}

void CBitmapSlider::SetRangeMax(int max, bool redraw) {
  max_ = max;
  if (redraw) update();
}

void CBitmapSlider::SetPos(int pos) {
  // The upper limit is applied first, so the minimum wins if the range is reversed. With 0 to 100,
  // 130 becomes 100. Nothing is announced here; the mouse handlers do that.
  pos = std::min(pos, max_);
  pos = std::max(pos, min_);
  pos_ = pos;
  update();
}

int CBitmapSlider::SetPageSize(int size) { return std::exchange(page_, size); }

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

void CBitmapSlider::Enable(bool enable) {
  enabled_ = enable;
  // The release handler returns early on a disabled slider, so a drag under way has to be ended
  // here or dragging_ would stay set. No moved() is sent for it.
  if (!enabled_ && dragging_) {
    dragging_ = false;
    if (mouseGrabber() == this) releaseMouse();
  }
  update();
}

void CBitmapSlider::ShowFocusRect(bool show, bool redraw) {
  focusRect_ = show;
  if (redraw) update();
}

// Id 0 empties the set and counts as success. A main bitmap that fails to load leaves the old set
// in place, but a failing active bitmap empties it.
bool CBitmapSlider::LoadSet(Set& set, int id, int activeId, bool transparent, quint32 key, int x,
                            int y) {
  if (id == 0) {
    set = Set{};
    return true;
  }
  const QImage main = palomer::ui::LoadBitmapResource(id);
  if (main.isNull()) return false;
  // An explicit key is read as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Otherwise the
  // colour comes from the picture's own pixel at x, y, or from its corner if that lies outside, so
  // main and active may have different keys.
  auto keyOf = [&](const QImage& picture) -> QRgb {
    if (key != kColourAtPixel) return qRgb((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF);
    return picture.valid(x, y) ? picture.pixel(x, y) : picture.pixel(0, 0);
  };
  Set loaded;
  loaded.main = transparent ? palomer::ui::CutOutKeyColour(main, keyOf(main)) : main;
  if (activeId != 0) {
    const QImage active = palomer::ui::LoadBitmapResource(activeId);
    if (active.isNull()) {
      set = Set{};
      return false;
    }
    loaded.active = transparent ? palomer::ui::CutOutKeyColour(active, keyOf(active)) : active;
    loaded.hasActive = true;
  }
  loaded.transparent = transparent;
  loaded.loaded = true;
  set = loaded;
  return true;
}

bool CBitmapSlider::SetChannelBitmaps(int channelId, int activeId, bool transparent, quint32 key,
                                      int x, int y) {
  const bool ok = LoadSet(channel_, channelId, activeId, transparent, key, x, y);
  // Clearing the set also succeeds, but has no picture to measure, so the former size stays.
  if (ok && channel_.loaded) channelSize_ = channel_.main.size();
  return ok;
}

bool CBitmapSlider::SetThumbBitmaps(int thumbId, int activeId, bool transparent, quint32 key, int x,
                                    int y) {
  const bool ok = LoadSet(thumb_, thumbId, activeId, transparent, key, x, y);
  if (ok && thumb_.loaded) {
    thumbSize_ = thumb_.main.size();
    if (!channel_.loaded) channelSize_ = size();
  }
  return ok;
}

// With an extent of 200, margins of 10 and a thumb of 20, the travel is 160; position 50 of 0 to
// 100 gives 10 + 80 + 10 = 100. An empty range puts the thumb at the start instead of dividing by
// zero.
int CBitmapSlider::ThumbCentre(int pos) const {
  const int travel = Extent() - EndMargin() - ThumbExtent() - StartMargin();
  const double fraction = max_ == min_ ? 0.0 : double(pos - min_) / double(max_ - min_);
  return StartMargin() + int(travel * fraction) + ThumbExtent() / 2;
}

// The reverse of ThumbCentre(): pixel 100 in that example gives 80 / 160 * 100 = 50. Fractions are
// cut off, so a round trip may not return the same position.
int CBitmapSlider::PosFromCoordinate(int c) const {
  const int travel = Extent() - EndMargin() - ThumbExtent() - StartMargin();
  if (travel == 0) return min_;
  return min_ + int((c - StartMargin() - ThumbExtent() * 0.5) / travel * (max_ - min_));
}

void CBitmapSlider::DrawChannelPicture(QPainter& p, const QImage& picture,
                                       const QRect& area) const {
  // Through its key at its own size; opaque pictures stretch over an area at
  // least their size and are clipped in a smaller one.
  const bool fits = area.width() >= picture.width() && area.height() >= picture.height();
  if (!channel_.transparent && fits) p.drawImage(area, picture);
  else p.drawImage(area.topLeft(), picture);
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
  QPainter target(this);
  const QRect client = rect();
  const bool seeThrough = channel_.transparent || !channel_.loaded;
  CMemDC mem(&target, &client, seeThrough);
  QPainter& p = mem.painter();
  // An opaque picture larger than the widget in one direction may leave a strip uncovered in the
  // other, so the background is filled first.
  if (!seeThrough) p.fillRect(client, palette().color(QPalette::Window));
  const int centre = ThumbCentre(pos_);

  if (channel_.loaded) {
    DrawChannelPicture(p, channel_.main, client);
    if (channel_.hasActive) {
      p.save();
      // The active picture covers the main one from the start up to the thumb's centre; restoring
      // the painter keeps this clip from cutting the thumb.
      p.setClipRect(vertical_ ? QRect(0, 0, client.width(), centre)
                              : QRect(0, 0, centre, client.height()));
      DrawChannelPicture(p, channel_.active, client);
      p.restore();
    }
  }
  if (thumb_.loaded) {
    const QImage& picture = (thumb_.hasActive && dragging_) ? thumb_.active : thumb_.main;
    const QPoint at = vertical_ ? QPoint(left_, centre - thumbSize_.height() / 2)
                                : QPoint(centre - thumbSize_.width() / 2, top_);
    p.drawImage(at, picture);
  }
  if (focusRect_ && hasFocus() && enabled_) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = client;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

// Queued, so the parent's slots run after the mouse handler has returned. The position is copied
// now, and later moves do not change what this notice reports.
void CBitmapSlider::Post(bool done) {
  const int id = GetDlgCtrlID();
  const int pos = pos_;
  QMetaObject::invokeMethod(
      this,
      [this, id, pos, done] {
        if (done) emit moved(id, pos);
        else emit moving(id, pos);
      },
      Qt::QueuedConnection);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !enabled_) return;
  setFocus(Qt::MouseFocusReason);
  dragging_ = true;
  const int at = Along(event->position().toPoint());
  const int centre = ThumbCentre(pos_);
  // A grip on the thumb keeps its distance from the centre, so the thumb does not jump: pressing
  // at 104 with the centre at 100 stores 4. A press beyond half the thumb stores 0 and brings the
  // centre to the pointer.
  dragOffset_ = std::abs(at - centre) > ThumbExtent() / 2 ? 0 : at - centre;
  mouseMoveEvent(event);
  update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !enabled_) return;
  const int low = StartMargin() + ThumbExtent() / 2;
  const int high = Extent() - EndMargin() - ThumbExtent() / 2;
  // Raising the upper bound to at least `low` keeps std::clamp valid when the slider is too short
  // for its thumb and margins.
  const int c = std::clamp(Along(event->position().toPoint()) - dragOffset_, low, std::max(low, high));
  // Needed because of the rounding: with 0 to 1000 over a travel of 160, position 503 sits at
  // pixel 100, which converts back to 500. Without this return a mere click on the thumb would
  // shift the position.
  if (c == ThumbCentre(pos_)) return;
  const int before = pos_;
  SetPos(PosFromCoordinate(c));
  // Only a thumb that really moved is news to the parent.
  if (pos_ != before) Post(false);
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !enabled_) return;
  dragging_ = false;
  update();
  // Sent even if the position did not change, so a plain click also ends with moved().
  Post(true);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();  // every other key is taken and ignored
}

void CBitmapSlider::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The focus frame is painted only while the slider has focus, so gaining or losing it needs a
  // repaint.
  update();
}

void CBitmapSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
