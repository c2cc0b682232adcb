/*
 * Paints whichever of two lazily loaded bitmaps the state number selects, and nothing while that
 * bitmap is null.
 */
#include "ui/bmp_button.h"

#include <QPainter>

#include "ui/resource_images.h"

CBmpButton::CBmpButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CBmpButton::Create(const QString& caption, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setText(caption);
  setGeometry(rect);
  SetDlgCtrlID(id);
  show();
  return true;
}

void CBmpButton::SetState(int state) {
  state_ = state;
  update();
}

void CBmpButton::LoadStateOnBitmap(int id) {
  // The first bitmap that loads stays: a later call with another id changes nothing, while a null
  // one is tried again.
  if (on_.isNull()) on_ = palomer::ui::LoadBitmapResource(id);
}

void CBmpButton::LoadStateOffBitmap(int id) {
  if (off_.isNull()) off_ = palomer::ui::LoadBitmapResource(id);
}

void CBmpButton::paintEvent(QPaintEvent*) {
  const QImage& bitmap = state_ != 0 ? on_ : off_;
  if (bitmap.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, bitmap);
}
