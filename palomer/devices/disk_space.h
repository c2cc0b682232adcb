// Free space of the file system that holds a folder, for the disk
// recycling, the recordings and the downloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace palomer::devices {

// The bytes an unprivileged user may still write on the file system of
// `folder`; a folder that does not exist is measured at its nearest
// existing parent. All bits set when nothing can be measured.
std::uint64_t GetDiskFreeBytes(const std::string& folder);

// Free and total bytes of the file system of a folder, measured as
// GetDiskFreeBytes does; all bits set in `free` and 0 in `total` when
// nothing can be measured.
struct DiskSpace {
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t free = kUnknown;
  std::uint64_t total = 0;
  bool known() const { return free != kUnknown; }
};
DiskSpace GetDiskSpace(const std::string& folder);
// Where the program learns a folder's space (the drive itself, or a test's
// stand-in).
using DiskSpaceSource = std::function<DiskSpace(const std::string& folder)>;

// The mount point of the file system that holds `folder` (or its nearest
// existing parent); `folder` itself when none can be found.
std::string MountPointOf(const std::string& folder);

}  // namespace palomer::devices
