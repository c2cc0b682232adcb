// Why a recording could not make its file in a folder, in the system's
// words: the folder (or one above it) cannot be made, is no folder, cannot
// be written, or its drive has no room left for a file (no free inodes).
// Found by doing what a recording does first: making the folder and a file
// in it (an unnamed one, gone when closed).
#pragma once

#include <string>

namespace palomer::core::avi {

// The system's reason why no file can be made in `folder` (made first when
// missing, with the folders above it), or "" when one can.
std::string RecordFolderProblem(const std::string& folder);

}  // namespace palomer::core::avi
