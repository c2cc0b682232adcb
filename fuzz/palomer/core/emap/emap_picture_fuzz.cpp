// A scene's picture on arbitrary bytes: read as the file the operator picks
// (taken only whole, as a BMP that decodes, and never longer than what was
// read) and decoded as the bytes the database keeps.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/emap/emap_picture.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const palomer::fuzz::MemoryFile file(data, size);
  if (file.ok()) {
    QByteArray picture;
    if (palomer::ReadPictureFile(QString::fromUtf8(file.path()), &picture) == palomer::PictureRead::kOk &&
        (static_cast<std::size_t>(picture.size()) > size ||
         std::memcmp(picture.constData(), data, static_cast<std::size_t>(picture.size())) != 0))
      __builtin_trap();  // what is taken is the start of the file
  }
  palomer::DecodeScenePicture(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
