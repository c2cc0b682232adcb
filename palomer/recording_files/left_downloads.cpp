/*
 * Collects the temporary downloads and temporary indexes by name in one walk, then works through
 * the two lists, so renames and removals do not disturb the walk. Files come first: finishing and
 * naming them can leave an index alone, which the second loop then removes. The time taken before
 * the walk keeps both loops off files written since. The stop flag is looked at between entries,
 * not inside a finish.
 */
#include "recording_files/left_downloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "recording_files/download_names.h"

namespace palomer::recording_files {
namespace {

constexpr std::string_view kIndexSuffix = ".indx";
// Downloads lie in IP_<address>/Download/ below the download folder.
constexpr int kDownloadDepth = 2;

// Whether the file of `st` was last written after `t`.
bool WrittenAfter(const struct stat& st, const timespec& t) {
  return st.st_mtim.tv_sec > t.tv_sec || (st.st_mtim.tv_sec == t.tv_sec && st.st_mtim.tv_nsec > t.tv_nsec);
}

}  // namespace

int FinishLeftDownloads(const std::string& download_folder, const std::atomic<bool>& stop,
                        const LeftDownloadReport& report) {
  namespace fs = std::filesystem;
  int named = 0;
  std::error_code ec;
  if (download_folder.empty() || !fs::is_directory(fs::symlink_status(download_folder, ec))) return named;
  // A file's times never lie ahead of the clock's finest reading.
  timespec began{};
  ::clock_gettime(CLOCK_REALTIME, &began);
  std::vector<std::string> files, indexes;
  fs::recursive_directory_iterator it(download_folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && !stop && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Entries straight in the download folder have depth 0, so a device folder is at 0, its
    // Download folder at 1 and the files in that at 2; nothing deeper is entered.
    if (it.depth() >= kDownloadDepth) it.disable_recursion_pending();
    if (it.depth() != kDownloadDepth || it->path().parent_path().filename() != "Download") continue;
    std::string path = it->path().string();
    if (path.ends_with(kIndexSuffix)) {
      if (!FinalPathOfDownload(path.substr(0, path.size() - kIndexSuffix.size())).empty())
        indexes.push_back(std::move(path));
    } else if (!FinalPathOfDownload(path).empty()) {
      files.push_back(std::move(path));
    }
  }
  using Status = FinishResult::Status;
  for (const std::string& path : files) {
    if (stop) break;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is passed over as not regular.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || WrittenAfter(st, began)) continue;
    LeftDownload left;
    left.path = path;
    left.finish = FinishOpenRecording(path);
    const Status status = left.finish.status;
    // A removed recording has nothing left to name; one that failed or was unreadable keeps its
    // temporary name but is still reported.
    if ((status == Status::kFinished && !left.finish.removed) || status == Status::kNotOpen) {
      left.wanted = PartialFileName(FinalPathOfDownload(path));
      const DownloadName name = NameFinishedDownload(path, left.wanted);
      left.named = name.path;
      left.name_error = name.error;
      if (!name.path.empty()) ++named;
    }
    if (status == Status::kInUse) continue;
    if (report) report(left);
  }
  for (const std::string& index : indexes) {
    if (stop) break;
    const std::string file = index.substr(0, index.size() - kIndexSuffix.size());
    struct stat st {};
    // Only ENOENT proves the file gone; after another error the index stays.
    if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) continue;
    // An index that the finish above already removed fails lstat here and is passed over.
    if (::lstat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || WrittenAfter(st, began)) continue;
    if (::unlink(index.c_str()) != 0) continue;
    LeftDownload gone;
    gone.path = index;
    gone.finish.status = Status::kFinished;
    gone.finish.removed = true;
    gone.finish.reason = "its download is gone";
    if (report) report(gone);
  }
  return named;
}

}  // namespace palomer::recording_files
