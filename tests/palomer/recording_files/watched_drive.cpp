#include "watched_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace palomer::test {

void WatchedDrive::HoldSyncs() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = true;
}

void WatchedDrive::ReleaseSyncs() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = false;
  changed_.notify_all();
}

std::size_t WatchedDrive::SyncsWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

bool WatchedDrive::WaitForWaitingSync() {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kMostHold, [&] { return waiting_ > 0; });
}

ssize_t WatchedDrive::Write(int fd, const void* data, size_t length, off_t offset) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) ++nameless_writes_;
  return ::pwrite(fd, data, length, offset);
}

int WatchedDrive::Reserve(int fd, off_t length) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); }

int WatchedDrive::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int WatchedDrive::Sync(int fd) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, kMostHold, [&] { return !hold_; });
    --waiting_;
  }
  if (const int error = sync_error_.load()) {
    errno = error;
    return -1;
  }
  return ::fsync(fd);
}

}  // namespace palomer::test
