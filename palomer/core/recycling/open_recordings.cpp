#include "core/recycling/open_recordings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "core/recycling/recordings_below.h"

namespace palomer {
namespace {

// Whether `path` was made (where the file system keeps no birth time: last
// written) at `t` or later; `t` is read from the clock file times come from.
bool MadeSince(const std::string& path, const timespec& t) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  const statx_timestamp made = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  return made.tv_sec > t.tv_sec || (made.tv_sec == t.tv_sec && made.tv_nsec >= t.tv_nsec);
}

}  // namespace

OpenRecordingsSummary FinishOpenRecordings(const std::string& record_folder,
                                           const std::set<std::string>& in_use, const std::atomic<bool>& stop,
                                           const OpenRecordingReport& report) {
  OpenRecordingsSummary summary;
  if (record_folder.empty()) return summary;
  std::string root = record_folder;
  if (root.back() != '/') root += '/';
  using Status = recording_files::FinishResult::Status;
  // The writers lock a file before they write into it, but only once it is
  // made: an empty file made since the pass began is one of this run's.
  timespec began{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
  for (const RecordingFile& file : FindRecordings(root, stop)) {
    if (stop) break;
    if (in_use.count(file.path) || !recording_files::IsOpenRecording(file.path)) continue;
    if (file.size == 0 && MadeSince(file.path, began)) continue;
    const recording_files::FinishResult result = recording_files::FinishOpenRecording(file.path);
    if (result.status == Status::kNotOpen) continue;
    ++summary.found;
    ++(result.status == Status::kFinished ? summary.finished : summary.left);
    if (report) report(file.path, result);
  }
  return summary;
}

}  // namespace palomer
