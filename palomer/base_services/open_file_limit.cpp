/*
 * Raises the soft descriptor limit towards the hard one and recognises errors from running out of
 * descriptors. The limit is read back after raising, so callers get what is in force.
 */
#include "base_services/open_file_limit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace palomer {
namespace {

// The most descriptors the system lets one process have.
rlim_t SystemMost() {
  std::ifstream in("/proc/sys/fs/nr_open");
  unsigned long long most = 0;
  return in >> most ? static_cast<rlim_t>(most) : 0;
}

}  // namespace

std::uint64_t RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_max == RLIM_INFINITY) {
      const rlim_t most = SystemMost();
      raised.rlim_cur = most;
      // A most of 0, given when it could not be read, fails this test, as does one that would
      // lower the limit.
      if (most > limit.rlim_cur) ::setrlimit(RLIMIT_NOFILE, &raised);
    }
  }
  return OpenFileLimit();
}

std::uint64_t OpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur;
}

bool IsDescriptorShortage(int error) { return error == EMFILE || error == ENFILE; }

int DescriptorShortageOf(int error) {
  if (IsDescriptorShortage(error)) return error;
  // Opening the root with O_PATH needs a free descriptor but no read permission on it, so a
  // failure here can reveal a shortage the given error hid.
  const int fd = ::open("/", O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  return IsDescriptorShortage(errno) ? errno : 0;
}

std::string ErrorReason(int error) {
  const char* words = strerrordesc_np(error);
  std::string reason = words ? words : "error " + std::to_string(error);
  // ENFILE is a system-wide shortage, which this process's own limit would not explain.
  if (error == EMFILE)
    if (const std::uint64_t limit = OpenFileLimit(); limit != 0) reason += "; limit " + std::to_string(limit);
  return reason;
}

}  // namespace palomer
