/*
 * Builds a frameless modal dialog from numbered pictures and keeps its child widgets in a map from
 * control number to widget. InitSkin sets size, outline and background first and the close button
 * after, because that button, like the frame pieces of LayoutFrame, is placed from width_ and
 * height_. Painting lays the skin over black, beneath the child widgets. A left press near the top
 * hands the drag to the window system, or to the mouse handlers here when that is refused.
 */
#include "skin_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "skin_button.h"
#include "ui/resource_images.h"

// The owner is stored but not made the Qt parent, so destroying it does not delete the dialog.
CSkinDialog::CSkinDialog(QWidget* owner) : QDialog(nullptr), owner_(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  auto* close = new CxSkinButton(this);
  close->SetDlgCtrlID(kIdClose);
  close->setFocusPolicy(Qt::NoFocus);
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  AddControl(kIdClose, close);
  auto* title = new QLabel(this);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(16);
  title->setFont(f);
  QPalette p = title->palette();
  p.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
  title->setPalette(p);
  title->setAttribute(Qt::WA_TranslucentBackground);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  AddControl(kIdTitle, title);
}

QWidget* CSkinDialog::Control(int id) const {
  // A lookup with find leaves no null entry behind for an unknown number, as operator[] would.
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

CxSkinButton* CSkinDialog::Button(int id) const { return qobject_cast<CxSkinButton*>(Control(id)); }

void CSkinDialog::ApplySkin(int kind) {
  int picture = kind;
  QSize size;
  if (kind == kSnapshotSkin) {
    picture = 241;
    size = QSize(432, 421);
  } else if (kind == kSettingsSkin) {
    picture = 248;
    size = QSize(428, 216);
  }
  skin_ = palomer::ui::LoadBitmapResource(picture);
  // A default QSize is -1 x -1 and so not valid, which marks a kind that takes its picture's size.
  if (!size.isValid()) size = skin_.size();
  width_ = size.width();
  height_ = size.height();
  setFixedSize(size);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - QPoint(width_ / 2, height_ / 2));
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width_ + 1, height_ + 1), 3.5, 3.5);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CSkinDialog::PlaceCloseButton() {
  if (CxSkinButton* close = Button(kIdClose)) {
    // In a 432 wide dialog the button runs from x 394 to 424, 8 pixels short of the right edge.
    close->setGeometry(width_ - 38, 5, 30, 26);
    close->SetSkin(189, 190, 192, 0, 0, 191, 1, 0, 0);
  }
  update();
}

void CSkinDialog::SetTitle(const QString& text) {
  if (auto* title = qobject_cast<QLabel*>(Control(kIdTitle))) {
    title->setText(text);
    title->setGeometry(10, 10, 100, 15);
  }
}

void CSkinDialog::LayoutFrame(int kind) {
  auto piece = [this](int id, int picture, QRect at) {
    auto* label = qobject_cast<QLabel*>(Control(id));
    // The label is made and its picture loaded on the first call; later calls only move it.
    if (!label) {
      label = new QLabel(this);
      label->setScaledContents(true);
      label->setPixmap(QPixmap::fromImage(palomer::ui::LoadBitmapResource(picture)));
      // Presses pass through the frame to the dialog, which needs them for dragging.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      AddControl(id, label);
    }
    label->setGeometry(at);
    label->lower();
    label->show();
  };
  if (kind == kSnapshotSkin) {
    piece(1063, 241, QRect(0, 0, width_, 35));
  } else if (kind == kSettingsSkin) {
    piece(1068, 247, QRect(0, 0, 12, height_));
    // At 428 wide this piece is 403 wide and ends at 415, where the 13 wide right side starts.
    piece(1071, 248, QRect(12, 0, width_ - 25, 43));
    piece(1070, 249, QRect(12, height_ - 18, width_ - 25, 18));
    piece(1069, 246, QRect(width_ - 13, 0, 13, height_));
  }
}

void CSkinDialog::InitSkin(int kind) {
  ApplySkin(kind);
  PlaceCloseButton();
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!skin_.isNull()) p.drawImage(0, 0, skin_);
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().y() < 30) {
    QWindow* window = windowHandle();
    // moving_ stays false when the system takes over the move, so mouseMoveEvent does not move the
    // window as well. The offset keeps the pressed point under the pointer.
    if (!window || !window->startSystemMove()) {
      moving_ = true;
      move_offset_ = event->globalPosition().toPoint() - pos();
    }
  }
  QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
  if (moving_) move(event->globalPosition().toPoint() - move_offset_);
  QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  moving_ = false;
  QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Returning here keeps the key from QDialog, which would reject on Escape and press the
    // default button on Enter.
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void CSkinDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  update();
}
