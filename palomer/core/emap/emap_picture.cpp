#include "core/emap/emap_picture.h"

#include <QFile>
#include <algorithm>

#include "base_services/le_bytes.h"
#include "core/emap/emap_index.h"

namespace palomer {
namespace {
// The two BMP headers; a shorter file is no picture.
constexpr std::size_t kBmpHeaders = 54;
// The largest picture file taken (the database keeps it whole).
constexpr qint64 kLargestPicture = 256LL * 1024 * 1024;
}  // namespace

std::size_t PictureLength(const std::vector<std::uint8_t>& picture) {
  if (picture.size() < 6) return picture.size();
  const std::size_t claimed = le::Get32(picture.data() + 2);
  return std::min(claimed, picture.size());
}

PictureRead ReadPictureFile(const QString& path, std::vector<std::uint8_t>* bytes) {
  if (!bytes || path.isEmpty()) return PictureRead::kUnreadable;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return PictureRead::kUnreadable;
  if (file.size() > kLargestPicture) return PictureRead::kNotBmp;
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return PictureRead::kUnreadable;
  if (static_cast<std::size_t>(data.size()) < kBmpHeaders || data[0] != 'B' || data[1] != 'M')
    return PictureRead::kNotBmp;
  const std::size_t claimed = le::Get32(reinterpret_cast<const std::uint8_t*>(data.constData()) + 2);
  if (claimed < kBmpHeaders || claimed > static_cast<std::size_t>(data.size())) return PictureRead::kNotBmp;
  std::vector<std::uint8_t> taken(data.begin(), data.begin() + static_cast<qsizetype>(claimed));
  if (DecodeScenePicture(taken).isNull()) return PictureRead::kNotBmp;
  *bytes = std::move(taken);
  return PictureRead::kOk;
}

QImage DecodeScenePicture(const std::vector<std::uint8_t>& picture) {
  const std::size_t length = PictureLength(picture);
  if (length < kBmpHeaders) return QImage();
  return QImage::fromData(picture.data(), static_cast<int>(length), "BMP");
}

}  // namespace palomer
