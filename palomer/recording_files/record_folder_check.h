// Why a recording could not make its file in a folder, in the system's
// words: the folder (or one above it) cannot be made, is no folder, cannot
// be written, or its drive has no room left for a file (no free inodes).
// Found by doing what a recording does first: making the folder and a file
// in it (an unnamed one, gone when closed).
#pragma once

#include <functional>
#include <string>

namespace palomer::recording_files {

// How a file is made in a folder that is there: an open descriptor, which
// the caller closes, or -1 with errno saying why none could be made.
// MakeUnnamedFile (recording_files/unnamed_file.h) unless its owner gives
// another way, such as a drive that refuses every new file as one without
// free inodes does.
using FolderFileMaker = std::function<int(const std::string& folder)>;

// The system's reason why no file can be made in `folder` (made first when
// missing, with the folders above it) by `make_file`, or "" when one can;
// `*error` (when given) its error number (errno), 0 when none. An empty
// `make_file` makes an unnamed file.
std::string RecordFolderProblem(const std::string& folder, const FolderFileMaker& make_file = {},
                                int* error = nullptr);

}  // namespace palomer::recording_files
