/*
 * Fills a map of pictures keyed by upper-cased type and number, and decodes each one when it is
 * first asked for. The constructor reads the raw bytes from the folder held in PictureFolder();
 * Image() passes them through Decode() and keeps the result in the entry. Size() goes through
 * Image() and so measures the decoded picture, while Data() and DrawSize() report what was stored.
 * One mutex guards the map, and Find() expects its caller to hold it.
 */
#include "ui/resource_images.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace palomer::ui {

namespace {
QString& PictureFolder() {
  static QString folder = QStringLiteral(":/palomer/pictures");
  return folder;
}
}  // namespace

void ResourceImages::SetPictureFolder(const QString& folder) { PictureFolder() = folder; }

ResourceImages& ResourceImages::Instance() {
  // The folder is read once, when this static is constructed, so a SetPictureFolder() call after
  // the first Instance() has no effect on the registry.
  static ResourceImages registry(PictureFolder());
  return registry;
}

ResourceImages::ResourceImages(const QString& folder) {
  static const QRegularExpression name(QStringLiteral("^([A-Za-z]+)_(\\d+)_(\\d+)x(\\d+)\\.svg$"));
  QDirIterator it(folder, QDir::Files);
  while (it.hasNext()) {
    it.next();
    const QRegularExpressionMatch m = name.match(it.fileName());
    if (!m.hasMatch()) continue;
    QFile file(it.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    Entry entry;
    entry.data = file.readAll();
    entry.size = QSize(m.captured(3).toInt(), m.captured(4).toInt());
    // BITMAP_287_16x24.svg is stored under {"BITMAP", 287} with size 16x24. A second file that
    // yields the same key replaces the first.
    entries_[MakeKey(m.captured(2).toInt(), m.captured(1))] = std::move(entry);
  }
}

ResourceImages::Key ResourceImages::MakeKey(int id, const QString& type) {
  return {type.toUpper(), id};
}

const ResourceImages::Entry* ResourceImages::Find(int id, const QString& type) const {
  auto it = entries_.find(MakeKey(id, type));
  return it == entries_.end() ? nullptr : &it->second;
}

bool ResourceImages::Contains(int id, const QString& type) const {
  std::lock_guard lock(mutex_);
  return Find(id, type) != nullptr;
}

QByteArray ResourceImages::Data(int id, const QString& type) const {
  std::lock_guard lock(mutex_);
  const Entry* e = Find(id, type);
  return e ? e->data : QByteArray();
}

QSize ResourceImages::Size(int id, const QString& type) const {
  // No lock is taken here because Image() takes it; std::mutex is not recursive, so locking twice
  // on one thread would deadlock.
  const QImage image = Image(id, type);
  return image.isNull() ? QSize() : image.size();
}

QSize ResourceImages::DrawSize(int id, const QString& type) const {
  std::lock_guard lock(mutex_);
  const Entry* e = Find(id, type);
  return e ? e->size : QSize();
}

QImage ResourceImages::Image(int id, const QString& type) const {
  std::lock_guard lock(mutex_);
  const Entry* e = Find(id, type);
  if (!e) return {};
  if (!e->tried) {
    e->decoded = Decode(e->data, e->size, type.compare(kBitmapType, Qt::CaseInsensitive) == 0);
    // Set even when decoding failed, so an unreadable picture costs one attempt. Register() stores
    // a fresh Entry, which makes the next Image() decode again.
    e->tried = true;
  }
  return e->decoded;
}

void ResourceImages::Register(int id, const QString& type, const QByteArray& data, QSize size) {
  std::lock_guard lock(mutex_);
  Entry entry;
  entry.data = data;
  entry.size = size;
  entries_[MakeKey(id, type)] = std::move(entry);
}

void ResourceImages::Unregister(int id, const QString& type) {
  std::lock_guard lock(mutex_);
  entries_.erase(MakeKey(id, type));
}

QImage ResourceImages::Decode(const QByteArray& data, QSize size, bool opaque) {
  if (data.isEmpty()) return {};
  QImage image;
  const QByteArray head = data.left(256).trimmed();
  if (head.startsWith("<svg") || head.startsWith("<?xml")) {
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) return {};
    if (size.isEmpty()) size = renderer.defaultSize();
    // The cap bounds the buffer: 8192 x 8192 pixels at 4 bytes each is 256 MiB.
    if (size.isEmpty() || size.width() > 8192 || size.height() > 8192) return {};
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
  } else {
    image.loadFromData(data);
    if (image.isNull()) return {};
  }
  if (opaque) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CutOutKeyColour(const QImage& picture, QRgb key) {
  // This format is not premultiplied, so the colour compared below is the pixel's own and not one
  // scaled by its alpha.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  key &= 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return out;
}

QImage LoadBitmapResource(int id) { return ResourceImages::Instance().Image(id, kBitmapType); }
QImage LoadPngResource(int id) { return ResourceImages::Instance().Image(id, kPngType); }

}  // namespace palomer::ui
