// A record drive whose flush to the disk is slow, or whose renames fail,
// preloaded into the program a test runs (LD_PRELOAD, after the
// AddressSanitizer runtime when the program has it): a flush (fsync, fdatasync) of a file below the folder
// PALOMER_HELD_SYNC_FOLDER waits while the file PALOMER_HELD_SYNC_WHILE
// exists, as on a drive busy for as long as the test wants, and then takes
// place. While a flush waits, a file named after PALOMER_HELD_SYNC_WHILE
// with ".held-<thread>" appended says so, one per waiting flush, holding
// the path of the file whose flush waits. A flush
// waits two minutes at most: a test that never lets it go does not hang the
// program for ever. With PALOMER_SLOW_SYNC_MS set, every flush of a file
// below the folder also takes that many milliseconds longer, as on a slow
// drive. Every other file is flushed at once. With PALOMER_HELD_SYNC_LOG
// set to a file's path, each flush below the folder adds two lines to it,
// as it begins and as it returns: the steady clock's milliseconds, the
// thread's number, "begin" or "end" and the flushed file's path.
//
// With PALOMER_FAIL_RENAME_BELOW set to a folder (its real path, ending
// with "/"), a rename (rename, renameat, renameat2) of a file that lies
// below that folder fails with EIO and changes nothing, as on a drive that
// refuses to name its files; every other rename takes place.
//
// With PALOMER_HELD_UNLINK set to a file's path (its folders' real path),
// a removal of that file (unlink, unlinkat, remove) waits while the file
// PALOMER_HELD_SYNC_WHILE exists, with the same marker as a held flush and
// for two minutes at most, as on a drive that no longer answers, and then
// takes place. Every other removal takes place at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool Exists(const char* path) { return ::access(path, F_OK) == 0; }

// Whether the file open as `fd` lies below `folder`; `path` gets its path.
bool Below(int fd, const char* folder, char (&path)[4096]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const size_t length = std::strlen(folder);
  return length > 0 && std::strncmp(path, folder, length) == 0;
}

// Waits while the file PALOMER_HELD_SYNC_WHILE exists (two minutes at
// most), a marker beside it naming `path`, the file whose call waits.
void HoldWhileAsked(const char* path) {
  const char* hold = std::getenv("PALOMER_HELD_SYNC_WHILE");
  if (!hold || !Exists(hold)) return;
  char held[4096];
  std::snprintf(held, sizeof held, "%s.held-%ld", hold, static_cast<long>(::syscall(SYS_gettid)));
  const int marker = ::open(held, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (marker >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(marker, path, std::strlen(path));
    ::close(marker);
  }
  const timespec pause{0, 10'000'000};
  for (int i = 0; i < 12'000 && Exists(hold); ++i) ::nanosleep(&pause, nullptr);
  ::unlink(held);
}

// Adds a line to the log of flushes, when one is asked for.
void LogFlush(const char* what, const char* path) {
  const char* log = std::getenv("PALOMER_HELD_SYNC_LOG");
  if (!log || !*log) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[4200];
  const int n = std::snprintf(line, sizeof line, "%lld %ld %s %s\n",
                              static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000,
                              static_cast<long>(::syscall(SYS_gettid)), what, path);
  if (n <= 0) return;
  const int fd = ::open(log, O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
  ::close(fd);
}

// Whether the flush of `fd` is one below the slow folder, which then waits
// as the environment asks; `path` gets the file's path.
bool WaitWhileHeld(int fd, char (&path)[4096]) {
  const char* folder = std::getenv("PALOMER_HELD_SYNC_FOLDER");
  if (!folder || !Below(fd, folder, path)) return false;
  LogFlush("begin", path);
  if (const char* slow = std::getenv("PALOMER_SLOW_SYNC_MS")) {
    const long ms = std::strtol(slow, nullptr, 10);
    if (ms > 0) {
      const timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  HoldWhileAsked(path);
  return true;
}

// Flushes `fd` by `next`, waiting first when it is held.
int Flush(int fd, int (*next)(int)) {
  char path[4096];
  const bool slow = WaitWhileHeld(fd, path);
  const int result = next(fd);
  if (slow) {
    const int saved = errno;
    LogFlush("end", path);
    errno = saved;
  }
  return result;
}

// The full path of `path` seen from the folder open as `dirfd` (AT_FDCWD:
// the working folder): the folders on its way with their symbolic links
// resolved, the file's own name as it stands; empty when it cannot be told.
std::string FullPath(int dirfd, const char* path) {
  if (!path || !*path) return {};
  std::string full = path;
  if (path[0] != '/') {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!::getcwd(base, sizeof base)) return {};
    } else {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      const ssize_t n = ::readlink(link, base, sizeof base - 1);
      if (n <= 0) return {};
      base[n] = '\0';
    }
    full = std::string(base) + "/" + path;
  }
  const size_t slash = full.rfind('/');
  std::string where = full.substr(0, slash);
  char resolved[PATH_MAX];
  if (!where.empty() && ::realpath(where.c_str(), resolved)) where = resolved;
  if (where == "/") where.clear();
  return where + full.substr(slash);
}

// Whether a rename of `path`, seen from the folder open as `dirfd`, is to
// fail: the file lies below the folder PALOMER_FAIL_RENAME_BELOW.
bool RenameFails(int dirfd, const char* path) {
  const char* folder = std::getenv("PALOMER_FAIL_RENAME_BELOW");
  if (!folder || !*folder) return false;
  const std::string full = FullPath(dirfd, path);
  return !full.empty() && full.rfind(folder, 0) == 0;
}

// A removal of `path`, seen from the folder open as `dirfd`, waits while it
// is held when it is the file PALOMER_HELD_UNLINK.
void WaitWhileUnlinkHeld(int dirfd, const char* path) {
  const char* held = std::getenv("PALOMER_HELD_UNLINK");
  if (!held || !*held) return;
  const std::string full = FullPath(dirfd, path);
  if (!full.empty() && full == held) HoldWhileAsked(full.c_str());
}

template <typename Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

#define VISIBLE __attribute__((visibility("default")))

VISIBLE int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  return Flush(fd, next);
}

VISIBLE int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  return Flush(fd, next);
}

VISIBLE int rename(const char* from, const char* to) noexcept {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (RenameFails(AT_FDCWD, from)) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

VISIBLE int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (RenameFails(from_dir, from)) {
    errno = EIO;
    return -1;
  }
  return next(from_dir, from, to_dir, to);
}

VISIBLE int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (RenameFails(from_dir, from)) {
    errno = EIO;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

VISIBLE int unlink(const char* path) noexcept {
  static const auto next = Next<int (*)(const char*)>("unlink");
  WaitWhileUnlinkHeld(AT_FDCWD, path);
  return next(path);
}

VISIBLE int unlinkat(int dir, const char* path, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  WaitWhileUnlinkHeld(dir, path);
  return next(dir, path, flags);
}

VISIBLE int remove(const char* path) noexcept {
  static const auto next = Next<int (*)(const char*)>("remove");
  WaitWhileUnlinkHeld(AT_FDCWD, path);
  return next(path);
}

}  // extern "C"
