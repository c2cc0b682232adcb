/*
 * Holds one picture, swaps it for each new one and scales at paint time only when the sizes
 * differ.
 */
#include "ui/video_static.h"

#include <QPainter>
#include <utility>

CVideoStatic::CVideoStatic(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background, so paintEvent must cover every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage CVideoStatic::ShowPicture(QImage picture) {
  std::swap(picture_, picture);
  ++shown_;
  update();
  return picture;
}

void CVideoStatic::ClearPicture() {
  if (picture_.isNull()) return;
  picture_ = QImage();
  update();
}

void CVideoStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  if (picture_.size() == size())
    p.drawImage(0, 0, picture_);
  else
    p.drawImage(rect(), picture_);
}
