#include "core/base/local_paths.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/base/data_folder.h"
#include "core/base/le_bytes.h"
#include "core/base/log_recorder.h"

namespace palomer {

static_assert(sizeof(LocalPathConfig::record) == 264 - 4 && sizeof(LocalPathConfig::capture) == 524 - 264);
static_assert(sizeof(LocalPathConfig::download) == 784 - 524 && kLocalPathConfigSize == 784 + 4);

std::string EncodeLocalPaths(const LocalPathConfig& c) {
  std::string out(kLocalPathConfigSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(p, c.reserved0, 4);
  le::PutText(p + 4, c.record);
  le::PutText(p + 264, c.capture);
  le::PutText(p + 524, c.download);
  le::PutS32(p + 784, c.reserved_gb);
  return out;
}

LocalPathConfig DecodeLocalPaths(std::string_view bytes) {
  unsigned char block[kLocalPathConfigSize] = {};
  if (!bytes.empty()) std::memcpy(block, bytes.data(), std::min(bytes.size(), kLocalPathConfigSize));
  LocalPathConfig c;
  std::memcpy(c.reserved0, block, 4);
  le::GetText(block + 4, c.record);
  le::GetText(block + 264, c.capture);
  le::GetText(block + 524, c.download);
  c.reserved_gb = le::GetS32(block + 784);
  return c;
}

bool LocalPathsReadWhole(std::string_view bytes) {
  if (bytes.size() != kLocalPathConfigSize) return false;
  for (const std::size_t at : {4u, 264u, 524u})
    if (bytes.substr(at, 260).find('\0') == std::string_view::npos) return false;
  return true;
}

LocalPathConfig LoadLocalPaths(const std::string& path, const std::string& data_folder, StateFileCheck* check) {
  LocalPathConfig c;
  const StateFileCheck read = ReadStateFile(
      path,
      [&c](std::string_view bytes) {
        c = DecodeLocalPaths(bytes);
        return LocalPathsReadWhole(bytes);
      },
      std::time(nullptr));
  if (check) *check = read;
  const std::string base = WithSlash(data_folder);
  if (c.record[0] == '\0') le::SetText(c.record, base + "record/");
  if (c.capture[0] == '\0') le::SetText(c.capture, base + "capture/");
  if (c.download[0] == '\0') le::SetText(c.download, base + "download/");
  if (c.reserved_gb == 0) c.reserved_gb = 10;
  CreateDirectoryLevels(c.record);
  CreateDirectoryLevels(c.capture);
  CreateDirectoryLevels(c.download);
  return c;
}

bool SaveLocalPaths(const std::string& path, const LocalPathConfig& c, std::string* error) {
  return SaveKeepingLastGood(path, EncodeLocalPaths(c), 0644, platform::files::ModePolicy::kKeepExisting,
                             LocalPathsReadWhole, error);
}

}  // namespace palomer
