// How much room the drive of a path has, for the whole program. The program
// owns one (the application object, which hands it down through the
// operator's context) and it measures the drive itself; a test gives it a
// stand-in once. Who asks it: the data folder's lock (is the drive full when
// the lock file cannot be made), the live-view windows and the map's video
// windows (may a recording make its file), the record drives' watch (is a
// record drive full, has it room again), the disk recycling (how much is
// free on the record drive) and the playback window's downloads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace palomer {

// Free and total bytes of the file system that holds a folder; all bits set
// in `free` and 0 in `total` when nothing can be measured.
struct DiskSpace {
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t free = kUnknown;  // what an unprivileged user may still write
  std::uint64_t total = 0;
  bool no_free_file_entry = false;  // no file can be made, whatever the bytes
  bool known() const { return free != kUnknown; }
};

class DriveSpace {
 public:
  using Measure = std::function<DiskSpace(const std::string& folder)>;

  // Measures the drive itself.
  DriveSpace() = default;
  DriveSpace(const DriveSpace&) = delete;
  DriveSpace& operator=(const DriveSpace&) = delete;

  // A test's stand-in for the drive; an empty one gives the drive back.
  void SetMeasure(Measure measure);

  // The space of the file system of `folder`; a folder that does not exist
  // is measured at its nearest existing parent. Any thread.
  DiskSpace Of(const std::string& folder) const;
  std::uint64_t FreeBytes(const std::string& folder) const { return Of(folder).free; }

 private:
  mutable std::mutex mutex_;
  Measure measure_;
};

// The mount point of the file system that holds `folder` (or its nearest
// existing parent); `folder` itself when none can be found. It names a drive
// in the record drives' watch and its messages.
std::string MountPointOf(const std::string& folder);

}  // namespace palomer
