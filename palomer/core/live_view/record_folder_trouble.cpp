#include "core/live_view/record_folder_trouble.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "recording_files/record_folder_check.h"
#include "devices/record_drive_watch.h"

namespace palomer {
namespace {

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const DriveSpace& drives) {
  const DiskSpace space = drives.Of(root);
  if (space.known() && space.total > 0) {
    const std::uint64_t floor = devices::RecordDriveWatch::Floor(space.total);
    if (space.free < floor)
      return {root, std::string(std::strerror(ENOSPC)) + " (" + Megabytes(space.free) + " free, less than " +
                        Megabytes(floor) + ")"};
  }
  if (std::string reason = recording_files::RecordFolderProblem(root); !reason.empty()) return {root, reason};
  return {};
}

RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const std::string& channel_folder,
                                            const DriveSpace& drives) {
  RecordFolderTrouble trouble = FindRecordFolderTrouble(root, drives);
  if (trouble.found() || channel_folder.empty()) return trouble;
  if (std::string reason = recording_files::RecordFolderProblem(channel_folder); !reason.empty())
    return {channel_folder, reason};
  return {};
}

}  // namespace palomer
