/*
 * Builds the off-screen images that controls draw into and puts them on the target in one block.
 * Both classes pair an image with a painter shifted so that callers keep using the target's
 * coordinates. The painter is ended before the image is copied back. For a printer no image is
 * made and the target's own painter is handed out. The target painter must stay active until the
 * buffer object is destroyed, because the copy back happens in the destructor.
 */
#include "ui/memory_surfaces.h"

#include <QPaintDevice>
#include <QPixmap>

namespace {

bool IsPrinter(const QPainter* p) {
  return p && p->device() && p->device()->devType() == QInternal::Printer;
}

// The pixels of `rect` of the painter's device when they can be read back
// (images and pixmaps); a transparent picture otherwise.
QImage ReadBack(QPainter* p, const QRect& rect) {
  QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (!p || !p->device()) return out;
  QPainter copy(&out);
  copy.setCompositionMode(QPainter::CompositionMode_Source);
  switch (p->device()->devType()) {
    case QInternal::Image:
      copy.drawImage(QPoint(0, 0), *static_cast<QImage*>(p->device()), rect);
      break;
    case QInternal::Pixmap:
      copy.drawPixmap(QPoint(0, 0), *static_cast<QPixmap*>(p->device()), rect);
      break;
    default:
      break;
  }
  return out;
}

}  // namespace

CMemDC::CMemDC(QPainter* target, const QRect* rect, bool copyBackground) : target_(target) {
  if (IsPrinter(target)) {
    painter_ = target;
    return;
  }
  if (rect) {
    rect_ = *rect;
  } else if (target->hasClipping()) {
    // Rounds outwards so that a fractional clip is fully covered: x from 0.5 to 9.5 becomes 0 to
    // 10.
    rect_ = target->clipBoundingRect().toAlignedRect();
  } else {
    rect_ = QRect(QPoint(0, 0), QSize(target->device()->width(), target->device()->height()));
  }
  if (copyBackground) {
    buffer_ = std::make_unique<QImage>(ReadBack(target, rect_));
  } else {
    buffer_ = std::make_unique<QImage>(rect_.size(), QImage::Format_ARGB32_Premultiplied);
    buffer_->fill(target->background().color());
  }
  own_ = std::make_unique<QPainter>(buffer_.get());
  // With rect_ starting at (30, 10), a point drawn at (35, 12) lands on buffer pixel (5, 2).
  own_->translate(-rect_.topLeft());
  own_->setFont(target->font());
  own_->setBackground(target->background());
  painter_ = own_.get();
}

CMemDC::~CMemDC() {
  // Without a buffer the drawing already went straight to the printer.
  if (!buffer_) return;
  own_.reset();
  target_->drawImage(rect_.topLeft(), *buffer_);
}

MemDC::MemDC() = default;

MemDC::MemDC(QPainter* target, int left, int top, int right, int bottom, bool copyIn)
    : target_(target), left_(left), top_(top), right_(right), bottom_(bottom), kept_(false) {
  Build(copyIn, nullptr);
}

MemDC::~MemDC() {
  if (buffer_ && !kept_ && target_) {
    own_.reset();
    target_->drawImage(QPoint(left_, top_), *buffer_);
  }
  Release();
}

void MemDC::Release() {
  // The painter must go before the image it draws on.
  own_.reset();
  painter_ = nullptr;
  buffer_.reset();
  printing_ = false;
}

void MemDC::Build(bool copyIn, const QImage* source) {
  printing_ = IsPrinter(target_);
  if (printing_) {
    painter_ = target_;
    return;
  }
  // Right and bottom are exclusive, so 10 to 30 is 20 pixels wide; reversed edges give size 0
  // instead of a negative one.
  const QRect rect(QPoint(left_, top_), QSize(std::max(0, right_ - left_), std::max(0, bottom_ - top_)));
  if (copyIn && source) {
    buffer_ = std::make_unique<QImage>(rect.size(), QImage::Format_ARGB32_Premultiplied);
    buffer_->fill(Qt::transparent);
    QPainter copy(buffer_.get());
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(QPoint(0, 0), *source, rect);
  } else if (copyIn) {
    buffer_ = std::make_unique<QImage>(ReadBack(target_, rect));
  } else {
    buffer_ = std::make_unique<QImage>(rect.size(), QImage::Format_ARGB32_Premultiplied);
    buffer_->fill(Qt::transparent);
  }
  own_ = std::make_unique<QPainter>(buffer_.get());
  own_->translate(-left_, -top_);
  painter_ = own_.get();
}

void MemDC::Snapshot(const QImage& source, int left, int top, int right, int bottom) {
  // An earlier buffer is dropped here without being copied to its target.
  Release();
  // With no target the printer test in Build fails, so a buffer is made, and the destructor has
  // nowhere to copy it.
  target_ = nullptr;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  kept_ = true;
  Build(true, &source);
  // A kept copy is read, not drawn on.
  own_.reset();
  painter_ = nullptr;
}

const QImage& MemDC::Image() const {
  // Gives the returned reference something lasting to point to when there is no buffer.
  static const QImage empty;
  return buffer_ ? *buffer_ : empty;
}

void MemDC::CopyTo(QPainter& dest, QPoint at) const {
  if (buffer_) dest.drawImage(at, *buffer_);
}
