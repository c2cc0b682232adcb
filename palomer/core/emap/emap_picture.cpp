/*
 * Takes in BMP files for scenes, accepting a picked file only when its size, header and a trial
 * decode all pass, and measures and decodes bytes already held, where too large a header claim is
 * bounded instead of refused.
 */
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

std::size_t PictureLength(const QByteArray& picture) {
  const auto held = static_cast<std::size_t>(picture.size());
  if (held < 6) return held;
  const std::size_t claimed = le::Get32(reinterpret_cast<const std::uint8_t*>(picture.constData()) + 2);
  // With 100 bytes held, a claim of 80 gives 80 and a claim of 500 gives 100.
  return std::min(claimed, held);
}

PictureRead ReadPictureFile(const QString& path, QByteArray* bytes) {
  if (!bytes || path.isEmpty()) return PictureRead::kUnreadable;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return PictureRead::kUnreadable;
  // Checked before readAll, so that an oversized file is not loaded into memory first.
  if (file.size() > kLargestPicture) return PictureRead::kNotBmp;
  QByteArray data = file.readAll();
  // readAll returns whatever it got before an error, so only the error state tells a partial read.
  if (file.error() != QFileDevice::NoError) return PictureRead::kUnreadable;
  if (static_cast<std::size_t>(data.size()) < kBmpHeaders || data[0] != 'B' || data[1] != 'M')
    return PictureRead::kNotBmp;
  const std::size_t claimed = le::Get32(reinterpret_cast<const std::uint8_t*>(data.constData()) + 2);
  if (claimed < kBmpHeaders || claimed > static_cast<std::size_t>(data.size())) return PictureRead::kNotBmp;
  // From here on PictureLength equals the array's size, so a saved row can share these bytes
  // instead of copying a shorter part.
  data.truncate(static_cast<qsizetype>(claimed));
  if (DecodeScenePicture(data).isNull()) return PictureRead::kNotBmp;
  *bytes = std::move(data);
  return PictureRead::kOk;
}

QImage DecodeScenePicture(const QByteArray& picture) {
  const std::size_t length = PictureLength(picture);
  if (length < kBmpHeaders) return QImage();
  return QImage::fromData(reinterpret_cast<const uchar*>(picture.constData()), static_cast<int>(length), "BMP");
}

}  // namespace palomer
