/*
 * Mounts a size-limited tmpfs through mount(2) and remembers its folder in folder_, which stays
 * empty until a mount succeeds. That one member decides whether a read-only remount is tried and
 * whether the destructor has anything to detach.
 */
#include "tmpfs_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace palomer::test {

ScopedTmpfs::~ScopedTmpfs() {
  // A lazy unmount detaches the folder at once even while a file on it is still open, where a
  // plain one would fail with EBUSY.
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

void FillDrive(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string chunk(65536, 'f');
  std::size_t at = 0;
  while (true) {
    const ssize_t n = ::write(fd, chunk.data() + at, chunk.size() - at);
    if (n <= 0) break;
    // A write may be short: after 4096 bytes the next one starts at offset 4096 and asks for the
    // other 61440. A full chunk wraps the offset to 0.
    at = (at + static_cast<std::size_t>(n)) % chunk.size();
  }
  ::close(fd);
}

}  // namespace palomer::test
