#include "recording_files/folder_trail.h"

#include <sys/stat.h>

namespace palomer::recording_files {
namespace {

// Deeper paths than this are noted from their top down to this many levels.
constexpr size_t kMostLevels = 64;

}  // namespace

void FolderTrail::Note(const std::string& path) {
  levels_.clear();
  // Each '/' after a name ends one folder of the path; the file's own name
  // follows the last one.
  for (size_t at = path.find('/', 1); at != std::string::npos && levels_.size() < kMostLevels;
       at = path.find('/', at + 1)) {
    if (path[at - 1] == '/') continue;  // "//"
    const std::string folder = path.substr(0, at);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    levels_.push_back({folder, st.st_dev, st.st_ino});
  }
}

std::string FolderTrail::Gone() const {
  for (const Level& level : levels_) {
    struct stat st {};
    if (::stat(level.path.c_str(), &st) != 0 || st.st_dev != level.device || st.st_ino != level.inode)
      return level.path;
  }
  return {};
}

}  // namespace palomer::recording_files
