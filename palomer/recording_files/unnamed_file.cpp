/*
 * Makes a nameless scratch file, by way of a named one where the kernel or file system lacks
 * O_TMPFILE.
 */
#include "recording_files/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace palomer::recording_files {

int MakeUnnamedFile(const std::string& folder) {
  if (folder.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = (folder.back() == '/' ? folder : folder + "/") + ".unnamed-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // The open descriptor keeps the file alive after its name is gone.
    if (fd >= 0) ::unlink(name.c_str());
  }
  return fd;
}

}  // namespace palomer::recording_files
