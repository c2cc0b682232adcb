/*
 * Draws a push button in layers: the parent's background or a plain face, a border while hovered
 * or pressed, a colour-keyed picture, then the caption. The paint takes its look from hover_,
 * isDown() and the two stored pictures. Mouse, focus and activation events feed hover_ through
 * TryHover and DropHover, which repaint only on a real change. CButtonPTZ adds a signal on left
 * press and release ahead of the base handling.
 */
#include "ui/colour_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/resource_images.h"

CCorlorButton::CCorlorButton(QWidget* parent) : QAbstractButton(parent) {
  // Without tracking, mouse moves arrive only while a button is held, and mouseMoveEvent could not
  // restore a hover dropped by a focus change.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

CCorlorButton::~CCorlorButton() = default;

void CCorlorButton::SetFlat(bool flat) {
  flat_ = flat;
  update();
}

void CCorlorButton::SetTransparent(bool repaint) {
  transparent_ = true;
  if (repaint) update();
}

void CCorlorButton::ReleasePictures() {
  pictures_[0] = Picture{};
  pictures_[1] = Picture{};
}

int CCorlorButton::SetBitmaps(const QImage& hover, QColor hoverTransparent, const QImage& normal,
                              QColor normalTransparent) {
  // The old pictures go first, and any failure below clears both again, so the button never keeps
  // one new picture beside an old one. The repaint at the end runs for failures too.
  ReleasePictures();
  int result = kBitmapsOk;
  if (!hover.isNull()) {
    if (hover.width() <= 0 || hover.height() <= 0) result = kBitmapNotMeasurable;
    else pictures_[0] = {palomer::ui::CutOutKeyColour(hover, hoverTransparent.rgb()), hoverTransparent};
    // A null result of the key cut-out counts as failure; the normal picture is only looked at
    // once the hover picture is stored.
    if (result == kBitmapsOk && pictures_[0].keyed.isNull()) result = kMaskFailed;
    if (result == kBitmapsOk && !normal.isNull()) {
      if (normal.width() <= 0 || normal.height() <= 0) result = kBitmapNotMeasurable;
      else pictures_[1] = {palomer::ui::CutOutKeyColour(normal, normalTransparent.rgb()), normalTransparent};
      if (result == kBitmapsOk && pictures_[1].keyed.isNull()) result = kMaskFailed;
    }
  }
  if (result != kBitmapsOk) ReleasePictures();
  repaint();
  return result;
}

int CCorlorButton::SetBitmapResource(int id) {
  const QImage image = palomer::ui::LoadBitmapResource(id);
  return SetBitmaps(image, Qt::black, image, Qt::black);
}

void CCorlorButton::SetTooltipText(const QString& text, bool activate) {
  if (text.isEmpty()) return;
  tipText_ = text;
  tipActive_ = activate;
  setToolTip(activate ? text : QString());
}

int CCorlorButton::DrawFace(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, palette().color(QPalette::Button));
  return 0;
}

int CCorlorButton::DrawHoverBorder(QPainter& painter, const QRect& rect) {
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  const bool sunken = isDown();
  const QColor topLeft = sunken ? shadow : light;
  const QColor bottomRight = sunken ? light : shadow;
  const QRect& r = rect;  // right() and bottom() are the last pixels
  painter.setPen(topLeft);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  return 0;
}

void CCorlorButton::CopyBackground(QPainter& painter, const QPixmap* source) {
  if (!source || !parentWidget()) return;
  // geometry() is in the parent's coordinates, so a button at (40, 10) copies the source from (40,
  // 10); the source must therefore match the parent's client area pixel for pixel.
  painter.drawPixmap(QPoint(0, 0), *source, geometry());
}

void CCorlorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect client = rect();
  const bool pressed = isDown();
  if (transparent_) PaintParentBackground(p);
  else DrawFace(p, client);

  if (border_ && (pressed || hover_)) DrawHoverBorder(p, client);

  const QString caption = text();
  const bool hasCaption = !caption.isEmpty();
  QRect area = client;
  if (!pictures_[0].keyed.isNull()) {
    // The normal picture shows only at rest; without one the hover picture serves for both looks.
    const QImage& picture =
        (hover_ || pressed || pictures_[1].keyed.isNull()) ? pictures_[0].keyed : pictures_[1].keyed;
    int x;
    if (hasCaption) {
      x = 3;
      // A picture 16 wide at x 3 ends before 19, where the caption's area then begins.
      area.setLeft(area.left() + picture.width() + 3);
    } else {
      x = (client.width() - picture.width()) / 2;
    }
    int y = (client.height() - picture.height()) / 2;
    if (pressed) {
      ++x;
      ++y;
    }
    p.drawImage(x, y, picture);
  }
  if (hasCaption) {
    if (pressed) area.translate(1, 1);
    if (GetDlgCtrlID() == 613) area.setLeft(area.left() + 13);
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    // Measured against a nearly unlimited height, the wrapped caption reports its full size, which
    // can then be centred as one block.
    QRect measured = p.fontMetrics().boundingRect(QRect(0, 0, area.width(), 0x7FFF), flags, caption);
    measured.moveTo(area.left() + (area.width() - measured.width()) / 2,
                    area.top() + (area.height() - measured.height()) / 2);
    measured.translate(1, 1);
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(255, 255, 0));
    p.drawText(measured, flags, caption);
  }
}

void CCorlorButton::TryHover(Qt::MouseButtons held) {
  if (hover_) return;
  if (held & Qt::LeftButton) return;  // a press that began elsewhere
  if (!QApplication::activeWindow() || !window()) return;
  hover_ = true;
  update();
}

void CCorlorButton::DropHover() {
  if (!hover_) return;
  hover_ = false;
  update();
}

void CCorlorButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  TryHover(QApplication::mouseButtons());
}

void CCorlorButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  DropHover();
}

void CCorlorButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  // A pressed button keeps getting moves from outside its rectangle, so leaving it has to be
  // checked by position.
  if (rect().contains(event->position().toPoint())) TryHover(event->buttons());
  else DropHover();
}

void CCorlorButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  DropHover();
}

void CCorlorButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) DropHover();
  if (event->type() == QEvent::EnabledChange && !isEnabled()) DropHover();
}

void CButtonPTZ::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base class handles the press, so direct receivers run before isDown()
  // changes.
  if (event->button() == Qt::LeftButton) emit ptzButtonState(GetDlgCtrlID(), 0);
  CButtonST2::mousePressEvent(event);
}

void CButtonPTZ::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit ptzButtonState(GetDlgCtrlID(), 1);
  CButtonST2::mouseReleaseEvent(event);
}
