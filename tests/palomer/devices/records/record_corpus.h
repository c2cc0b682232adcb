// Seeds of the record codec's fuzz target from the records the codec tests
// read: with PALOMER_RECORD_SEEDS naming a folder, each record a test keeps
// is written there as one seed (its shape's number, then its bytes), named
// after the shape and a digest of the bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "devices/records/record_codec.h"
#include "record_shapes.h"

namespace palomer::devices::records {

template <class R>
void KeepSeed(const R& record) {
  const char* dir = std::getenv("PALOMER_RECORD_SEEDS");
  if (!dir || !*dir) return;
  const auto image = Encoded(record);
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  const std::filesystem::path path =
      std::filesystem::path(dir) / ("shape" + std::to_string(shapes::kIndexOf<R>) + "_" +
                                    std::to_string(std::hash<std::string_view>{}(bytes) % 1000000));
  std::filesystem::create_directories(dir);
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(shapes::kIndexOf<R>));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace palomer::devices::records
