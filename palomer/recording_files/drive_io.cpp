/*
 * Sends positioned writes, reservations, cuts, flushes and renames either to a given DriveIo or,
 * when it is null, straight to the system call. CreateDriveStream gives buffered stdio the same
 * choice: its callbacks carry flushed data to DriveIo::Write and keep the file position
 * themselves, since positioned writes do not move the descriptor's own. The stream then owns both
 * the descriptor and its DriveStream, and closing it releases them; the DriveIo is borrowed and
 * must outlive the stream.
 */
#include "recording_files/drive_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace palomer::recording_files {
namespace {

// A stream's file and where its next write lands.
struct DriveStream {
  DriveIo* io;
  int fd;
  off64_t at;
};

// Writes what the drive takes, as the C library does on a file: on a short
// count it writes on until the drive refuses. Returns the count written
// (0 and errno when nothing was).
ssize_t StreamWrite(void* cookie, const char* data, size_t length) {
  auto* s = static_cast<DriveStream*>(cookie);
  size_t done = 0;
  while (done < length) {
    // With 100 bytes to write and a drive that takes 60 and then refuses, the second pass asks for
    // 40 at the advanced position, and 60 is returned with the position moved by 60.
    const ssize_t n = s->io->Write(s->fd, data + done, length - done, s->at);
    if (n < 0 && errno == EINTR) continue;
    // A zero count ends the loop as an error does, or it would spin forever.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    s->at += n;
  }
  return static_cast<ssize_t>(done);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<DriveStream*>(cookie);
  off64_t base = 0;
  if (whence == SEEK_CUR) {
    base = s->at;
  } else if (whence == SEEK_END) {
    struct stat st {};
    if (::fstat(s->fd, &st) != 0) return -1;
    base = st.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  // The new position goes back through offset too, as fopencookie requires: from 100, SEEK_CUR
  // with -40 stores and reports 60.
  s->at = *offset = base + *offset;
  return 0;
}

int StreamClose(void* cookie) {
  auto* s = static_cast<DriveStream*>(cookie);
  const int result = ::close(s->fd);
  delete s;
  return result;
}

}  // namespace

int DriveIo::Sync(int fd) { return ::fsync(fd); }

int DriveIo::Rename(const std::string& from, const std::string& to, bool replace) {
  return DriveRename(nullptr, from, to, replace);
}

ssize_t DriveWrite(DriveIo* io, int fd, const void* data, size_t length, off_t offset) {
  return io != nullptr ? io->Write(fd, data, length, offset) : ::pwrite(fd, data, length, offset);
}

int DriveReserve(DriveIo* io, int fd, off_t length) {
  return io != nullptr ? io->Reserve(fd, length) : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}

int DriveTruncate(DriveIo* io, int fd, off_t length) {
  return io != nullptr ? io->Truncate(fd, length) : ::ftruncate(fd, length);
}

int DriveSync(DriveIo* io, int fd) { return io != nullptr ? io->Sync(fd) : ::fsync(fd); }

int DriveRename(DriveIo* io, const std::string& from, const std::string& to, bool replace) {
  if (io != nullptr) return io->Rename(from, to, replace);
  if (replace) return ::rename(from.c_str(), to.c_str());
  // The kernel checks and renames in one step here, so no other process can take the name in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  // A file system that cannot refuse to replace: the name is looked at
  // first (its namers take turns within the program).
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as taken. Any error but
  // ENOENT leaves the name in doubt and is refused likewise.
  if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

std::FILE* CreateDriveStream(DriveIo* io, const std::string& path, int* fd) {
  *fd = -1;
  if (io == nullptr) {
    std::FILE* file = std::fopen(path.c_str(), "w+bxe");
    if (file != nullptr) *fd = fileno(file);
    return file;
  }
  const int own = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (own < 0) return nullptr;
  auto* cookie = new (std::nothrow) DriveStream{io, own, 0};
  std::FILE* stream =
      cookie == nullptr ? nullptr
                        : ::fopencookie(cookie, "w+", {nullptr, StreamWrite, StreamSeek, StreamClose});
  if (stream == nullptr) {
    // The reason is saved first because the close and remove below may overwrite errno.
    const int error = cookie == nullptr ? ENOMEM : errno;
    delete cookie;
    ::close(own);
    // O_EXCL proved that this call made the file, so removing it takes nobody else's.
    std::remove(path.c_str());
    errno = error;
    return nullptr;
  }
  *fd = own;
  return stream;
}

}  // namespace palomer::recording_files
