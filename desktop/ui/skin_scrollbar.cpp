/*
 * Draws a vertical scroll bar from pictures and turns mouse gestures into changes of the attached
 * list's native bar, which remains the holder of range and value. thumbTop_ is derived from those
 * two by UpdateThumb(). A left press only records what is held, a thumb or an arrow, and for an
 * arrow starts delay_, which in turn starts repeat_. The release ends the gesture and performs the
 * single line or page step. The horizontal bar merely fills its background.
 */
#include "ui/skin_scrollbar.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/memory_surfaces.h"
#include "ui/resource_images.h"

using palomer::ui::LoadBitmapResource;

CSkinVerticleScrollbar::CSkinVerticleScrollbar(QWidget* parent) : QWidget(parent) {
  delay_.setSingleShot(true);
  delay_.setTimerType(Qt::PreciseTimer);
  delay_.setInterval(kRepeatDelayMs);
  repeat_.setTimerType(Qt::PreciseTimer);
  repeat_.setInterval(kRepeatMs);
  connect(&delay_, &QTimer::timeout, this, &CSkinVerticleScrollbar::RepeatStart);
  connect(&repeat_, &QTimer::timeout, this, &CSkinVerticleScrollbar::RepeatTick);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkinVerticleScrollbar::SetList(QAbstractScrollArea* list) {
  list_ = list;
  UpdateThumb();
}

int CSkinVerticleScrollbar::Limit() const {
  return list_ ? list_->verticalScrollBar()->maximum() : 0;
}

int CSkinVerticleScrollbar::Position() const {
  return list_ ? list_->verticalScrollBar()->value() : 0;
}

int CSkinVerticleScrollbar::ThumbTopFor(int pos, int limit, int h) {
  int top = kArrow;
  // With h = 324 and limit = 50 the thumb has 200 pixels of travel, so position 25 gives 25 * 200
  // / 50 + 16 = 116. A limit of 0 skips the division and leaves the thumb below the top arrow.
  if (limit != 0) top = pos * (h - 124) / limit + kArrow;
  // h - 106 is the height less kArrow and kThumb, the lowest place clear of the bottom arrow. In a
  // bar under 122 pixels that lies above kArrow, so the next check has to come last and wins.
  if (h - kArrow < top + kThumb) top = h - 106;
  if (top < kArrow) top = kArrow;
  return top;
}

int CSkinVerticleScrollbar::TargetFor(int thumbTop, int limit, int h) {
  // Reverses ThumbTopFor(): h = 324, limit 50 and top 116 give 50 * 100 / 200 = 25. The floor of 1
  // prevents a zero or negative divisor in short bars. The result may fall outside 0 to limit.
  const int d = std::max(h - 124, 1);
  return limit * (thumbTop - kArrow) / d;
}

void CSkinVerticleScrollbar::UpdateThumb() {
  thumbTop_ = ThumbTopFor(Position(), Limit(), height());
  update();
}

void CSkinVerticleScrollbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateThumb();
}

void CSkinVerticleScrollbar::paintEvent(QPaintEvent*) {
  QPainter target(this);
  const QRect client = rect();
  CMemDC mem(&target, &client);
  QPainter& p = mem.painter();
  const int h = height();
  p.fillRect(client, QColor(37, 40, 45));
  p.drawImage(QRect(0, 0, kWidth, kArrow), LoadBitmapResource(270));
  // One row of this picture is stretched to the bar's lower end. The bottom arrow is drawn
  // afterwards to cover the last 16 pixels, so the order matters.
  const QImage track = LoadBitmapResource(268);
  if (!track.isNull() && h > 2 * kArrow)
    p.drawImage(QRect(0, kArrow, kWidth, h - kArrow), track, QRect(0, 0, track.width(), 1));
  p.drawImage(QRect(0, h - kArrow, kWidth, kArrow), LoadBitmapResource(266));
  // A limit of 0 means there is nothing to scroll; OnThumb() makes the same test, so an undrawn
  // thumb cannot be grabbed.
  if (Limit() != 0) {
    const QImage thumb = LoadBitmapResource(264);
    p.drawImage(QPoint(0, thumbTop_), thumb, QRect(0, 0, kWidth, kThumb));
  }
}

bool CSkinVerticleScrollbar::OnThumb(int y) const {
  return Limit() != 0 && y >= thumbTop_ && y < thumbTop_ + kThumb;
}

void CSkinVerticleScrollbar::Scroll(Move move) {
  if (!list_) return;
  QScrollBar* bar = list_->verticalScrollBar();
  switch (move) {
    case Move::LineUp: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Move::LineDown: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Move::PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Move::PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
  }
  UpdateThumb();
}

void CSkinVerticleScrollbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int y = int(event->position().y());
  if (OnThumb(y)) {
    dragging_ = true;
    // Keeps the grabbed point under the pointer: a press at y = 130 on a thumb at 116 stores 14,
    // which each move subtracts again.
    dragOffset_ = y - thumbTop_;
  } else if (y >= height() - kArrow) {
    downHeld_ = true;
    delay_.start();
  } else if (y < kArrow) {
    upHeld_ = true;
    delay_.start();
  }
}

void CSkinVerticleScrollbar::RepeatStart() {
  if (!upHeld_ && !downHeld_) return;
  repeat_.start();
}

void CSkinVerticleScrollbar::RepeatTick() {
  // Only the held flags count here, so the repeat goes on when the pointer slides off the arrow,
  // until the release.
  if (downHeld_) Scroll(Move::LineDown);
  else if (upHeld_) Scroll(Move::LineUp);
  else repeat_.stop();
}

void CSkinVerticleScrollbar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !list_) return;
  const int top = int(event->position().y()) - dragOffset_;
  const int target = TargetFor(top, Limit(), height());
  QScrollBar* bar = list_->verticalScrollBar();
  // Position() reads this same bar, so the sum is simply target; setValue() clamps it when the
  // thumb is dragged past an end.
  bar->setValue(bar->value() + (target - Position()));
  UpdateThumb();
}

void CSkinVerticleScrollbar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  UpdateThumb();
  // Both timers stop before the step below. That step is what makes a click shorter than the delay
  // scroll one line.
  delay_.stop();
  repeat_.stop();
  const int y = int(event->position().y());
  const bool inside = event->position().x() >= 0 && event->position().x() < width();
  const bool onUp = inside && y >= 0 && y < kArrow;
  const bool onDown = inside && y >= height() - kArrow && y < height();
  if (onUp && upHeld_) {
    Scroll(Move::LineUp);
  } else if (onDown && downHeld_) {
    Scroll(Move::LineDown);
  } else if (!OnThumb(y) && !dragging_) {
    // The release point decides the direction: with the thumb at 116, y = 250 pages down and y =
    // 60 pages up.
    Scroll(y > thumbTop_ ? Move::PageDown : Move::PageUp);
  }
  // Cleared last, since the branches above still read these flags.
  upHeld_ = downHeld_ = dragging_ = false;
}

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar(QWidget* parent) : QWidget(parent) {}

void CSkinHorizontalScrollbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(37, 40, 45));
}
