/*
 * Keeps, under one lock, the time each recording was last seen being written, fed by the
 * recorders' open files and by comparing each walk with the one before. Both feeds also drop
 * entries that have grown too old.
 */
#include "core/recycling/written_recordings.h"

namespace palomer {

void WrittenRecordings::NoteInUse(const std::set<std::string>& paths, std::int64_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string& path : paths) last_written_[path] = now;
  Forget(now);
}

void WrittenRecordings::NoteWalk(const std::vector<RecordingFile>& files, std::int64_t now) {
  std::map<std::string, Seen> walk;
  for (const RecordingFile& file : files) walk[file.path] = {file.size, file.mtime_ns};
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [path, seen] : walk) {
    const auto before = last_walk_.find(path);
    // A path the last walk did not have is no change, so the first walk marks nothing.
    if (before != last_walk_.end() && (before->second.size != seen.size || before->second.mtime_ns != seen.mtime_ns))
      last_written_[path] = now;
  }
  last_walk_ = std::move(walk);
  Forget(now);
}

bool WrittenRecordings::WrittenWithin(const std::string& path, std::int64_t now, std::int64_t seconds) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = last_written_.find(path);
  // The limit itself is outside: seen at 100 with 60 seconds asked, 159 is within and 160 is not.
  return it != last_written_.end() && now - it->second < seconds;
}

// Called with the lock held; the mutex is not recursive, so it must not be taken here again.
void WrittenRecordings::Forget(std::int64_t now) {
  for (auto it = last_written_.begin(); it != last_written_.end();)
    it = now - it->second >= forget_after_ ? last_written_.erase(it) : std::next(it);
}

}  // namespace palomer
