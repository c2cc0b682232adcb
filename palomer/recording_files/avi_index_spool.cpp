/*
 * Batches index entries in a buffer and writes them at fixed positions, entry k at byte 16 * k.
 * Until a memory file exists, the first in_file_ entries are on disk and pending_ holds the rest,
 * so the two add up to count_. MoveToMemory ends that phase: Append then refuses, and
 * ReleaseDiskFile and RestoreDiskFile, which both need the memory copy, empty and refill the disk
 * file.
 */
#include "recording_files/avi_index_spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "recording_files/drive_io.h"

namespace palomer::recording_files {
namespace {

constexpr uint64_t kReserveSlack = 4096;

// Writes what it can of `length` bytes at `offset` (through `io` when
// given); the count written.
size_t WriteSome(int fd, const uint8_t* data, size_t length, uint64_t offset, DriveIo* io = nullptr) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = DriveWrite(io, fd, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a stop like an error, or the loop could spin; the caller compares the count
    // returned with what it asked for.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Copies `length` bytes from the start of `from` to the start of `to`
// (written through `io` when given).
bool CopyFile(int from, int to, uint64_t length, DriveIo* io = nullptr) {
  std::vector<uint8_t> block(64 << 10);
  for (uint64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), length - done));
    const ssize_t n = ::pread(from, block.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // The source ending before `length` bytes is a failure too, since the copy would lack entries.
    if (n <= 0) return false;
    if (WriteSome(to, block.data(), static_cast<size_t>(n), done, io) != static_cast<size_t>(n)) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool AviIndexSpool::Create(const std::string& path, DriveIo* io) {
  // Drops the files and entries of an earlier use, so the counters start at zero together with the
  // emptied file.
  Close();
  io_ = io;
  disk_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return disk_ >= 0;
}

void AviIndexSpool::Swap(AviIndexSpool& other) noexcept {
  std::swap(disk_, other.disk_);
  std::swap(io_, other.io_);
  std::swap(memory_, other.memory_);
  std::swap(count_, other.count_);
  std::swap(in_file_, other.in_file_);
  std::swap(pending_, other.pending_);
  std::swap(reserved_, other.reserved_);
  std::swap(can_reserve_, other.can_reserve_);
}

void AviIndexSpool::Close() {
  if (disk_ >= 0) ::close(disk_);
  if (memory_ >= 0) ::close(memory_);
  disk_ = memory_ = -1;
  count_ = in_file_ = reserved_ = 0;
  can_reserve_ = true;
  pending_.clear();
  pending_.shrink_to_fit();
}

bool AviIndexSpool::Append(const std::array<uint8_t, kEntrySize>& entry) {
  // Once the memory file exists it is the full copy, and an entry added to pending_ would be
  // missing from it.
  if (disk_ < 0 || memory_ >= 0) return false;
  // The finished list: "idx1", its size and the entries, starting anywhere
  // within a block of the recording's last one.
  const uint64_t needed = (count_ + 1) * kEntrySize + 8 + kReserveSlack;
  if (can_reserve_ && needed > reserved_) {
    // Grows by at least one buffer's worth, so most appends reserve nothing. The first entry needs
    // 16 + 8 + 4096 = 4120 bytes and reserves 65536; the next reservation comes with entry 3840,
    // which needs 65544.
    const uint64_t next = std::max<uint64_t>(needed, reserved_ + kBufferEntries * kEntrySize);
    if (DriveReserve(io_, disk_, static_cast<off_t>(next)) == 0) {
      reserved_ = next;
    } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
      can_reserve_ = false;  // nothing reserved: finishing on a full drive may fail
    } else {
      return false;
    }
  }
  constexpr size_t kFull = kBufferEntries * kEntrySize;
  if (pending_.capacity() < kFull) pending_.reserve(kFull);
  // A flush that fails but writes some whole entries still makes room, so the entry is refused
  // only when the buffer is as full as before.
  if (pending_.size() >= kFull && !Flush() && pending_.size() >= kFull) return false;
  pending_.insert(pending_.end(), entry.begin(), entry.end());
  ++count_;
  return true;
}

bool AviIndexSpool::Flush() {
  if (disk_ < 0) return false;
  if (memory_ >= 0) return in_file_ == count_;
  if (pending_.empty()) return true;
  // Only whole entries count as written; a part of one is written again.
  const size_t written = WriteSome(disk_, pending_.data(), pending_.size(), in_file_ * kEntrySize, io_);
  // Rounds down to whole entries: 40 bytes written count as 32, two entries, and the third stays
  // in pending_ to be written again from its first byte.
  const size_t whole = written / kEntrySize * kEntrySize;
  in_file_ += whole / kEntrySize;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  return pending_.empty();
}

int AviIndexSpool::whole_fd() const {
  if (memory_ >= 0) return memory_;
  // While entries are pending the disk file is incomplete, so no descriptor is given.
  return in_file_ == count_ ? disk_ : -1;
}

bool AviIndexSpool::MoveToMemory() {
  if (disk_ < 0) return false;
  if (memory_ >= 0) return true;
  const int fd = ::memfd_create("avi-index", MFD_CLOEXEC);
  if (fd < 0) return false;
  // The disk part goes first and the pending entries right behind it, at the same positions they
  // would have on disk. memory_ is set only after both succeed, so a failure leaves the spool as
  // it was.
  const bool ok = CopyFile(disk_, fd, in_file_ * kEntrySize) &&
                  WriteSome(fd, pending_.data(), pending_.size(), in_file_ * kEntrySize) == pending_.size();
  if (!ok) {
    ::close(fd);
    return false;
  }
  memory_ = fd;
  pending_.clear();
  pending_.shrink_to_fit();
  return true;
}

bool AviIndexSpool::ReleaseDiskFile() {
  // The memory file is checked first, because truncating without it would destroy the only copy of
  // the written entries.
  if (memory_ < 0 || DriveTruncate(io_, disk_, 0) != 0) return false;
  in_file_ = reserved_ = 0;
  return true;
}

bool AviIndexSpool::RestoreDiskFile() {
  if (memory_ < 0) return false;
  if (in_file_ == count_) return true;
  // Copies from entry 0 even if part is still on disk. in_file_ changes only after a full copy, so
  // a failed restore can be repeated.
  if (!CopyFile(memory_, disk_, count_ * kEntrySize, io_)) return false;
  in_file_ = count_;
  return true;
}

bool AviIndexSpool::Truncate(uint64_t n) {
  if (disk_ < 0 || n > count_) return false;
  bool ok = true;
  if (memory_ >= 0) {
    ok = ::ftruncate(memory_, static_cast<off_t>(n * kEntrySize)) == 0;
  } else if (n >= in_file_) {
    pending_.resize(static_cast<size_t>(n - in_file_) * kEntrySize);
  } else {
    pending_.clear();
  }
  if (n < in_file_) {
    in_file_ = n;
    ok = DriveTruncate(io_, disk_, static_cast<off_t>(n * kEntrySize)) == 0 && ok;
    // Space reserved beyond the new end is given up by the cut, so Append must reserve it again.
    reserved_ = std::min(reserved_, n * kEntrySize);
  }
  count_ = n;
  return ok;
}

}  // namespace palomer::recording_files
