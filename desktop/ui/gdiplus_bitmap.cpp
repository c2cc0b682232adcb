#include "ui/gdiplus_bitmap.h"

#include "ui/resource_images.h"

CGdiPlusBitmap::~CGdiPlusBitmap() = default;

GResource::~GResource() {
  // The picture goes before the bytes it was decoded from.
  bitmap_.reset();
  memory_.clear();
}

void GResource::Release() {
  bitmap_.reset();
  memory_ = QByteArray();
}

bool GResource::Load(int id, const QString& type) {
  Release();
  auto& registry = palomer::ui::ResourceImages::Instance();
  const QByteArray data = registry.Data(id, type);
  if (data.isEmpty()) return false;
  // A private copy of the bytes, detached from the registry's.
  memory_ = QByteArray(data.constData(), data.size());
  QImage image = palomer::ui::ResourceImages::Decode(memory_, registry.DrawSize(id, type), false);
  if (image.isNull()) {
    Release();
    return false;
  }
  bitmap_ = std::make_unique<QImage>(std::move(image));
  return true;
}
