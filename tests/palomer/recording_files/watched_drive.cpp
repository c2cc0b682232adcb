/*
 * Passes drive calls on to the system and lets a test hold, fail or count some of them. Writes and
 * flushes first go through a gate of their own, both under one mutex and condition variable, and
 * wait there until the test clears the hold or the time limit ends. Errors set for flushes and
 * renames are returned in place of the real call.
 */
#include "watched_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "recording_files/finishing_files.h"

namespace palomer::test {

WatchedDrive::~WatchedDrive() {
  ReleaseSyncs();
  ReleaseWrites();
  recording_files::FinishingFiles::WaitAll(2 * kMostHold);
}

void WatchedDrive::SetHold(Gate& gate, bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  gate.hold = hold;
  changed_.notify_all();
}

std::size_t WatchedDrive::SyncsWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return syncs_.waiting;
}

bool WatchedDrive::WaitForWaiting(Gate& gate) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kMostHold, [&] { return gate.waiting > 0; });
}

void WatchedDrive::Pass(Gate& gate) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A call that finds no hold keeps the mutex from here to the end, so its count goes up and down
  // unseen and WaitForWaiting does not take it for a held one.
  ++gate.waiting;
  changed_.notify_all();
  changed_.wait_for(lock, kMostHold, [&] { return !gate.hold; });
  --gate.waiting;
}

ssize_t WatchedDrive::Write(int fd, const void* data, size_t length, off_t offset) {
  Pass(writes_);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) ++nameless_writes_;
  return ::pwrite(fd, data, length, offset);
}

int WatchedDrive::Reserve(int fd, off_t length) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); }

int WatchedDrive::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int WatchedDrive::Sync(int fd) {
  Pass(syncs_);
  // Read after the gate, so an error set while a flush is held still fails that flush.
  if (const int error = sync_error_.load()) {
    errno = error;
    return -1;
  }
  return ::fsync(fd);
}

int WatchedDrive::Rename(const std::string& from, const std::string& to, bool replace) {
  if (const int error = rename_error_.load()) {
    errno = error;
    return -1;
  }
  return DriveIo::Rename(from, to, replace);
}

}  // namespace palomer::test
