// DiskRecycler: keeps free space on the record folder's drive by deleting
// the oldest recordings. A run measures the free space; when it is at most
// the reserved space (at most half the drive) it rebuilds table FILES from
// the recordings below the record folder and deletes them oldest first
// until the free space exceeds the reserve. It deletes only regular files
// named like this program's recordings (never through a link, never outside
// the record folder), and never a file a recorder holds open, the newest
// finished recording of a channel (the one before the file being written,
// while the channel records) or a file written in the last hour: when the
// reserve cannot be reached without them the run stops and says so.
//
// The last hour is real time: a recording this run of the program wrote or
// saw being written (one of the files in use it was given, or one it saw
// change between two walks of the record folder) is aged by a steady clock,
// which a change of the wall clock does not move; any other file by its
// modification time against the wall clock, and one whose time lies ahead
// of the wall clock counts as new.
//
// At start-up, StartFinishing() first finishes the recordings an ended run
// left open (open_recordings.h) on the same thread, so the recycling's
// first run comes after it.
//
// Threads: Start() runs one run on a thread of the recycler's own, with a
// database connection of that thread; a second Start() while a run (or the
// finishing) goes on is refused. Stop() (and the destructor) ends the run
// between two files and joins the thread; AskToStop() ends it so without
// waiting for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base_services/drive_space.h"
#include "core/recycling/open_recordings.h"
#include "core/recycling/written_recordings.h"

namespace palomer {

// What one recycling run did.
struct RecycleResult {
  struct Deleted {
    std::string path;
    std::uint64_t size = 0;
  };
  bool measured = false;   // the free space could be read
  bool needed = false;     // it was at most the reserve
  bool indexed = false;    // FILES was rebuilt
  int deleted = 0;
  std::uint64_t freed = 0;
  std::uint64_t reserve = 0;  // the space kept free, after the cap at half the drive
  std::uint64_t free = 0;     // the free space when the run ended
  // Every file the run could delete was deleted and the free space is
  // still at most the reserve.
  bool reserve_unreachable = false;
  std::vector<Deleted> deleted_files;  // in the order deleted
};

// The clocks the recycling reads, in seconds; a missing one is the system's.
struct RecyclerClocks {
  std::function<std::int64_t()> wall;    // the clock file times come from, since 1970
  std::function<std::int64_t()> steady;  // one a change of the wall clock does not move
};

class DiskRecycler {
 public:
  // A recording written less than this long ago is never deleted.
  static constexpr std::int64_t kKeepRecentSeconds = 3600;

  struct Run {
    std::string record_folder;    // ends with '/'
    std::int64_t reserved_gb = 0;  // space to keep free, units of 2^30 bytes
    // The drive's size; a reserve above half of it is taken as half. 0: unknown.
    std::uint64_t drive_bytes = 0;
    std::string database_path;    // MapDB.db
    std::set<std::string> in_use;  // files the recorders hold open
    // Called on the recycler's thread with the run's result when Start's run ends.
    std::function<void(const RecycleResult&)> done;
  };
  using Result = RecycleResult;

  // `drives` (not owned, outlives the recycler) tells the record drive's
  // free space, asked on the recycler's thread.
  explicit DiskRecycler(const DriveSpace& drives, RecyclerClocks clocks = {});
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

  // Starts one run; false while the last one still runs (its files in use
  // are still taken as written now).
  bool Start(Run run);
  // Starts the finishing of the recordings left open; false while a run
  // still goes on.
  bool StartFinishing(FinishingRun run);
  bool Running() const { return running_; }
  // Waits for the current run to end.
  void Wait();
  void Stop();
  // The run under way ends between two files, not waited for (it may be in
  // a flush of a slow drive); Stop, or the destructor, waits for it.
  void AskToStop();
  Result LastResult() const;

  // One run on the calling thread (what the thread does).
  Result RunNow(const Run& run);

 private:
  void Join();
  bool Launch(std::function<void()> job);

  const DriveSpace& drives_;
  RecyclerClocks clocks_;
  WrittenRecordings written_{kKeepRecentSeconds};
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  mutable std::mutex result_lock_;
  Result result_;
};

}  // namespace palomer
