// Why a recording could not make its file in a folder, in the system's
// words: the folder (or one above it) cannot be made, is no folder, cannot
// be written, or its drive has no room left for a file (no free inodes).
// Found by doing what a recording does first: making the folder and a file
// in it (an unnamed one, gone when closed).
#pragma once

#include <string>

namespace palomer::recording_files {

// The system's reason why no file can be made in `folder` (made first when
// missing, with the folders above it), or "" when one can.
std::string RecordFolderProblem(const std::string& folder);

// How RecordFolderProblem makes its file in a folder that is there: an open
// descriptor, which it closes, or -1 with errno saying why none could be
// made. An unnamed file (or a named one removed at once) unless a test gives
// another way, such as a drive that refuses every new file as one without
// free inodes does.
using FolderFileMaker = int (*)(const std::string& folder);
// Makes `maker` the way for every thread from now on; null restores the
// unnamed file. Returns the way it replaces (null for the unnamed file).
FolderFileMaker SetFolderFileMaker(FolderFileMaker maker);

}  // namespace palomer::recording_files
