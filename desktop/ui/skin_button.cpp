/*
 * Paints a button from pictures, choosing one through CurrentBitmap() at each paint, and queues a
 * notice for each left press and release. Disabled is tested before down and down before hover,
 * and a state without its own bitmap falls back to the normal one. Enter, move, leave and press
 * events all maintain hover_. The tab subclass overrides the choice of bitmap and the press
 * handler; its instances share one static pointer to the selected tab.
 */
#include "ui/skin_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace kesto::wnd {

VSkinBtn::VSkinBtn(QWidget* parent) : QAbstractButton(parent) {
  textColour_ = QApplication::palette().color(QPalette::ButtonText);
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // mouseMoveEvent() takes hover only while no button is held, and Qt delivers such moves only
  // with tracking on.
  setMouseTracking(true);
}

VSkinBtn::~VSkinBtn() = default;

// The bitmap setters do not ask for a repaint, unlike SetTextColor(); the new picture appears at
// the next paint.
QImage VSkinBtn::SetNormalBitmap(const QImage& bitmap) {
  return std::exchange(normal_, bitmap);
}
QImage VSkinBtn::SetHoverBitmap(const QImage& bitmap) {
  return std::exchange(hover_bitmap_, bitmap);
}
QImage VSkinBtn::SetPressedBitmap(const QImage& bitmap) {
  return std::exchange(pressed_, bitmap);
}
QImage VSkinBtn::SetDisabledBitmap(const QImage& bitmap) {
  return std::exchange(disabled_, bitmap);
}

void VSkinBtn::SetTextColor(QColor colour) {
  textColour_ = colour;
  update();
}

void VSkinBtn::SetNotifyWindow(QWidget* window, int id) {
  notify_ = window;
  noticeId_ = id;
}

QImage VSkinBtn::CurrentBitmap() const {
  if (!isEnabled()) return OrNormal(disabled_);
  if (isDown()) return OrNormal(pressed_);
  if (hover_) return OrNormal(hover_bitmap_);
  return normal_;
}

void VSkinBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage bitmap = CurrentBitmap();
  if (!bitmap.isNull()) {
    p.drawImage(rect(), bitmap);
    return;
  }
  p.fillRect(rect(), QApplication::palette().color(QPalette::Button));
  const QString caption = text();
  if (caption.isEmpty()) return;
  p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  const QFontMetrics fm = p.fontMetrics();
  // Centres by character count times average width, not by measured text: 5 characters averaging 6
  // pixels in a 100-pixel button start at (100 - 30) / 2 = 35.
  const int x = (width() - int(caption.size()) * fm.averageCharWidth()) / 2;
  const int y = (height() - fm.height()) / 2 + fm.ascent();
  if (isEnabled()) {
    p.setPen(textColour_);
    p.drawText(x, y, caption);
  } else {
    p.setPen(QApplication::palette().color(QPalette::Light));
    // The light copy, one pixel right and down, must come first so that the darker text lies over
    // it and looks engraved.
    p.drawText(x + 1, y + 1, caption);
    p.setPen(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(x, y, caption);
  }
}

void VSkinBtn::TakeHover() {
  QWidget* grabber = QWidget::mouseGrabber();
  if (grabber && grabber != this) return;  // another window has the mouse
  if (!hover_) {
    hover_ = true;
    repaint();
  }
}

void VSkinBtn::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  TakeHover();
}

void VSkinBtn::mouseMoveEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    if (hover_) {
      hover_ = false;
      repaint();
    }
  } else if (event->buttons() == Qt::NoButton) {
    TakeHover();
  }
  QAbstractButton::mouseMoveEvent(event);
}

void VSkinBtn::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (hover_) {
    hover_ = false;
    repaint();
  }
}

void VSkinBtn::PostNotice(int phase) {
  if (!notify_) return;
  const int id = noticeId_;
  // The id is copied now, so a later SetNotifyWindow() does not alter a notice already queued.
  // With the button as context, Qt drops the call if the button is destroyed first. notify_ is
  // only tested; receivers get the notice by connecting to the signal.
  QMetaObject::invokeMethod(
      this, [this, id, phase] { emit skinButtonClick(id, phase); }, Qt::QueuedConnection);
}

void VSkinBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // After the release the button therefore shows no hover look until the pointer moves again
    // with no button held, or re-enters.
    hover_ = false;
    PostNotice(0);
  }
  QAbstractButton::mousePressEvent(event);
}

void VSkinBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostNotice(1);
  QAbstractButton::mouseReleaseEvent(event);
}

}  // namespace kesto::wnd

CTabVSkinBtn* CTabVSkinBtn::current_ = nullptr;

CTabVSkinBtn::CTabVSkinBtn(QWidget* parent) : VSkinBtn(parent) {
  if (!current_) {
    current_ = this;
    unselected_ = false;
  } else {
    unselected_ = true;
  }
}

CTabVSkinBtn::~CTabVSkinBtn() {
  // Keeps the shared pointer from dangling. While it is null, the next tab button constructed
  // becomes the selected one.
  if (current_ == this) current_ = nullptr;
}

QImage CTabVSkinBtn::CurrentBitmap() const {
  if (!isEnabled()) return OrNormal(disabled_);
  if (isDown()) return OrNormal(pressed_);
  // The selected tab keeps its pressed bitmap under the pointer; only an unselected one shows the
  // hover bitmap.
  if (hover_) return OrNormal(unselected_ ? hover_bitmap_ : pressed_);
  return unselected_ ? normal_ : OrNormal(pressed_);
}

void CTabVSkinBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The old tab must be unmarked before current_ is overwritten, as nothing else here leads back
    // to it.
    if (current_ && current_ != this) {
      current_->unselected_ = true;
      current_->update();
    }
    unselected_ = false;
    current_ = this;
  }
  VSkinBtn::mousePressEvent(event);
}
