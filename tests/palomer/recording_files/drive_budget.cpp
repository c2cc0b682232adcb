/*
 * Passes writes and truncations on to the real files while counting, per file, which pages take
 * room on the pretended drive. The public calls lock the mutex, and the private helpers rely on it
 * being held. Write, Reserve and Truncate look the file up by device and inode, which first drops
 * removed files, and then change its page map. The drive's used count is kept equal to the sum of
 * the files' taken counts, so a page is charged once however often it is written.
 */
#include "drive_budget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace palomer::test {
namespace {

// Rounds up to whole pages: 0 bytes need none, 1 and 4096 need one, 4097 need two.
std::uint64_t PagesFor(std::uint64_t bytes) { return (bytes + DriveBudget::kPage - 1) / DriveBudget::kPage; }

}  // namespace

DriveBudget::DriveBudget(std::uint64_t bytes) : size_(bytes / kPage) {}

DriveBudget::~DriveBudget() {
  for (auto& [key, file] : files_) ::close(file.own_fd);
}

std::uint64_t DriveBudget::Free() {
  std::lock_guard lock(mutex_);
  DropRemoved();
  return Left() * kPage;
}

void DriveBudget::SetFree(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  DropRemoved();
  // The room is set by moving the drive's size, not its use, so 0 makes the drive exactly full
  // while every file keeps its pages.
  size_ = used_ + bytes / kPage;
}

void DriveBudget::FailWrites(FailingWrites which, int error) {
  std::lock_guard lock(mutex_);
  failing_ = which;
  fail_error_ = error;
}

std::uint64_t DriveBudget::FailedWrites() {
  std::lock_guard lock(mutex_);
  return failed_writes_;
}

ssize_t DriveBudget::Write(int fd, const void* data, size_t length, off_t offset) {
  if (data == nullptr || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  // An empty write takes no room, so it is neither failed on purpose nor counted.
  if (length == 0) return ::pwrite(fd, data, 0, offset);
  std::lock_guard lock(mutex_);
  // Decided before the file is looked up, so a write failed on purpose changes no page count.
  if (failing_ == FailingWrites::kAll || (failing_ == FailingWrites::kFileStart && offset == 0)) {
    ++failed_writes_;
    errno = fail_error_;
    return -1;
  }
  File* file = Track(fd);
  if (file == nullptr) return -1;
  // What fits: the bytes before the first page the room left cannot give.
  const std::uint64_t begin = static_cast<std::uint64_t>(offset);
  std::uint64_t end = begin + length;
  std::uint64_t left = Left();
  for (std::uint64_t page = begin / kPage; page * kPage < end; ++page) {
    // Pages the file already has cost nothing, so overwriting and writing into reserved pages work
    // on a full drive.
    if (Taken(*file, page)) continue;
    if (left == 0) {
      // With page 0 taken and one page left, 10000 bytes at offset 4000 get page 1 and stop at
      // page 2: the end moves from 14000 to 8192, and 4192 bytes are written.
      end = page * kPage;
      break;
    }
    --left;
  }
  // Not even the first byte fits. In the example above, the next call at offset 8192 ends here.
  if (end <= begin) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = ::pwrite(fd, data, end - begin, offset);
  if (n > 0) {
    // Charged by what pwrite really wrote, which may be less than was asked. The last page is that
    // of the last byte, so a write ending at 4096 does not take page 1.
    const std::uint64_t last = (begin + static_cast<std::uint64_t>(n) - 1) / kPage;
    for (std::uint64_t page = begin / kPage; page <= last; ++page) Take(*file, page);
  }
  return n;
}

int DriveBudget::Reserve(int fd, off_t length) {
  if (length <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard lock(mutex_);
  File* file = Track(fd);
  if (file == nullptr) return -1;
  // All or nothing, as a tmpfs undoes a reservation that runs out of room.
  const std::uint64_t pages = PagesFor(static_cast<std::uint64_t>(length));
  std::uint64_t wanted = 0;
  // Counted before any page is taken, so a refused reservation leaves nothing to undo. An accepted
  // one is only bookkeeping: the real file is not touched.
  for (std::uint64_t page = 0; page < pages; ++page) wanted += Taken(*file, page) ? 0 : 1;
  if (wanted > Left()) {
    errno = ENOSPC;
    return -1;
  }
  for (std::uint64_t page = 0; page < pages; ++page) Take(*file, page);
  return 0;
}

int DriveBudget::Truncate(int fd, off_t length) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard lock(mutex_);
  File* file = Track(fd);
  struct stat st {};
  // The old size must be read before ftruncate changes it, as the comparison below needs it.
  if (file == nullptr || ::fstat(fd, &st) != 0) return -1;
  if (::ftruncate(fd, length) != 0) return -1;
  // A file cut to its size or less loses every page past its new end.
  if (length <= st.st_size) GiveBack(*file, PagesFor(static_cast<std::uint64_t>(length)));
  return 0;
}

// The returned pointer stays good while other files are added, since a map does not move its
// entries, but only until the file is dropped, so callers use it under the same lock.
DriveBudget::File* DriveBudget::Track(int fd) {
  DropRemoved();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = files_.find(key);
  if (found != files_.end()) return &found->second;
  // Opened anew, not duplicated: a duplicate would share the writer's lock
  // on the file, and the finishing of files left open passes locked ones
  // over.
  const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (own < 0) return nullptr;
  File& file = files_[key];
  file.own_fd = own;
  // What the file held before the drive saw it takes its room too.
  const std::uint64_t held = PagesFor(static_cast<std::uint64_t>(st.st_size));
  // Taken without asking whether they fit, so the use can pass the drive's size; Left() then gives
  // 0 instead of wrapping round.
  for (std::uint64_t page = 0; page < held; ++page) Take(file, page);
  return &file;
}

void DriveBudget::DropRemoved() {
  for (auto it = files_.begin(); it != files_.end();) {
    struct stat st {};
    // The own descriptor keeps the inode alive after its last name is gone, so the link count can
    // still be read and no new file can get the same key before this entry is dropped.
    if (::fstat(it->second.own_fd, &st) == 0 && st.st_nlink > 0) {
      ++it;
      continue;
    }
    used_ -= it->second.taken;
    ::close(it->second.own_fd);
    it = files_.erase(it);
  }
}

bool DriveBudget::Taken(const File& file, std::uint64_t page) const {
  return page < file.pages.size() && file.pages[page];
}

void DriveBudget::Take(File& file, std::uint64_t page) {
  if (Taken(file, page)) return;
  // The map grows only as far as the highest page taken; the pages skipped on the way stay free,
  // so holes in a file cost nothing.
  if (page >= file.pages.size()) file.pages.resize(page + 1, false);
  file.pages[page] = true;
  ++file.taken;
  ++used_;
}

void DriveBudget::GiveBack(File& file, std::uint64_t first) {
  for (std::uint64_t page = first; page < file.pages.size(); ++page) {
    if (!file.pages[page]) continue;
    --file.taken;
    --used_;
  }
  // The counts are lowered first, while the flags can still be read; after the cut these pages
  // read as not taken.
  if (first < file.pages.size()) file.pages.resize(first);
}

}  // namespace palomer::test
