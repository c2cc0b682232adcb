#include "devices/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace palomer::devices {
namespace {

// `folder` with '/' separators, or "." for an empty one.
std::string Normalised(const std::string& folder) {
  std::string path = folder.empty() ? std::string(".") : folder;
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

}  // namespace

DiskSpace GetDiskSpace(const std::string& folder) {
  for (std::string path = Normalised(folder); !path.empty(); path = Parent(path)) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) {
      DiskSpace space;
      space.free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
      space.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
      return space;
    }
  }
  return {};
}

std::uint64_t GetDiskFreeBytes(const std::string& folder) { return GetDiskSpace(folder).free; }

std::string MountPointOf(const std::string& folder) {
  std::string path = Normalised(folder);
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

}  // namespace palomer::devices
