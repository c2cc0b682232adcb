// Fixture trees for the recycling tests: files of a given size and age,
// links, the recordings' names, and a drive whose free space the test tells.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base_services/drive_space.h"

namespace palomer::test {

// The drive the recycler measures: the free space a test tells, or the
// drive itself while it tells none.
class FreeSpaceDrive : public DriveSpace {
 public:
  using FreeBytesOf = std::function<std::uint64_t(const std::string& folder)>;
  FreeSpaceDrive() = default;
  explicit FreeSpaceDrive(FreeBytesOf free) { Set(std::move(free)); }
  void Set(FreeBytesOf free) {
    if (!free) return SetMeasure(nullptr);
    SetMeasure([free = std::move(free)](const std::string& folder) { return DiskSpace{free(folder)}; });
  }
  std::uint64_t operator()(const std::string& folder) const { return FreeBytes(folder); }
};

// Writes `bytes` bytes at `path` (folders made) with modification time `mtime`.
void MakeFile(const std::string& path, std::uint64_t bytes, std::time_t mtime = 0);
// The relative name of recording `index` of a device: the older the index,
// the older the name ("IP_<address>/202401/ch01/ch...-2401dd-hhmmss.avi").
std::string RecordingName(const std::string& address, int index);
// A case's description as a test name: letters and digits kept, the rest '_'.
std::string TestNameOf(const char* description);
// Every regular file below `root`, relative, sorted.
std::vector<std::string> FilesBelow(const std::string& root);

}  // namespace palomer::test
