// Decoded pictures from the program's resources, for the image button.
//
// CGdiPlusBitmap owns one decoded picture. GResource fills it from a
// resource of the picture registry: it copies the resource's bytes into a
// block of its own and decodes the picture from that block, keeping both
// for as long as the picture lives.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  virtual ~CGdiPlusBitmap();
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

  // The held picture, or nullptr when nothing is loaded.
  const QImage* Bitmap() const { return bitmap_.get(); }
  int Width() const { return bitmap_ ? bitmap_->width() : 0; }
  int Height() const { return bitmap_ ? bitmap_->height() : 0; }

 protected:
  std::unique_ptr<QImage> bitmap_;
};

class GResource : public CGdiPlusBitmap {
 public:
  GResource() = default;
  ~GResource() override;

  // Loads resource `id` of `type` (the image button passes "PNG"). Any
  // earlier picture is released first. True when a picture was decoded and
  // is held; false leaves the object empty.
  bool Load(int id, const QString& type);

  // The copy of the resource bytes the picture was decoded from (empty when
  // nothing is loaded).
  const QByteArray& Memory() const { return memory_; }

 private:
  void Release();
  QByteArray memory_;
};
