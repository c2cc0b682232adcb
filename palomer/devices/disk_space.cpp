#include "devices/disk_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace palomer::devices {

std::uint64_t GetDiskFreeBytes(const std::string& folder) {
  std::string path = folder.empty() ? std::string(".") : folder;
  for (char& c : path)
    if (c == '\\') c = '/';
  for (;;) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    // Up one level: "/a/b/" -> "/a", "a" -> ".".
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    if (path == "/" || path == ".") break;
    path = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace palomer::devices
