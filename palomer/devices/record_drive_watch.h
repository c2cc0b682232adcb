// Whether the drives that recordings go to have room. A drive is full when
// its free space falls below a small floor (the smaller of 64 MB and 5 % of
// the drive) or when a recording's write to it failed for want of room
// while it measures with little to spare; it has room again
// once its free space is twice the floor, so that recording does not start
// and stop on every few bytes freed. Drives are told apart by their mount
// point. No threads of its own; its owner calls it on one thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base_services/drive_space.h"

namespace palomer::devices {

class RecordDriveWatch {
 public:
  static constexpr std::uint64_t kFloorCap = 64'000'000;
  static constexpr std::uint64_t kFloorPercent = 5;

  // The free space below which a drive of `total` bytes takes no recording.
  static std::uint64_t Floor(std::uint64_t total);
  // The free space from which recording begins again.
  static std::uint64_t ResumeLevel(std::uint64_t total) { return 2 * Floor(total); }

  enum class Change { kNone, kFull, kRoomAgain };
  struct Drive {
    std::string mount;   // the mount point, naming the drive
    std::string folder;  // the folder it was measured at
    DiskSpace space;     // as last measured
    bool full = false;
  };

  // `space` (not owned) measures the drives.
  explicit RecordDriveWatch(const DriveSpace& space);

  // Measures the drive of `folder`: kFull when it has just become full,
  // kRoomAgain when a full drive has room again.
  Change Measure(const std::string& folder);
  // A recording's write below `folder` failed for want of room: kFull when
  // the drive was not full before. The drive is measured: one that still
  // has the room at which a full drive would take recordings again is not
  // full (its writes fail for want of something else: its count of files,
  // a quota, a failing disk), and would have room again at once (kNone).
  Change WriteFailed(const std::string& folder);
  bool IsFull(const std::string& folder) const;
  // The drive of `folder` as last measured (an empty record when never).
  Drive DriveOf(const std::string& folder) const;
  // The mount point that names the drive of `folder`.
  std::string MountOf(const std::string& folder) const;

 private:
  Drive& Entry(const std::string& folder);

  const DriveSpace& space_;
  std::map<std::string, Drive> drives_;  // by mount point
  mutable std::map<std::string, std::string> mounts_;  // folder -> mount point
};

}  // namespace palomer::devices
