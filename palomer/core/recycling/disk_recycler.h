// DiskRecycler: keeps free space on the record folder's drive by deleting
// the oldest recordings. A run measures the free space; when it is at most
// the reserved space it rebuilds table FILES from the recordings below the
// record folder and deletes them oldest first until the free space exceeds
// the reserve. It deletes only regular files named like this program's
// recordings (never through a link, never outside the record folder, never
// a file a recorder holds open).
//
// At start-up, StartFinishing() first finishes the recordings an ended run
// left open (open_recordings.h) on the same thread, so the recycling's
// first run comes after it.
//
// Threads: Start() runs one run on a thread of the recycler's own, with a
// database connection of that thread; a second Start() while a run (or the
// finishing) goes on is refused. Stop() (and the destructor) ends the run
// between two files and joins the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/recycling/open_recordings.h"

namespace palomer {

class DiskRecycler {
 public:
  // Free bytes of the file system of a folder; all bits set when unknown.
  using FreeSpaceSource = std::function<std::uint64_t(const std::string& folder)>;

  struct Run {
    std::string record_folder;    // ends with '/'
    std::int64_t reserved_gb = 0;  // space to keep free, units of 2^30 bytes
    std::string database_path;    // MapDB.db
    std::set<std::string> in_use;  // files the recorders hold open
  };
  struct Result {
    bool measured = false;   // the free space could be read
    bool needed = false;     // it was at most the reserve
    bool indexed = false;    // FILES was rebuilt
    int deleted = 0;
    std::uint64_t freed = 0;
  };

  explicit DiskRecycler(FreeSpaceSource free_space);
  ~DiskRecycler();
  DiskRecycler(const DiskRecycler&) = delete;
  DiskRecycler& operator=(const DiskRecycler&) = delete;

  struct FinishingRun {
    std::string record_folder;
    std::set<std::string> in_use;  // files the recorders hold open
    OpenRecordingReport report;    // called on the recycler's thread
    // Called on the recycler's thread when the pass has ended.
    std::function<void(const OpenRecordingsSummary&)> done;
  };

  // Starts one run; false while the last one still runs.
  bool Start(Run run);
  // Starts the finishing of the recordings left open; false while a run
  // still goes on.
  bool StartFinishing(FinishingRun run);
  bool Running() const { return running_; }
  // Waits for the current run to end.
  void Wait();
  void Stop();
  Result LastResult() const;

  // One run on the calling thread (what the thread does).
  Result RunNow(const Run& run);

 private:
  void Join();
  bool Launch(std::function<void()> job);

  FreeSpaceSource free_space_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  mutable std::mutex result_lock_;
  Result result_;
};

}  // namespace palomer
