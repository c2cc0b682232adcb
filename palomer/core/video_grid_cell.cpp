#include "core/video_grid_cell.h"

#include <QPainter>

#include "ui/video_static.h"

VideoGridCell::VideoGridCell(int index, const QString& title, QWidget* parent)
    : QWidget(parent), index_(index), surface_(new CVideoStatic(this)) {
  setWindowTitle(title);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoGridCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QColor(74, 84, 100));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VideoGridCell::resizeEvent(QResizeEvent*) { surface_->setGeometry(rect().adjusted(1, 1, -1, -1)); }
