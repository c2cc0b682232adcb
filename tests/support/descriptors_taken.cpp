#include "support/descriptors_taken.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace palomer::test {
namespace {

// The descriptors open now (those of /proc/self/fd, less the listing's own).
rlim_t OpenNow() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  rlim_t count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;
}

}  // namespace

DescriptorsTaken::DescriptorsTaken() {
  if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return;
  // A few to take, whatever the hard limit.
  constexpr rlim_t kAbove = 16;
  rlimit lowered = old_;
  lowered.rlim_cur = OpenNow() + kAbove;
  if (lowered.rlim_cur < old_.rlim_cur) {
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
    lowered_ = true;
  }
  limit_ = lowered_ ? lowered.rlim_cur : old_.rlim_cur;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      taken_ = errno == EMFILE;
      break;
    }
    held_.push_back(fd);
  }
}

DescriptorsTaken::~DescriptorsTaken() { GiveBack(); }

void DescriptorsTaken::GiveBack() {
  for (const int fd : held_) ::close(fd);
  held_.clear();
  taken_ = false;
  if (lowered_) ::setrlimit(RLIMIT_NOFILE, &old_);
  lowered_ = false;
}

}  // namespace palomer::test
