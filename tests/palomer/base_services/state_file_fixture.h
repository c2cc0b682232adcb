// What the tests of stored state files share: a file's bytes in and out as
// text.
#pragma once

#include <fstream>
#include <string>

#include "support/fixtures.h"

namespace palomer::test {

inline std::string ReadBytes(const std::string& path) {
  const auto b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace palomer::test
