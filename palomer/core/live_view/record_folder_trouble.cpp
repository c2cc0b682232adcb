/*
 * Looks for what would stop a recording from making its file and returns the first trouble met:
 * low drive space, then a root that takes no file, then the channel's folder. The longer overload
 * runs the shorter one first, so a trouble of the root hides one further down.
 */
#include "core/live_view/record_folder_trouble.h"

#include <cerrno>
#include <cstring>

#include "base_services/size_text.h"
#include "devices/record_drive_watch.h"

namespace palomer {

RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const DriveSpace& drives,
                                            const recording_files::FolderFileMaker& make_file) {
  const DiskSpace space = drives.Of(root);
  // A drive that could not be measured skips the floor test, so it is not reported as full.
  if (space.known() && space.total > 0) {
    const std::uint64_t floor = devices::RecordDriveWatch::Floor(space.total);
    // Free space equal to the floor still passes. `error` stays 0 in this result, which keeps
    // Unwritable() false for a low drive.
    if (space.free < floor)
      return {root, std::string(std::strerror(ENOSPC)) + " (" + SizeText(space.free, SizeStyle::kDrive) +
                        " free, less than " + SizeText(floor, SizeStyle::kDrive) + ")"};
  }
  int error = 0;
  if (std::string reason = recording_files::RecordFolderProblem(root, make_file, &error); !reason.empty())
    return {root, reason, error};
  return {};
}

RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const std::string& channel_folder,
                                            const DriveSpace& drives,
                                            const recording_files::FolderFileMaker& make_file) {
  RecordFolderTrouble trouble = FindRecordFolderTrouble(root, drives, make_file);
  if (trouble.found() || channel_folder.empty()) return trouble;
  int error = 0;
  if (std::string reason = recording_files::RecordFolderProblem(channel_folder, make_file, &error);
      !reason.empty())
    return {channel_folder, reason, error};
  return {};
}

}  // namespace palomer
