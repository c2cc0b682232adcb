// The folders a file was made in, from the top of the file system down to
// its own folder, as they were when it was made: which of them has gone
// since (removed, moved away, or replaced by another folder of the same
// name). A recording notes its file's folders, so that it can say which
// folder an operator or a script took from under it, even after another
// recording made that folder again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace palomer::recording_files {

class FolderTrail {
 public:
  // Notes the folders of the file `path` as they are now (a relative path's
  // folders below the current folder). Folders that cannot be read are not
  // noted.
  void Note(const std::string& path);
  // The highest noted folder that is no longer the one noted; empty when
  // every noted folder still is.
  std::string Gone() const;

 private:
  struct Level {
    std::string path;  // without its trailing '/'
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<Level> levels_;  // the highest first
};

}  // namespace palomer::recording_files
