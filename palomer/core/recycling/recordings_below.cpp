/*
 * Walks the record folder and gathers the size and times of each regular file whose path below the
 * root has a recording's form. Errors end the walk without being reported, so the caller gets a
 * shorter list, possibly an empty one.
 */
#include "core/recycling/recordings_below.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/recycling/recording_name.h"

namespace palomer {
namespace {

std::int64_t CreationTime(const std::string& path, const struct stat& st) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME))
    return sx.stx_btime.tv_sec;
  // Reached when statx fails or its mask shows that no birth time was filled in.
  return st.st_mtim.tv_sec;
}

}  // namespace

std::vector<RecordingFile> FindRecordings(const std::string& root, const std::atomic<bool>& stop) {
  namespace fs = std::filesystem;
  std::vector<RecordingFile> out;
  std::error_code ec;
  if (root.empty() || !fs::is_directory(fs::symlink_status(root, ec))) return out;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && !stop && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Below IP_<address>/<YYYYMM>/chNN/ there is nothing of ours.
    if (it.depth() >= 3) it.disable_recursion_pending();
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The cut relies on the root's closing slash: with "/rec/" five characters go and "IP_..." is
    // left. Without it the rest would begin with a slash and match nothing.
    if (!IsRecordingPath(std::string_view(path).substr(root.size()))) continue;
    out.push_back({path, static_cast<std::int64_t>(st.st_size), CreationTime(path, st),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  return out;
}

}  // namespace palomer
