/*
 * Walks a folder tree and removes stream files left in it, judging entries by name and by their
 * own status, so a link is removed and its target stays.
 */
#include "core/recycling/stale_stream_files.h"

#include <filesystem>
#include <system_error>

namespace palomer {

int DeleteTempStreamFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  int deleted = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    const fs::file_status status = it->symlink_status(ec);
    // The loop tests the same error code, so an entry whose status cannot be read ends the walk.
    if (ec) break;
    if (fs::is_directory(status)) {
      if (!name.empty() && name[0] == '.') it.disable_recursion_pending();
      continue;
    }
    if (name.find(".264") == std::string::npos) continue;
    // Kept apart from the walk's error code: a file that cannot be removed is not counted, and the
    // walk goes on.
    std::error_code remove_error;
    if (fs::remove(path, remove_error)) ++deleted;
  }
  return deleted;
}

}  // namespace palomer
