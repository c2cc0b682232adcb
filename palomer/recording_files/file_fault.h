// What a recording's writer tells of a file whose write or finish failed:
// the file, the system's reason and whether the file was left in its open
// form (its temporary index beside it) for the finishing at the next start.
#pragma once

#include <string>

namespace palomer::recording_files {

struct FileFault {
  std::string path;
  int error = 0;           // the system's error number; 0 when nothing failed
  bool left_open = false;  // the finish could not be written
};

}  // namespace palomer::recording_files
