// The calls through which a recording's writer takes room on its drive and
// gives it back: its data writes, the room it reserves ahead of its index
// and the cutting back of its files; the flush of a finished file to the
// disk and the name a finished file is given. The writer makes the system
// calls
// itself unless it was given a DriveIo: a stand-in drive whose room several
// writers share (tests). A DriveIo behaves as the system calls do: -1 and
// errno on failure, and a write that runs out of room writes what fits and
// fails with ENOSPC at the next call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace palomer::recording_files {

class DriveIo {
 public:
  virtual ~DriveIo() = default;
  // As pwrite(2).
  virtual ssize_t Write(int fd, const void* data, size_t length, off_t offset) = 0;
  // As fallocate(2) with FALLOC_FL_KEEP_SIZE over the file's first `length`
  // bytes: the room is taken, the file's size stays.
  virtual int Reserve(int fd, off_t length) = 0;
  // As ftruncate(2).
  virtual int Truncate(int fd, off_t length) = 0;
  // As fsync(2), which it makes unless a stand-in does otherwise.
  virtual int Sync(int fd);
  // As rename(2), which it makes unless a stand-in does otherwise; unless
  // `replace`, it fails with EEXIST where `to` is taken.
  virtual int Rename(const std::string& from, const std::string& to, bool replace);
};

// The call through `io`, or the system call when `io` is null.
ssize_t DriveWrite(DriveIo* io, int fd, const void* data, size_t length, off_t offset);
int DriveReserve(DriveIo* io, int fd, off_t length);
int DriveTruncate(DriveIo* io, int fd, off_t length);
int DriveSync(DriveIo* io, int fd);
int DriveRename(DriveIo* io, const std::string& from, const std::string& to, bool replace);

// Creates `path` (failing with EEXIST when it is there) as a buffered
// stream for reading and writing whose writes go through `io` (the file's
// own when null); *fd is the file's descriptor, which closing the stream
// closes. Null and errno when it cannot be created.
std::FILE* CreateDriveStream(DriveIo* io, const std::string& path, int* fd);

}  // namespace palomer::recording_files
