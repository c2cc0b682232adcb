#include "support/descriptors_taken.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace palomer::test {
namespace {

// The descriptors open now, each with what it is (those of /proc/self/fd,
// less the listing's own).
std::map<int, std::string> OpenNow() {
  std::map<int, std::string> open;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return open;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(own, entry->d_name, target, sizeof target);
    open[fd] = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
  }
  ::closedir(dir);
  return open;
}

// Waits until the open descriptors stay the same for a while (at most a
// few seconds): a close under way on another thread (a simulator ending its
// side of a connection the test just used) would otherwise free one after
// they are taken.
std::map<int, std::string> SettledDescriptors() {
  using namespace std::chrono_literals;
  const auto limit = std::chrono::steady_clock::now() + 10s;
  std::map<int, std::string> open = OpenNow();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - since < 1s && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(50ms);
    std::map<int, std::string> now = OpenNow();
    if (now != open) {
      open = std::move(now);
      since = std::chrono::steady_clock::now();
    }
  }
  return open;
}

}  // namespace

DescriptorsTaken::DescriptorsTaken() {
  if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return;
  // A few to take, whatever the hard limit.
  constexpr rlim_t kAbove = 16;
  rlimit lowered = old_;
  lowered.rlim_cur = SettledDescriptors().size() + kAbove;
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

std::string DescriptorsTaken::Reason() const {
  return std::string(strerrordesc_np(EMFILE)) + "; limit " + std::to_string(limit_);
}

}  // namespace palomer::test
