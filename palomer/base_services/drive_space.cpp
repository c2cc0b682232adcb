/*
 * Measures a drive with statvfs and finds its mount point with stat. Both start from a normalised
 * path and climb with Parent until something answers, so a folder not made yet still has a drive.
 * A Measure that was set takes the place of the statvfs walk, but not of MountPointOf.
 */
#include "base_services/drive_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <utility>

namespace palomer {
namespace {

// `folder` with '/' separators, or "." for an empty one.
std::string Normalised(const std::string& folder) {
  std::string path = folder.empty() ? std::string(".") : folder;
  // "\rec\day\" becomes "/rec/day"; a lone "/" keeps its slash.
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder above `path` ("/a/b" -> "/a", "a" -> "."); empty at the top.
std::string Parent(const std::string& path) {
  if (path == "/" || path == ".") return {};
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The drive itself.
DiskSpace MeasureDrive(const std::string& folder) {
  for (std::string path = Normalised(folder); !path.empty(); path = Parent(path)) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) {
      DiskSpace space;
      // Widened before multiplying, so a large drive does not overflow a narrower block count.
      space.free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
      space.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
      // A file system that reports 0 entries in total keeps no such count, so it is not taken as
      // full.
      space.no_free_file_entry = st.f_files > 0 && st.f_favail == 0;
      return space;
    }
  }
  return {};
}

}  // namespace

void DriveSpace::SetMeasure(Measure measure) {
  std::lock_guard<std::mutex> lock(mutex_);
  measure_ = std::move(measure);
}

DiskSpace DriveSpace::Of(const std::string& folder) const {
  Measure measure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called outside it, so a slow measure holds up no other caller.
    measure = measure_;
  }
  return measure ? measure(folder) : MeasureDrive(folder);
}

std::string MountPointOf(const std::string& folder) {
  std::string path = Normalised(folder);
  // `st` stays that of the folder found first; each parent is compared with it.
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0) {
    path = Parent(path);
    if (path.empty()) return folder;
  }
  // Up while the parent lies on the same file system.
  for (std::string up = Parent(path); !up.empty(); up = Parent(up)) {
    struct stat above {};
    if (::stat(up.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    path = up;
  }
  return path;
}

}  // namespace palomer
