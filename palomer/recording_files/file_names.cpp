/*
 * Compares device and inode numbers to tell whether a path still leads to an open file, and asks
 * /proc for the file's present path when it does not.
 */
#include "recording_files/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace palomer::recording_files {

bool NamesFile(const std::string& path, int fd) {
  struct stat named {}, open {};
  return fd >= 0 && !path.empty() && ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool HasName(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

std::string NameNow(int fd, const std::string& path) {
  if (NamesFile(path, fd)) return path;
  if (!HasName(fd)) return {};
  // The system keeps the path of an open file as its folders are moved.
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return {};
  const std::string name(link, static_cast<size_t>(n));
  // The link text is checked like any other path, because for a removed name it ends in "
  // (deleted)" and leads nowhere, or may lead to another file.
  return NamesFile(name, fd) ? name : std::string();
}

void RemoveOwnName(int fd, const std::string& path) {
  const std::string name = NameNow(fd, path);
  if (!name.empty()) ::unlink(name.c_str());
}

}  // namespace palomer::recording_files
