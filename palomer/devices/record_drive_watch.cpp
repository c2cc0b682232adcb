/*
 * Keeps one full flag per mount point and reports only its changes. Measure and WriteFailed find
 * the drive's entry, measure it anew and may flip the flag; IsFull and DriveOf read the entry
 * without measuring. The gap between Floor and ResumeLevel keeps the flag from flapping.
 */
#include "devices/record_drive_watch.h"

#include <algorithm>

namespace palomer::devices {

std::uint64_t RecordDriveWatch::Floor(std::uint64_t total) {
  // Dividing before multiplying keeps a huge total from overflowing: 1,000,000,050 gives
  // 50,000,000 + 2, below the 64,000,000 cap.
  return std::min(kFloorCap, total / 100 * kFloorPercent + total % 100 * kFloorPercent / 100);
}

RecordDriveWatch::RecordDriveWatch(const DriveSpace& space) : space_(space) {}

std::string RecordDriveWatch::MountOf(const std::string& folder) const {
  auto it = mounts_.find(folder);
  if (it == mounts_.end()) it = mounts_.emplace(folder, MountPointOf(folder)).first;
  return it->second;
}

RecordDriveWatch::Drive& RecordDriveWatch::Entry(const std::string& folder) {
  const std::string key = MountOf(folder);
  Drive& d = drives_[key];
  d.mount = key;
  d.folder = folder;
  return d;
}

RecordDriveWatch::Change RecordDriveWatch::Measure(const std::string& folder) {
  Drive& d = Entry(folder);
  d.space = space_.Of(folder);
  // A drive that cannot be measured keeps its state.
  if (!d.space.known()) return Change::kNone;
  if (!d.full && d.space.free < Floor(d.space.total)) {
    d.full = true;
    return Change::kFull;
  }
  if (d.full && d.space.free >= ResumeLevel(d.space.total)) {
    d.full = false;
    return Change::kRoomAgain;
  }
  return Change::kNone;
}

RecordDriveWatch::Change RecordDriveWatch::WriteFailed(const std::string& folder) {
  Drive& d = Entry(folder);
  d.space = space_.Of(folder);
  if (d.full) return Change::kNone;
  // A drive that cannot be measured counts as full here, since only a known reading with room to
  // spare clears it.
  if (d.space.known() && d.space.free >= ResumeLevel(d.space.total)) return Change::kNone;
  d.full = true;
  return Change::kFull;
}

bool RecordDriveWatch::IsFull(const std::string& folder) const {
  const auto it = drives_.find(MountOf(folder));
  return it != drives_.end() && it->second.full;
}

RecordDriveWatch::Drive RecordDriveWatch::DriveOf(const std::string& folder) const {
  const auto it = drives_.find(MountOf(folder));
  return it == drives_.end() ? Drive{} : it->second;
}

}  // namespace palomer::devices
