/*
 * Renders normal, hot and pressed pictures of the whole button at its first paint, then copies one
 * of them per paint and draws the caption over it. LoadImage() supplies the picture and, in mode
 * 1, the background colour; BuildLooks() combines them and does nothing once built_ is set, so
 * picture and size should be settled before the first paint. Enter and leave events maintain
 * hover_, which isDown() overrides.
 */
#include "ui/style_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/memory_surfaces.h"

StyleButton::StyleButton(QWidget* parent) : QAbstractButton(parent) {
  caption_ = QApplication::palette().color(QPalette::ButtonText);
  setAttribute(Qt::WA_Hover);
}

StyleButton::~StyleButton() = default;

bool StyleButton::LoadImage(int id, const QString& type, int red, int green, int blue, int mode,
                            int x, int y) {
  // The previous picture is dropped here, even if the Load() below then fails.
  picture_ = std::make_unique<GResource>();
  mode_ = mode;
  // Only the low 8 bits of each channel count, so 256 becomes 0. In other modes the background
  // colour is left as it was.
  if (mode == 1) background_ = QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
  else offset_ = QPoint(x, y);
  return picture_->Load(id, type);
}

QColor StyleButton::SetTextColor(QColor colour) { return std::exchange(caption_, colour); }

QImage StyleButton::LookImage(Look look) const {
  switch (look) {
    case Look::Normal: return normal_;
    case Look::Hot: return hot_;
    case Look::Pressed: return pressed_;
    default: return {};
  }
}

int StyleButton::HotChannel(int value) {
  // Brightens and lifts a channel: 0 becomes 13, 128 becomes 177, and 189 or more ends at 255.
  // Without the clamp, high values would leave the byte range.
  const double v = 1.28 * (value / 255.0) + 0.05;
  return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

namespace {

// The picture with the hot colour change applied to its colour channels.
QImage HotPicture(const QImage& picture) {
  // Colours must not be premultiplied here, or the lift would push the channels of transparent
  // pixels above their alpha.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  int table[256];
  for (int i = 0; i < 256; ++i) table[i] = StyleButton::HotChannel(i);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      line[x] = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
    }
  }
  return out;
}

}  // namespace

void StyleButton::BuildLooks() {
  if (built_) return;
  const int w = width(), h = height();
  const QImage* picture = picture_ ? picture_->Bitmap() : nullptr;
  MemDC surface(nullptr, 0, 0, w, h, false);
  QPainter* p = surface.painter();
  auto render = [&](QPoint at, const QImage* image, QImage* look) {
    // The three looks share one surface. Source mode replaces the last look's pixels outright;
    // blending a translucent background_ would let them show through.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(0, 0, w, h, background_);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (image) p->drawImage(at, *image);
    MemDC kept;
    kept.Snapshot(surface.Image(), 0, 0, w, h);
    *look = kept.Image();
  };
  // Looks that are already set are kept, and the pressed and hot ones are built only along with a
  // missing normal one.
  if (normal_.isNull()) {
    render(QPoint(0, 0), picture, &normal_);
    // Drawing the picture one pixel right and down makes the button look pushed in.
    if (pressed_.isNull()) render(QPoint(1, 1), picture, &pressed_);
    if (hot_.isNull()) {
      const QImage hot = picture ? HotPicture(*picture) : QImage();
      render(QPoint(0, 0), picture ? &hot : nullptr, &hot_);
    }
  }
  if (current_ == Look::None) current_ = Look::Normal;
  built_ = true;
}

void StyleButton::paintEvent(QPaintEvent*) {
  BuildLooks();
  current_ = isDown() ? Look::Pressed : hover_ ? Look::Hot : Look::Normal;
  QPainter p(this);
  p.drawImage(0, 0, LookImage(current_));
  const QString caption = text();
  if (caption.isEmpty()) return;
  p.setPen(caption_);
  const QRect area = rect().adjusted(2, 0, -2, 0);
  // Centred text too wide for the button is cut at both ends, leaving 2 pixels free at each side.
  p.setClipRect(area);
  p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

void StyleButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hover_ = true;
  update();
}

void StyleButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_ = false;
  update();
}

void StyleButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A fast second click presses the button like the first.
  mousePressEvent(event);
}
