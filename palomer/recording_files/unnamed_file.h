// A file without a name in a folder, gone when its descriptor closes: the
// scratch space of a recording's finishing and the record folder's check.
#pragma once

#include <string>

namespace palomer::recording_files {

// An unnamed file in `folder`, open for reading and writing, or -1 with
// errno saying why none could be made. On a file system without unnamed
// files, a named one removed at once; any other failure (no room, no
// permission, a read-only drive) is told as it is.
int MakeUnnamedFile(const std::string& folder);

}  // namespace palomer::recording_files
