/*
 * Keeps a label's look as plain fields (face, weight, size, two colours) and pushes them into the
 * widget when a setter changes one. The font setters share RebuildFont, which makes the font anew
 * from those fields, so they can be called in any order. The text colour travels through the
 * widget's palette, while paintEvent fills the background itself before QLabel draws the text.
 */
#include "ui/label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {
constexpr int kMaxFaceName = 31;
}

CLabel::CLabel(QWidget* parent) : CLabel(QString(), parent) {}

CLabel::CLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  const QPalette pal = QApplication::palette();
  textColour_ = pal.color(QPalette::WindowText);
  bkColour_ = pal.color(QPalette::Button);
  const QFont base = QApplication::font();
  face_ = base.family().left(kMaxFaceName);
  weight_ = base.bold() ? 700 : 400;
  QPalette own = palette();
  own.setColor(QPalette::WindowText, textColour_);
  setPalette(own);
}

CLabel& CLabel::SetText(const QString& text) {
  setText(text);
  return *this;
}

CLabel& CLabel::SetTextColor(QColor colour) {
  textColour_ = colour;
  QPalette own = palette();
  own.setColor(QPalette::WindowText, colour);
  setPalette(own);
  repaint();
  return *this;
}

CLabel& CLabel::SetBkColor(QColor colour) {
  bkColour_ = colour;
  return *this;
}

CLabel& CLabel::SetFontBold(bool bold) {
  weight_ = bold ? 700 : 400;
  RebuildFont();
  return *this;
}

CLabel& CLabel::SetFontSize(int size) {
  size_ = size;
  RebuildFont();
  return *this;
}

CLabel& CLabel::SetFontName(const QString& face) {
  face_ = face.left(kMaxFaceName);
  RebuildFont();
  return *this;
}

void CLabel::RebuildFont() {
  // Starting from the application font each time means that a size of 0 or less leaves that font's
  // own size.
  QFont f = QApplication::font();
  f.setFamilies({face_});
  f.setWeight(weight_ >= 700 ? QFont::Bold : QFont::Normal);
  if (size_ > 0) f.setPixelSize(size_);
  setFont(f);
  repaint();
}

void CLabel::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel::paintEvent opens its own, since a widget
    // takes one active painter at a time.
    QPainter p(this);
    p.fillRect(rect(), bkColour_);
  }
  QLabel::paintEvent(event);
}

void CLabel::mousePressEvent(QMouseEvent* event) {
  if (notify_ && event->button() == Qt::LeftButton && !text().isEmpty()) {
    const QString target = text();
    const QFileInfo info(target);
    QDesktopServices::openUrl(info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath())
                                            : QUrl::fromUserInput(target));
  }
  QLabel::mousePressEvent(event);
}
