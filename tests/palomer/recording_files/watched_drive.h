// A stand-in drive on the system's own calls (recording_files/drive_io.h)
// that watches what the recording writers do with their files: it counts
// the writes into files that have no name left, and it can hold the flushes
// of finished files to the disk (Sync) while a test looks at what the
// recording does meanwhile, as a slow or busy drive would, or fail them. It
// can hold the writes too: a writer waiting in one does nothing else until
// the test lets it go. It can fail the naming of finished files.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "recording_files/drive_io.h"

namespace palomer::test {

class WatchedDrive : public recording_files::DriveIo {
 public:
  // A flush held longer than this goes on by itself: a writer that waits
  // for it where it must not fails its test instead of hanging it.
  static constexpr std::chrono::seconds kMostHold{30};

  WatchedDrive() = default;
  // A recording's files are finished on a thread of their own after their
  // writer let them go, and each finish calls the drive: it goes only once
  // every finish under way has ended (whatever it holds is let go first),
  // also when a test ends early.
  ~WatchedDrive();
  WatchedDrive(const WatchedDrive&) = delete;
  WatchedDrive& operator=(const WatchedDrive&) = delete;

  // The writes made so far into files that had no name.
  std::uint64_t NamelessWrites() const { return nameless_writes_.load(); }

  // From now on every flush waits until ReleaseSyncs (kMostHold at most).
  void HoldSyncs() { SetHold(syncs_, true); }
  void ReleaseSyncs() { SetHold(syncs_, false); }
  // From now on every flush fails with `error` (0: none does).
  void FailSyncs(int error) { sync_error_ = error; }
  // From now on every rename fails with `error` (0: none does).
  void FailRenames(int error) { rename_error_ = error; }
  // The flushes waiting now.
  std::size_t SyncsWaiting();
  // Waits until a flush waits (kMostHold at most); false when none came.
  bool WaitForWaitingSync() { return WaitForWaiting(syncs_); }
  // As the calls above, for the writes.
  void HoldWrites() { SetHold(writes_, true); }
  void ReleaseWrites() { SetHold(writes_, false); }
  bool WaitForWaitingWrite() { return WaitForWaiting(writes_); }

  ssize_t Write(int fd, const void* data, size_t length, off_t offset) override;
  int Reserve(int fd, off_t length) override;
  int Truncate(int fd, off_t length) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to, bool replace) override;

 private:
  // The calls of one kind that are held, and those waiting.
  struct Gate {
    bool hold = false;
    std::size_t waiting = 0;
  };
  void SetHold(Gate& gate, bool hold);
  bool WaitForWaiting(Gate& gate);
  // Returns once `gate` holds no call (kMostHold at most).
  void Pass(Gate& gate);

  std::atomic<std::uint64_t> nameless_writes_{0};
  std::atomic<int> sync_error_{0};
  std::atomic<int> rename_error_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  Gate syncs_;
  Gate writes_;
};

}  // namespace palomer::test
