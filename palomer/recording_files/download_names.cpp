/*
 * Maps between a download's final and temporary names and moves a finished download to its final
 * name. The name helpers work on text alone; only NameFinishedDownload touches the drive. It tries
 * the wanted name first and then suffixed ones, and its result carries either a path or an error
 * number.
 */
#include "recording_files/download_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "recording_files/drive_io.h"
#include "recording_files/recording_path.h"

namespace palomer::recording_files {
namespace {

constexpr const char* kTemporarySuffix = ".download";
// As many names as a recording's file tries (AviFile::Open).
constexpr int kMostSuffixes = 999;

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string DownloadTemporaryPath(const std::string& final_path) { return final_path + kTemporarySuffix; }

std::string FinalPathOfDownload(const std::string& path) {
  const std::string suffix = kTemporarySuffix;
  const size_t at = path.rfind(suffix);
  // A suffix with nothing before it in its directory has no final name to give back.
  if (at == std::string::npos || at == 0 || path[at - 1] == '/') return {};
  const std::string rest = path.substr(at + suffix.size());
  if (!rest.empty()) {
    // "-<n>": the next free temporary name.
    if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-' || rest[1] == '0') return {};
    for (size_t i = 1; i < rest.size(); ++i)
      if (rest[i] < '0' || rest[i] > '9') return {};
  }
  return path.substr(0, at);
}

std::string PartialFileName(const std::string& final_name) {
  const std::string avi = ".avi";
  std::string stem = final_name;
  // The match is case-sensitive: "x.avi" becomes "x.partial.avi", but "x.AVI" becomes
  // "x.AVI.partial.avi".
  if (EndsWith(stem, avi)) stem.resize(stem.size() - avi.size());
  return stem + ".partial.avi";
}

DownloadName NameFinishedDownload(const std::string& from, const std::string& wanted, DriveIo* io) {
  static std::mutex turns;
  // One call at a time, so that no other call in this process changes a name between the size
  // check and the replacing rename.
  std::lock_guard<std::mutex> turn(turns);
  DownloadName named;
  struct stat ours {};
  if (::lstat(from.c_str(), &ours) != 0) {
    named.error = errno;
    return named;
  }
  for (int n = 1; n <= kMostSuffixes; ++n) {
    const std::string name = n == 1 ? wanted : SuffixedPath(wanted, n);
    // The first attempt must not replace anything; EEXIST is the one error that leads on to the
    // size check.
    if (DriveRename(io, from, name, false) == 0) {
      named.path = name;
      return named;
    }
    if (errno != EEXIST) {
      named.error = errno;
      return named;
    }
    // Taken: a file no longer than this one is replaced, anything else
    // passed over.
    struct stat there {};
    // lstat does not follow links, so a symbolic link or directory is never replaced. With 5000
    // bytes of ours, a file of 3000 is replaced and one of 8000 sends the loop to the next suffix.
    if (::lstat(name.c_str(), &there) == 0 && S_ISREG(there.st_mode) && there.st_size <= ours.st_size) {
      if (DriveRename(io, from, name, true) != 0) {
        named.error = errno;
        return named;
      }
      named.path = name;
      return named;
    }
  }
  named.error = EEXIST;
  return named;
}

}  // namespace palomer::recording_files
