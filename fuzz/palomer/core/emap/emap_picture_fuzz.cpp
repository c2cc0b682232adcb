// A scene's picture on arbitrary bytes: read as the file the operator picks
// (taken only whole, as a BMP that decodes, and never longer than what was
// read) and decoded as the bytes the database keeps.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/emap/emap_picture.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const palomer::fuzz::MemoryFile file(data, size);
  if (file.ok()) {
    std::vector<std::uint8_t> picture;
    if (palomer::ReadPictureFile(QString::fromUtf8(file.path()), &picture) == palomer::PictureRead::kOk &&
        (picture.size() > size || std::memcmp(picture.data(), data, picture.size()) != 0))
      __builtin_trap();  // what is taken is the start of the file
  }
  palomer::DecodeScenePicture(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
