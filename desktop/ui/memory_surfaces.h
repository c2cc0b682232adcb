// Off-screen drawing surfaces of the owner-drawn controls.
//
// CMemDC is the double buffer of the bitmap slider and the list controls:
// drawing goes into a buffer over a rectangle of the target painter, and the
// buffer is copied to the target in one block when the CMemDC goes away.
//
// MemDC is the image button's surface: a buffer over an explicit rectangle
// that can start as a copy of the target and can be kept (never copied back),
// which is how the button stores its ready-made looks.
//
// Both draw straight to the target when the target is a printer; a buffer
// that starts "as a copy" of a widget (whose pixels cannot be read back)
// starts transparent, which composes to the same picture when copied back.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CMemDC {
 public:
  // `rect` defaults to the target's clip box (or its whole device). With
  // `copyBackground` the buffer starts as the target's current content,
  // otherwise filled with the target's background colour.
  explicit CMemDC(QPainter* target, const QRect* rect = nullptr, bool copyBackground = false);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  // The painter to draw with, in the target's coordinates.
  QPainter* operator->() { return painter_; }
  QPainter& painter() { return *painter_; }
  bool IsOffScreen() const { return buffer_ != nullptr; }

 private:
  QPainter* target_;
  QRect rect_;
  std::unique_ptr<QImage> buffer_;
  std::unique_ptr<QPainter> own_;
  QPainter* painter_ = nullptr;
};

class MemDC {
 public:
  // No target and no buffer; destroying it does nothing.
  MemDC();
  // A buffer over (left, top)-(right, bottom) of the target, copied back on
  // destruction. With `copyIn` it starts as a copy of that rectangle.
  MemDC(QPainter* target, int left, int top, int right, int bottom, bool copyIn);
  ~MemDC();
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;

  // Makes this a kept copy of the rectangle of `source`.
  void Snapshot(const QImage& source, int left, int top, int right, int bottom);

  bool IsEmpty() const { return !buffer_ && !printing_; }
  bool IsKept() const { return kept_; }
  // The painter to draw with, in the target's coordinates (nullptr when empty).
  QPainter* painter() { return painter_; }
  // The buffer (null when empty or printing). Pixel (0, 0) is (left, top).
  const QImage& Image() const;
  // Copies the buffer to `dest` at the rectangle's place plus `offset`.
  void CopyTo(QPainter& dest, QPoint at) const;

 private:
  void Build(bool copyIn, const QImage* source);
  void Release();

  QPainter* target_ = nullptr;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  bool printing_ = false;
  bool kept_ = true;
  std::unique_ptr<QImage> buffer_;
  std::unique_ptr<QPainter> own_;
  QPainter* painter_ = nullptr;
};
