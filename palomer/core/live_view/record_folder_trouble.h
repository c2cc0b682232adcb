// Why a window's recording cannot make its file, told once per folder: the
// folder and the system's reason. Asked before a recording starts (a
// drive below the recordings' floor takes no new file, and a folder that
// takes no file is found before the session tries) and again after a
// session could not start one. A folder that cannot be written is waited
// for; descriptors that ran out are not the folder's trouble.
#pragma once

#include <string>

#include "base_services/drive_space.h"
#include "base_services/open_file_limit.h"
#include "recording_files/record_folder_check.h"

namespace palomer {

struct RecordFolderTrouble {
  std::string folder;  // empty: none found
  std::string reason;
  // The system's error number (errno) of what could not be made in it; 0
  // for a drive below the recordings' floor.
  int error = 0;
  bool found() const { return !folder.empty(); }
  // No file can be made in the folder for a reason of its own (it cannot
  // be made or written, its drive takes no new file): not a drive below
  // the floor, and not descriptors that ran out, which are the program's.
  bool Unwritable() const { return found() && error != 0 && !IsDescriptorShortage(error); }
};

// The trouble of the record folder `root`: its drive below the floor of
// recordings (devices/record_drive_watch.h), as `drives` measures it, or no
// file can be made in it by `make_file` (see RecordFolderProblem).
RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const DriveSpace& drives,
                                            const recording_files::FolderFileMaker& make_file = {});
// The same, then the trouble of `channel_folder` below it (where the
// recording's file goes) when the root has none.
RecordFolderTrouble FindRecordFolderTrouble(const std::string& root, const std::string& channel_folder,
                                            const DriveSpace& drives,
                                            const recording_files::FolderFileMaker& make_file = {});

}  // namespace palomer
