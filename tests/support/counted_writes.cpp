// The bytes a program writes into some of its files, and its flushes of
// them, noted from inside it: preloaded into the program a test runs
// (LD_PRELOAD, after the AddressSanitizer runtime when the program has it,
// and after held_sync when both are), every write (write, pwrite, pwrite64,
// writev, pwritev, pwritev64, pwritev2) into a file whose name (without its
// folder) begins with PALOMER_COUNT_WRITES_NAMED appends the line
// "<thread> write <name> <bytes written>" to the file
// PALOMER_COUNT_WRITES_INTO, and every flush (fsync, fdatasync) of such a
// file "<thread> flushing <name>" as it begins and "<thread> flushed
// <name>" once it returned. Other files, and every file while either is
// unset, are only passed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

using WriteCall = ssize_t (*)(int, const void*, size_t);

WriteCall RealWrite() {
  static const auto next = Next<WriteCall>("write");
  return next;
}

// The file the counts go to, opened once.
int CountsFile() {
  static const int fd = [] {
    const char* into = std::getenv("PALOMER_COUNT_WRITES_INTO");
    return into && *into ? ::open(into, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  return fd;
}

// The beginning of the names counted, read once (empty: none).
const char* Named() {
  static const char* const named = [] {
    const char* given = std::getenv("PALOMER_COUNT_WRITES_NAMED");
    return given ? given : "";
  }();
  return named;
}

// The name (without its folder) of the file open as `fd` when it is one
// counted; false otherwise.
bool CountedName(int fd, char (&name)[4096]) {
  const char* named = Named();
  if (!*named) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
  return std::strncmp(name, named, std::strlen(named)) == 0;
}

// Appends "<thread> <what> <name>" and, when `bytes` >= 0, the bytes.
void Note(const char* what, const char* name, ssize_t bytes) {
  const int counts = CountsFile();
  if (counts < 0) return;
  char line[4200];
  const long thread = static_cast<long>(::syscall(SYS_gettid));
  const int length = bytes >= 0 ? std::snprintf(line, sizeof line, "%ld %s %s %zd\n", thread, what, name, bytes)
                                : std::snprintf(line, sizeof line, "%ld %s %s\n", thread, what, name);
  if (length > 0 && static_cast<size_t>(length) < sizeof line)
    [[maybe_unused]] const ssize_t ignored = RealWrite()(counts, line, static_cast<size_t>(length));
}

// Notes `written` bytes into `fd` when its file is one counted.
void Count(int fd, ssize_t written) {
  char name[4096];
  if (written > 0 && CountedName(fd, name)) Note("write", name, written);
}

// Runs the flush `next` of `fd`, noted when its file is one counted.
int Flush(int (*next)(int), int fd) {
  char name[4096];
  const bool counted = CountedName(fd, name);
  if (counted) Note("flushing", name, -1);
  const int result = next(fd);
  if (counted) Note("flushed", name, -1);
  return result;
}

}  // namespace

extern "C" {

#define VISIBLE __attribute__((visibility("default")))

VISIBLE int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  return Flush(next, fd);
}

VISIBLE int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  return Flush(next, fd);
}

VISIBLE ssize_t write(int fd, const void* data, size_t size) {
  const ssize_t n = RealWrite()(fd, data, size);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t n = next(fd, data, size, at);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const ssize_t n = next(fd, data, size, at);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t writev(int fd, const struct iovec* parts, int count) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t n = next(fd, parts, count);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  const ssize_t n = next(fd, parts, count, at);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t pwritev64(int fd, const struct iovec* parts, int count, off64_t at) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int, off64_t)>("pwritev64");
  const ssize_t n = next(fd, parts, count, at);
  Count(fd, n);
  return n;
}

VISIBLE ssize_t pwritev2(int fd, const struct iovec* parts, int count, off_t at, int flags) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int, off_t, int)>("pwritev2");
  const ssize_t n = next(fd, parts, count, at, flags);
  Count(fd, n);
  return n;
}

}  // extern "C"
