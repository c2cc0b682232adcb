/*
 * Paints a check button whose state is a plain int: zero picks the left LED frame, other values
 * the right one. Setters store the state, strip, background and font, and paintEvent reads them to
 * fill the widget, draw the LED and lay out the caption. SetCheck repaints at once, while the
 * other setters queue an update that Qt may merge with others.
 */
#include "ui/led_button.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/resource_images.h"

void CRGBImageList::Create(const QImage& strip, int cellWidth) {
  strip_ = strip;
  cellWidth_ = cellWidth;
}

void CRGBImageList::Draw(QPainter& painter, int n, int x, int y) const {
  if (strip_.isNull() || cellWidth_ <= 0) return;
  painter.drawImage(QPoint(x, y), strip_, QRect(n * cellWidth_, 0, cellWidth_, strip_.height()));
}

CLedButton::CLedButton(bool manualState, int initialState, bool centreVertically, QWidget* parent)
    : QAbstractButton(parent), manual_(manualState), check_(initialState), centre_(centreVertically) {
  background_ = QApplication::palette().color(QPalette::Button);
  face_ = QApplication::font().family();
  // paintEvent covers the whole rectangle, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLedButton::SetLedBitmap(int id, int size) {
  strip_ = palomer::ui::LoadBitmapResource(id);
  frame_ = size;
  update();
}

int CLedButton::SetCheck(int state) {
  if (state != check_) {
    check_ = state;
    repaint();
  }
  return state;
}

void CLedButton::SetBkColor(QColor colour) {
  background_ = colour;
  update();
}

void CLedButton::SetCaptionFont(int pointSizeTenths, const QString& face) {
  pointTenths_ = pointSizeTenths;
  face_ = face;
  update();
}

QFont CLedButton::CaptionFont() const {
  QFont font(face_);
  font.setPointSizeF(pointTenths_ / 10.0);
  return font;
}

int CLedButton::WidthForCaption() const {
  // The caption is drawn from the offset up to two pixels before the edge.
  return captionOffset_ + QFontMetrics(CaptionFont()).horizontalAdvance(text()) + 2;
}

QPoint CLedButton::LedPosition() const {
  const int h = height();
  // The inset grows with the height and stops at 6: height 16 gives 3 and, when centred, the point
  // (4, 8); height 30 gives (7, 15).
  const int s = std::min(h / 2 - 5, 6);
  return QPoint(s + 1, centre_ ? (h + 1) / 2 : s + 1);
}

void CLedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (!strip_.isNull() && frame_ > 0) {
    const QRect frame(check_ ? frame_ : 0, 0, frame_, frame_);
    p.drawImage(QPoint(0, 0), strip_, frame);
  } else {
    const QPoint led = LedPosition();
    images_.Draw(p, check_ ? 1 : 0, led.x(), led.y());
  }
  const QString caption = text();
  if (caption.isEmpty()) return;
  p.setFont(CaptionFont());
  p.setPen(QColor::fromRgb(kCaptionColour));
  QRect area = rect();
  area.setLeft(area.left() + captionOffset_);
  area.setRight(area.right() - 2);
  const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
  // The caption is measured with word wrap so that the whole wrapped block is centred: a block 26
  // high in a height of 40 starts at (40 - 26 + 1) / 2 = 7.
  const QRect measured = p.fontMetrics().boundingRect(area, flags, caption);
  area.moveTop((height() - measured.height() + 1) / 2);
  area.setHeight(measured.height());
  p.drawText(area, flags, caption);
  captionRect_ = area;
}
