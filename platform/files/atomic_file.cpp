/*
 * Compares, replaces and cleans up files on disk through plain POSIX calls. WriteFileAtomically
 * first asks FileHolds whether there is anything to do and otherwise goes on to
 * ReplaceFileAtomically, which fills a temporary file, sets its mode, flushes it and renames it
 * over the target. With a turn, the comparison and the rename both run inside the turn's own
 * checks, so side-by-side writers of one file cannot undo each other. RemoveLeftTemporary deals
 * with what an interrupted run left behind.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/replace_turn.h"

namespace platform::files {
namespace {

bool Fail(std::string* error, const std::string& step, int err) {
  if (error) *error = step + ": " + std::strerror(err);
  return false;
}

// Gives "a" for "a/b.txt", "/" for "/b.txt" and "." for a bare "b.txt", so the result can always
// be opened as a folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string TemporaryNameOf(const std::string& path) { return path + ".tmp"; }

bool FileHolds(const std::string& path, std::string_view data, unsigned mode, ModePolicy policy) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Type, size and mode are compared first, so a file of another length is refused without reading
  // its content.
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == data.size() &&
              (policy == ModePolicy::kKeepExisting || (st.st_mode & 07777) == (mode & 07777));
  char buffer[8192];
  std::size_t done = 0;
  while (same && done < data.size()) {
    const ssize_t r = ::read(fd, buffer, std::min(sizeof buffer, data.size() - done));
    if (r < 0 && errno == EINTR) continue;
    // A read of 0 bytes here means the file became shorter after fstat; that counts as different,
    // as does a read error.
    same = r > 0 && std::memcmp(buffer, data.data() + done, static_cast<std::size_t>(r)) == 0;
    if (same) done += static_cast<std::size_t>(r);
  }
  // Nothing more than `data`.
  if (same) same = ::read(fd, buffer, 1) == 0;
  ::close(fd);
  return same;
}

bool RemoveLeftTemporary(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = FolderOf(path);
  // A bare name gets no "./" in front, because IsTemporaryOf compares whole strings: for "a.txt"
  // the entry must read "a.txt.tmp", not "./a.txt.tmp".
  const std::string prefix = path.find('/') == std::string::npos ? std::string() : folder + "/";
  bool removed = false;
  std::error_code ec;
  // The error_code forms make a missing or unreadable folder end the loop instead of throwing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string tmp = prefix + it->path().filename().string();
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is left alone.
    if (IsTemporaryOf(path, tmp) && ::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::unlink(tmp.c_str()) == 0)
      removed = true;
  }
  return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode, ModePolicy policy,
                         std::string* error, const ReplaceTurn* turn) {
  if (path.empty()) return Fail(error, "empty path", EINVAL);
  // What the file holds already is not written again: on a slow drive its
  // flush would only hold up what comes after it.
  const auto holds = [&] { return FileHolds(path, data, mode, policy); };
  // PlacedAlready runs the comparison under the file's order lock, so no other turn can rename
  // between the comparison and its being recorded.
  if (turn ? turn->PlacedAlready(holds) : holds()) return true;
  return ReplaceFileAtomically(path, data, mode, policy, error, turn);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode, ModePolicy policy,
                           std::string* error, const ReplaceTurn* turn) {
  if (path.empty()) return Fail(error, "empty path", EINVAL);
  // A newer content took the file's place already: nothing to write.
  if (turn && turn->Overtaken()) return true;
  mode_t m = static_cast<mode_t>(mode & 07777);
  struct stat st {};
  if (policy == ModePolicy::kKeepExisting && ::stat(path.c_str(), &st) == 0) m = st.st_mode & 07777;

  const std::string tmp = turn ? turn->Temporary() : TemporaryNameOf(path);
  // A newly created temporary file is open to its owner alone until fchmod gives it the final
  // mode; O_TRUNC empties one left from before.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(error, "create " + tmp, errno);
  auto abandon = [&](const std::string& step) {
    // errno is saved first because close and unlink may overwrite it.
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(error, step, err);
  };
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return abandon("write " + tmp);
    }
    // write may take only part of the data; the next round continues from `done`.
    done += static_cast<std::size_t>(w);
  }
  if (::fchmod(fd, m) != 0) return abandon("chmod " + tmp);
  // The flush comes after fchmod and before the rename, so the name does not come to point at
  // content that has not been flushed.
  if (::fsync(fd) != 0) return abandon("flush " + tmp);
  if (::close(fd) != 0) {
    // `abandon` is not used here, as it would close the descriptor a second time.
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(error, "close " + tmp, err);
  }
  const auto rename = [&](std::string* why) {
    if (::rename(tmp.c_str(), path.c_str()) == 0) return true;
    const int err = errno;
    return Fail(why, "rename to " + path, err);
  };
  if (!turn) {
    if (!rename(error)) {
      ::unlink(tmp.c_str());
      return false;
    }
  } else {
    // Place may wait for the group and then runs the rename under the file's order lock. In both
    // cases without a rename the temporary file is still there and has to be removed.
    switch (turn->Place(rename, error)) {
      case ReplaceTurn::Placed::kPlaced: break;
      case ReplaceTurn::Placed::kOvertaken: ::unlink(tmp.c_str()); return true;
      case ReplaceTurn::Placed::kNotPlaced: ::unlink(tmp.c_str()); return false;
    }
  }
  // Make the rename itself durable.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform::files
