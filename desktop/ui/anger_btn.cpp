#include "ui/anger_btn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/resource_images.h"

using palomer::ui::LoadBitmapResource;

CAngerBtn::CAngerBtn(QWidget* parent) : QAbstractButton(parent) {
  setMouseTracking(true);
}

bool CAngerBtn::SetNormalBitmap(int id) {
  normal_ = LoadBitmapResource(id);
  current_ = normal_;
  return !normal_.isNull();
}

bool CAngerBtn::SetHoverBitmap(int id) {
  hover_ = LoadBitmapResource(id);
  return !hover_.isNull();
}

void CAngerBtn::SetToggleBitmaps(int state1Id, int state0Id) {
  state1_ = LoadBitmapResource(state1Id);
  state0_ = LoadBitmapResource(state0Id);
  current_ = state1_;
  toggle_ = 1;
  update();
}

void CAngerBtn::SetToggleState(int state) {
  if (toggle_ == -1) return;
  toggle_ = state == 1 ? 1 : 0;
  current_ = toggle_ == 1 ? state1_ : state0_;
  update();
}

void CAngerBtn::paintEvent(QPaintEvent*) {
  if (current_.isNull()) return;
  QPainter p(this);
  p.drawImage(rect(), current_);
}

void CAngerBtn::BeginHover() {
  if (toggle_ != -1) return;
  if (!hoverShown_) {
    hoverShown_ = true;
    update();
  }
  current_ = hover_;
}

void CAngerBtn::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  BeginHover();
}

void CAngerBtn::mouseMoveEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) BeginHover();
  QAbstractButton::mouseMoveEvent(event);
}

void CAngerBtn::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (hoverShown_) {
    current_ = normal_;
    hoverShown_ = false;
    update();
  }
}

void CAngerBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (toggle_ != -1) {
    toggle_ = toggle_ == 1 ? 0 : 1;
    current_ = toggle_ == 1 ? state1_ : state0_;
    emit toggleButtonState(toggle_);
    update();
  }
  emit clicked(false);
  event->accept();
}

// The press did everything; a release has nothing left to do.
void CAngerBtn::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// The second press of a double click is a click of its own, so a toggle
// button's state always matches the clicks its parent was told of.
void CAngerBtn::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Only the mouse works the button (no pressed look, no keyboard click).
void CAngerBtn::keyPressEvent(QKeyEvent* event) { event->ignore(); }
void CAngerBtn::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }
