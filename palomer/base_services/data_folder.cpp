/*
 * Works out folder paths from environment variables and the running executable, then creates and
 * enters the data folder. The Resolve functions only build text and touch no disk. EnterDataFolder
 * does the disk work through MakeFolders, and its chdir changes how the whole process resolves
 * relative paths.
 */
#include "base_services/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace palomer {
namespace {

// An unset variable and an empty one look the same to callers, so both fall through to the next
// choice.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

}  // namespace

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ResolveDataFolder() {
  // Taken as the folder itself: "/srv/x" gives "/srv/x/", whereas the same text in XDG_DATA_HOME
  // gives "/srv/x/palomer/".
  if (std::string p = Env("PALOMER_HOME"); !p.empty()) return WithSlash(p);
  if (std::string x = Env("XDG_DATA_HOME"); !x.empty()) return WithSlash(x) + "palomer/";
  return Home() + "/.local/share/palomer/";
}

std::string ResolveConfigFolder() {
  if (std::string x = Env("XDG_CONFIG_HOME"); !x.empty()) return WithSlash(x) + "palomer/";
  return Home() + "/.config/palomer/";
}

std::string ProgramFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the length must come from n.
  const std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string ProfilePath(const std::string& config_folder) { return WithSlash(config_folder) + "palomer.ini"; }

bool MakeFolders(const std::string& path, unsigned mode) {
  const auto last = path.find_last_of('/');
  if (last == std::string::npos) return true;
  bool ok = true;
  // Starting at 1 skips the root; "/a/b/c.txt" makes "/a", then "/a/b".
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos && pos <= last;
       pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    // A doubled slash yields a prefix ending in '/', whose folder was already handled.
    if (prefix.empty() || prefix.back() == '/') continue;
    if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) ok = false;
  }
  struct stat st {};
  // EEXIST also arises for a plain file, so the last folder is checked to be a directory.
  if (last > 0 && (stat(path.substr(0, last).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) ok = false;
  return ok;
}

bool EnterDataFolder(const std::string& folder, std::string* error) {
  const std::string f = WithSlash(folder);
  if (!MakeFolders(f, 0700)) {
    if (error) *error = "cannot create the data folder " + f + ": " + std::strerror(errno);
    return false;
  }
  if (chdir(f.c_str()) != 0) {
    if (error) *error = "cannot enter the data folder " + f + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace palomer
