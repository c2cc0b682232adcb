#include "tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace palomer::test {

ScopedTmpfs::~ScopedTmpfs() {
  if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::Mount(const std::string& folder, std::uint64_t bytes, std::string* why,
                        const std::string& more_options) {
  const char* inside = std::getenv("PALOMER_PRIVATE_MOUNTNS");
  if (!inside || std::strcmp(inside, "1") != 0) {
    *why = "not inside a private mount namespace (tests/support/mountns-run.sh could not make one)";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (!more_options.empty()) options += "," + more_options;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = std::string("mount of a tmpfs refused: ") + std::strerror(errno);
    return false;
  }
  folder_ = folder;
  return true;
}

bool ScopedTmpfs::MakeReadOnly(std::string* why) {
  if (folder_.empty() ||
      ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    *why = std::string("read-only remount refused: ") + (folder_.empty() ? "not mounted" : std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace palomer::test
