/*
 * Paints the slider from three bitmaps and turns a left click beside the thumb into a jump.
 * QSlider's own value places the thumb, while drawPos_ measured against drawMax_ sets the length
 * of the played bar, so moving one leaves the other alone.
 */
#include "ui/pro_slider_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cstdlib>

#include "ui/resource_images.h"

CProSliderCtrl::CProSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  thumb_ = palomer::ui::LoadBitmapResource(262);
  channel_ = palomer::ui::LoadBitmapResource(297);
  played_ = palomer::ui::LoadBitmapResource(299);
  // Qt no longer clears the widget before a paint, so paintEvent has to fill the whole rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CProSliderCtrl::SetDrawRange(int min, int max) {
  // Only the low 16 bits are kept, read as signed: 32767 stays, 40000 becomes -25536.
  drawMin_ = static_cast<qint16>(min & 0xFFFF);
  drawMax_ = static_cast<qint16>(max & 0xFFFF);
}

int CProSliderCtrl::SetPos(int pos) {
  const int previous = drawPos_;
  drawPos_ = pos;
  update();
  return previous;
}

QRect CProSliderCtrl::ChannelRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect CProSliderCtrl::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CProSliderCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  const QRect channel = ChannelRect();
  if (orientation() == Qt::Horizontal) {
    p.drawImage(QRect(channel.left(), channel.top(), channel.width(), 11), channel_);
    // A zero maximum counts as nothing played, which avoids dividing by it. With a channel 200
    // wide, position 50 of 100 gives end 105, a bar 100 pixels long from x = 5.
    const int end = drawMax_ == 0 ? 5 : 5 + int(qint64(channel.width()) * drawPos_ / drawMax_);
    if (end > 5) p.drawImage(QRect(5, channel.top(), end - 5, 11), played_);
  } else {
    const QRect edge = channel.adjusted(-5, -5, 5, 5);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(edge.topLeft(), edge.topRight());
    p.drawLine(edge.topLeft(), edge.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(edge.bottomLeft(), edge.bottomRight());
    p.drawLine(edge.topRight(), edge.bottomRight());
    const int end = drawMax_ == 0 ? 9 : 9 + int(qint64(channel.height()) * drawPos_ / drawMax_);
    if (end > 9) p.fillRect(QRect(edge.left() + 1, 9, edge.width() - 2, end - 9), kVerticalPlayed);
  }
  const QRect thumb = ThumbRect();
  p.drawImage(QRect(thumb.left(), thumb.top() + 3, 12, 11), thumb_);
}

void CProSliderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  const int x = int(event->position().x());
  if (ThumbRect().contains(event->position().toPoint())) {
    QSlider::mousePressEvent(event);  // the thumb is dragged as usual
  } else if (width() > 20) {
    // One page from the thumb lands on the clicked value.
    const int target = int(qint64(maximum() - minimum()) * (x - 8) / (width() - 20));
    // With a range of 0 to 1000 and a width of 220, a click at x = 108 gives target 500; from
    // value 200 the page is 300, and one step up lands there.
    const int page = std::abs(target - value());
    if (page > 0) {
      setPageStep(page);
      triggerAction(target > value() ? SliderPageStepAdd : SliderPageStepSub);
    }
  }
  SetPos(drawPos_);
}

void CProSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Cleared before the base class runs, so slots on its sliderReleased signal already see
    // IsDragging() as false.
    dragging_ = false;
    QSlider::mouseReleaseEvent(event);
    emit releasedCapture();
    return;
  }
  QSlider::mouseReleaseEvent(event);
}

void CProSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
  update();
  QSlider::mouseMoveEvent(event);
}
