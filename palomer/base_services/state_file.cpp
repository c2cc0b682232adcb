#include "base_services/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/replace_turn.h"

namespace palomer {
namespace {

// The key of a file: its full path.
std::string Key(const std::string& path) {
  std::error_code ec;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : full.string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// An earlier copy aside of `path` that holds `bytes`, or "".
std::string SameDamagedCopy(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string prefix = file.filename().string() + ".damaged-";
  std::error_code ec;
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || name.find(".tmp") != std::string::npos) continue;
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec) || it->file_size(size_ec) != bytes.size() || size_ec) continue;
    std::string other;
    const std::string copy = (file.parent_path() / name).string();
    if (ReadFileBytes(copy, &other) && other == bytes) return copy;
  }
  return {};
}

}  // namespace

void StateFileRegistry::Set(const std::string& path, StartRead read) {
  std::lock_guard<std::mutex> lock(mutex_);
  reads_[Key(path)] = std::move(read);
}

StateFileRegistry::StartRead StateFileRegistry::Get(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = reads_.find(Key(path));
  return it == reads_.end() ? StartRead{} : it->second;
}

void StateFileRegistry::KeptLastGood(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = reads_.find(Key(path));
  if (it == reads_.end()) return;
  it->second.keep_pending = false;
  it->second.start_bytes.clear();
}

bool ReadFileBytes(const std::string& path, std::string* bytes, int* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      ::close(fd);
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string DamagedName(const std::string& path, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  if (std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local) == 0) stamp[0] = '\0';
  const std::string base = path + ".damaged-" + stamp;
  std::string name = base;
  for (int n = 2; Exists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

StateFileCheck StateFileRegistry::Read(const std::string& path, const StateParser& parse, std::time_t now) {
  // What a save of it or of its last good copy cut short left beside them.
  platform::files::RemoveLeftTemporary(path);
  platform::files::RemoveLeftTemporary(LastGoodName(path));
  StateFileCheck check;
  StartRead start;
  std::string bytes;
  int error = 0;
  if (!ReadFileBytes(path, &bytes, &error)) {
    if (error != ENOENT) {
      check.exists = true;
      check.whole = false;
      check.read_error = std::strerror(error);
      start.held = path + " could not be read at start (" + check.read_error +
                   "), so it and its last good copy are left as they are";
    }
    Set(path, std::move(start));
    return check;
  }
  check.exists = true;
  check.whole = parse(bytes);
  if (check.whole) {
    start.keep_pending = true;
    start.start_bytes = std::move(bytes);
    Set(path, std::move(start));
    return check;
  }
  check.damaged_copy = SameDamagedCopy(path, bytes);
  if (check.damaged_copy.empty()) {
    const std::string copy = DamagedName(path, now);
    if (platform::files::WriteFileAtomically(copy, bytes, 0600, platform::files::ModePolicy::kAlways,
                                             &check.copy_error))
      check.damaged_copy = copy;
    else
      start.held = path + " is kept as it was: its damaged content could not be copied aside";
  }
  Set(path, std::move(start));
  return check;
}

std::string LastGoodName(const std::string& path) { return path + ".bak"; }

namespace {

// Gives the file at `path` the last good copy's name as a second name, with
// `mode`, through a temporary name (renamed over the old copy): the copy's
// bytes are those already on the drive, so it writes and flushes nothing,
// and the flush of the folder after the file's replacement makes the new
// name last. False, with nothing changed, where the drive has no second
// names.
bool NameAsLastGood(const std::string& path, unsigned mode) {
  const std::string copy = LastGoodName(path);
  const std::string tmp = platform::files::TemporaryNameOf(copy);
  ::unlink(tmp.c_str());
  if (::link(path.c_str(), tmp.c_str()) != 0) return false;
  struct stat st {};
  const bool mode_set = ::stat(tmp.c_str(), &st) == 0 &&
                        ((st.st_mode & 07777) == (mode & 07777) || ::chmod(tmp.c_str(), mode & 07777) == 0);
  if (mode_set && ::rename(tmp.c_str(), copy.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

}  // namespace

std::optional<std::string> StateFileRegistry::TakeLastGood(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = reads_.find(Key(path));
  if (it == reads_.end() || !it->second.keep_pending) return std::nullopt;
  it->second.keep_pending = false;
  return std::move(it->second.start_bytes);
}

void StateFileRegistry::GiveBackLastGood(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  StartRead& read = reads_[Key(path)];
  read.keep_pending = true;
  read.start_bytes = std::move(bytes);
}

bool StateFileRegistry::SaveKeepingLastGood(const std::string& path, std::string_view data, unsigned mode,
                                            platform::files::ModePolicy policy,
                                            const std::function<bool(std::string_view)>& reads_whole,
                                            std::string* error, const platform::files::ReplaceTurn* turn) {
  const StartRead start = Get(path);
  if (!start.held.empty()) {
    if (error) *error = start.held;
    return false;
  }
  // What the file holds already is not written again: on a slow drive its
  // flush would only hold up what comes after it. A newer save that took
  // the file's place leaves nothing to do either.
  const auto holds = [&] {
    std::string on_drive;
    return ReadFileBytes(path, &on_drive) && on_drive == data && platform::files::FileHolds(path, data, mode, policy);
  };
  if (turn ? turn->PlacedAlready(holds) : holds()) return true;
  // One save of the run keeps the bytes read whole at start as the last
  // good copy; a save beside it leaves that to it.
  std::optional<std::string> keep = TakeLastGood(path);
  if (keep && !reads_whole(*keep)) {
    GiveBackLastGood(path, std::move(*keep));
    keep.reset();
  }
  struct stat st {};
  const unsigned copy_mode =
      policy == platform::files::ModePolicy::kAlways || ::stat(path.c_str(), &st) != 0 ? mode : (st.st_mode & 07777);
  // The file read whole at start becomes the last good copy before it is
  // replaced, by a second name when it is still what the start read: no
  // flush of the copy comes before the file's own. No other save of the
  // file renames it meanwhile.
  bool kept = false;
  if (keep) {
    const auto name = [&] {
      std::string on_drive;
      kept = ReadFileBytes(path, &on_drive) && on_drive == *keep && NameAsLastGood(path, copy_mode);
    };
    if (turn)
      turn->WithOrder(name);
    else
      name();
  }
  if (kept) KeptLastGood(path);
  // Both are written whatever they hold: after the second name, each must
  // become a file of its own.
  const auto write_copy = [&] {
    return platform::files::ReplaceFileAtomically(LastGoodName(path), *keep, copy_mode,
                                                  platform::files::ModePolicy::kAlways);
  };
  if (!platform::files::ReplaceFileAtomically(path, data, mode, policy, error, turn)) {
    // The file was not replaced: its last good copy becomes a file of its
    // own, so that nothing written into the one changes the other.
    if (kept)
      write_copy();
    else if (keep)
      GiveBackLastGood(path, std::move(*keep));
    return false;
  }
  // Otherwise the copy is written after the file: a last good copy that
  // cannot be written does not undo the save; the next save tries it again.
  if (keep && !kept && !write_copy()) GiveBackLastGood(path, std::move(*keep));
  return true;
}

bool StateFileRegistry::IsHeld(const std::string& path) const { return !Get(path).held.empty(); }

}  // namespace palomer
