/*
 * Paints the chosen part of a stored picture over the whole window. Both setters just store their
 * value and schedule a repaint, so they may be called in either order.
 */
#include "playback/dlg_ezoom.h"

#include <QCloseEvent>
#include <QPainter>

#include "playback/dlg_playback_output.h"

CDlgEZoom::CDlgEZoom(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kWidth, kHeight);
}

void CDlgEZoom::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void CDlgEZoom::SetZoomRect(float left, float top, float width, float height) {
  rect_ = QRectF(left, top, width, height);
  update();
}

QRect CDlgEZoom::SourceRect() const {
  const int w = picture_.width(), h = picture_.height();
  // Fractions are cut to whole pixels: a picture 704 wide with left 0.25 and width 0.5 gives x
  // 176, width 352.
  return QRect(static_cast<int>(w * rect_.left()), static_cast<int>(h * rect_.top()),
               static_cast<int>(w * rect_.width()), static_cast<int>(h * rect_.height()));
}

void CDlgEZoom::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (picture_.isNull() || rect_.width() == 0 || rect_.height() == 0) return;
  const QRect source = SourceRect();
  // A very thin rectangle can come to no pixels: 0.001 of 704 is 0.
  if (source.isEmpty()) return;
  p.drawImage(rect(), picture_, source);
}

void CDlgEZoom::closeEvent(QCloseEvent* event) {
  palomer::playback::SetEZoomMode(false);
  QWidget::closeEvent(event);
}
