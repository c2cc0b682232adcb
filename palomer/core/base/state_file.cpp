#include "core/base/state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

namespace palomer {
namespace {

// The files whose damaged bytes could not be kept aside, by their full path.
class HeldFiles {
 public:
  void Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(Key(path));
  }
  bool Holds(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.count(Key(path)) > 0;
  }

 private:
  static std::string Key(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : full.string();
  }
  mutable std::mutex mutex_;
  std::set<std::string> held_;
};

HeldFiles& Held() {
  static HeldFiles held;
  return held;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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

StateFileCheck ReadStateFile(const std::string& path, const StateParser& parse, std::time_t now) {
  StateFileCheck check;
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return check;
  check.exists = true;
  check.whole = parse(bytes);
  if (check.whole) return check;
  const std::string copy = DamagedName(path, now);
  if (platform::files::WriteFileAtomically(copy, bytes, 0600, platform::files::ModePolicy::kAlways,
                                           &check.copy_error)) {
    check.damaged_copy = copy;
  } else {
    Held().Hold(path);
  }
  return check;
}

std::string LastGoodName(const std::string& path) { return path + ".bak"; }

bool SaveKeepingLastGood(const std::string& path, std::string_view data, unsigned mode,
                         platform::files::ModePolicy policy, const std::function<bool(std::string_view)>& reads_whole,
                         std::string* error) {
  if (Held().Holds(path)) {
    if (error) *error = path + " is kept as it was: its damaged content could not be copied aside";
    return false;
  }
  std::string current;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadFileBytes(path, &current) &&
      reads_whole(current)) {
    const unsigned copy_mode = policy == platform::files::ModePolicy::kAlways ? mode : (st.st_mode & 07777);
    std::string copy_error;
    // A last good copy that cannot be written does not stop the save.
    platform::files::WriteFileAtomically(LastGoodName(path), current, copy_mode,
                                         platform::files::ModePolicy::kAlways, &copy_error);
  }
  return platform::files::WriteFileAtomically(path, data, mode, policy, error);
}

bool IsHeldStateFile(const std::string& path) { return Held().Holds(path); }

}  // namespace palomer
