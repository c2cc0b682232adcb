/*
 * Fills its whole area itself, so Qt need not erase the background first.
 */
#include "ui/video_static.h"

#include <QPainter>

CVideoStatic::CVideoStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}
