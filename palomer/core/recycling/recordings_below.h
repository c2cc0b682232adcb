// The recordings below the record folder as the disk recycling and the
// start-up finishing of recordings find them: regular files named like the
// program's recordings (recording_name.h), reached without following a link.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace palomer {

struct RecordingFile {
  std::string path;
  std::int64_t size = 0;
  std::int64_t ctime = 0;  // birth time where the file system keeps one, else the modification time
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
};

// The recordings below `root` (which ends with '/'); the walk ends early,
// with what it found so far, once `stop` is set.
std::vector<RecordingFile> FindRecordings(const std::string& root, const std::atomic<bool>& stop);

}  // namespace palomer
