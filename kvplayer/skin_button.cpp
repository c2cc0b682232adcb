/*
 * Draws a button from pictures and can shape it with a mask. SetSkin loads the pictures and sets
 * the widget's shape; paintEvent picks one by state and has Compose size it through Lay and cut
 * out the mask's white parts. Check boxes and radio buttons also hold checked_, which SetCheck
 * changes, and a radio button being checked clears the others of its group under the same parent.
 */
#include "skin_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <qdrawutil.h>

#include "ui/resource_images.h"

namespace {

// Id 0 stands for "no picture" and gives a null image, which the painting code tests for.
QImage Picture(int id) { return id ? palomer::ui::LoadBitmapResource(id) : QImage(); }

}  // namespace

CxSkinButton::CxSkinButton(QWidget* parent, Type type) : QAbstractButton(parent), type_(type) {
  text_colour_ = palette().color(QPalette::ButtonText);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  // Connected first, so checked_ is already up to date when slots connected later by users of the
  // button run.
  connect(this, &QAbstractButton::clicked, this, &CxSkinButton::OnClicked);
}

void CxSkinButton::SetSkin(int normal, int down, int over, int disabled, int focus, int mask, int drawMode,
                           int border, int focusMargin) {
  ids_[0] = normal;
  ids_[1] = down;
  ids_[2] = over;
  normal_ = Picture(normal);
  down_ = Picture(down);
  over_ = Picture(over);
  disabled_ = disabled ? Picture(disabled) : normal_;
  focus_ = Picture(focus);
  mask_ = Picture(mask);
  // Limits the mode to 0 (as is), 1 (stretched) or 2 (tiled): 5 becomes 2 and -3 becomes 0.
  draw_mode_ = drawMode > 1 ? 2 : (drawMode < 0 ? 0 : drawMode);
  border_ = border;
  focus_margin_ = focusMargin < 0 ? 0 : focusMargin;
  if (mask_.isNull()) {
    update();
    return;
  }
  // In mode 0 the mask decides both shape and size: white pixels are left out and the button takes
  // the mask's size.
  if (draw_mode_ == 0) {
    region_ = RegionFromMask(mask_, qRgb(255, 255, 255));
    resize(mask_.size());
  } else {
    // The rectangle is taken once, at this call, so the button should have its size by now.
    region_ = QRegion(rect());
  }
  // Qt reads an empty region as "no mask": a mask that leaves nothing
  // becomes one pixel outside the button.
  setMask(region_.isEmpty() ? QRegion(-1, -1, 1, 1) : region_);
  update();
}

void CxSkinButton::SetTextColor(QColor colour) {
  text_colour_ = colour;
  update();
}

// Lists, row by row, the stretches of pixels that differ from the transparent colour, each as a
// rectangle one pixel high. A five-pixel row of white, black, black, white, black with white
// transparent gives one run at x 1 of width 2 and one at x 4 of width 1.
std::vector<QRect> CxSkinButton::MaskRuns(const QImage& mask, QRgb transparent) {
  std::vector<QRect> runs;
  runs.reserve(40);
  const QImage m = mask.convertToFormat(QImage::Format_RGB32);
  // The top byte is alpha and takes no part in the comparison.
  const QRgb key = transparent & 0xFFFFFF;
  for (int y = 0; y < m.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    int start = -1;
    for (int x = 0; x < m.width(); ++x) {
      const bool inside = (row[x] & 0xFFFFFF) != key;
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        runs.emplace_back(start, y, x - start, 1);
        start = -1;
      }
    }
    // A run that reaches the right edge meets no transparent pixel to end it, so it is closed
    // here.
    if (start >= 0) runs.emplace_back(start, y, m.width() - start, 1);
  }
  return runs;
}

QRegion CxSkinButton::RegionFromMask(const QImage& mask, QRgb transparent) {
  QRegion region;
  const std::vector<QRect> runs = MaskRuns(mask, transparent);
  // setRects needs rectangles sorted by y, then x, without overlap; the scan order of MaskRuns
  // provides that.
  region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}

// A push button never becomes checked. For a radio button the rest of the group is cleared even if
// this one was checked already.
void CxSkinButton::SetCheck(int state) {
  const bool now = state != 0 && type_ != kPushButton;
  if (now != checked_) {
    checked_ = now;
    update();
  }
  if (now && type_ == kRadioButton && parentWidget()) {
    for (CxSkinButton* other : parentWidget()->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly)) {
      if (other == this || other->type_ != kRadioButton || other->group_ != group_) continue;
      // Sent at once: a clear still queued could otherwise undo a later check.
      other->SendMessage(kClearCheckMessage);
    }
  }
}

// Handled directly, with no event queue. Only a checked radio button reacts to the message.
void CxSkinButton::SendMessage(int message) {
  if (message == kClearCheckMessage && type_ == kRadioButton && checked_) {
    checked_ = false;
    update();
  }
}

void CxSkinButton::OnClicked() {
  if (type_ == kCheckBox)
    SetCheck(checked_ ? 0 : 1);
  else if (type_ == kRadioButton)
    SetCheck(1);
}

void CxSkinButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (!hover_) {
    hover_ = true;
    update();
  }
}

void CxSkinButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_ = false;
  update();
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  // A button that loses the focus while held down must not stay painted as pressed.
  setDown(false);
}

void CxSkinButton::keyPressEvent(QKeyEvent* event) {
  // Check boxes and radio buttons change on the press of Space, not its release. This path calls
  // OnClicked directly, so clicked is not emitted.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && type_ != kPushButton) {
    OnClicked();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void CxSkinButton::keyReleaseEvent(QKeyEvent* event) {
  // The press has already done the work, so the release is kept from the base class.
  if (event->key() == Qt::Key_Space && type_ != kPushButton) {
    event->accept();
    return;
  }
  QAbstractButton::keyReleaseEvent(event);
}

// Puts a picture on a transparent canvas of the button's size, according to the draw mode. When
// tiling, a 65 by 21 button with a 30 by 10 picture gets tiles at x 0, 30, 60 and y 0, 10, 20. The
// picture must not be null, or the steps would be 0 and the loops endless; callers check this.
QImage CxSkinButton::Lay(const QImage& picture) const {
  QImage out(size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  switch (draw_mode_) {
    case 0: p.drawImage(0, 0, picture); break;
    case 2:
      for (int y = 0; y < height(); y += picture.height())
        for (int x = 0; x < width(); x += picture.width()) p.drawImage(x, y, picture);
      break;
    default: p.drawImage(rect(), picture); break;
  }
  return out;
}

QImage CxSkinButton::Compose(const QImage& picture) const {
  QImage out = Lay(picture);
  if (mask_.isNull()) return out;
  // The mask is laid out in the same mode as the picture, so their pixels correspond one to one.
  const QImage mask = Lay(mask_).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((m[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
  }
  return out;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
  // A mask that leaves nothing also means nothing to paint.
  if (!mask_.isNull() && draw_mode_ == 0 && region_.isEmpty()) return;
  QPainter p(this);
  const QRect r = rect();
  const QRect caption = r.adjusted(focus_margin_ + 2, 0, -(focus_margin_ + 2), 0);
  const QColor face = palette().color(QPalette::Button);
  auto draw = [&](const QImage& picture) {
    if (picture.isNull())
      p.fillRect(r, face);
    else
      p.drawImage(0, 0, Compose(picture));
  };
  if (!isEnabled()) {
    draw(disabled_);
    if (border_) qDrawShadePanel(&p, r, palette(), false);
    p.setPen(palette().color(QPalette::Light));
    p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, text());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The second text lies one pixel up and left of the light one, which gives the engraved look
    // of a disabled caption.
    p.drawText(caption.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine, text());
    return;
  }
  // A checked button looks the same as one held down, including the shifted caption.
  const bool pressed = isDown() || checked_;
  if (pressed) {
    draw(down_);
    if (border_) qDrawShadePanel(&p, r, palette(), true);
  } else {
    // Hover goes before focus, and focus before normal; a state without a picture falls through to
    // the next.
    if (hover_ && !over_.isNull())
      draw(over_);
    else if (hasFocus() && !focus_.isNull())
      draw(focus_);
    else
      draw(normal_);
    if (border_) qDrawShadePanel(&p, r, palette(), false);
  }
  if (hasFocus() && focus_margin_ > 0) {
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel pen draws one column and row beyond the rectangle's size, hence the extra 1. At
    // width 65 and margin 3 the frame runs from x 3 to 61, with three pixels free on both sides.
    p.drawRect(r.adjusted(focus_margin_, focus_margin_, -focus_margin_ - 1, -focus_margin_ - 1));
  }
  p.setPen(text_colour_);
  p.drawText(pressed ? caption.translated(1, 1) : caption, Qt::AlignCenter | Qt::TextSingleLine, text());
}
