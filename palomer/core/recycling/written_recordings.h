// The recordings this run of the program wrote or saw being written, and
// when it last saw each one so, by a clock that a change of the wall clock
// does not move: a file the recorders hold open, and a file whose size or
// modification time changed between two walks of the record folder. The
// disk recycling ages these files by that clock, so that a wall clock set
// forward cannot make a recording of a minute ago look a day old.
//
// Threads: every call may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/recycling/recordings_below.h"

namespace palomer {

class WrittenRecordings {
 public:
  // `forget_after`: seconds after which a file last seen written is
  // forgotten (it no longer counts as recent).
  explicit WrittenRecordings(std::int64_t forget_after) : forget_after_(forget_after) {}

  // The files the recorders hold open at `now` (seconds of the steady clock).
  void NoteInUse(const std::set<std::string>& paths, std::int64_t now);
  // A walk of the record folder at `now`: a file found with another size
  // or modification time than at the last walk is being written.
  void NoteWalk(const std::vector<RecordingFile>& files, std::int64_t now);
  // Whether `path` was last seen written less than `seconds` before `now`.
  bool WrittenWithin(const std::string& path, std::int64_t now, std::int64_t seconds) const;

 private:
  struct Seen {
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
  };
  void Forget(std::int64_t now);

  const std::int64_t forget_after_;
  mutable std::mutex lock_;
  std::map<std::string, std::int64_t> last_written_;  // path -> steady seconds
  std::map<std::string, Seen> last_walk_;
};

}  // namespace palomer
