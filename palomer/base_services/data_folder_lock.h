// One program per data folder: a lock file "palomer.lock" in the folder,
// held from start to exit. A lock left by a process that no longer runs
// (a crash, a kill) is taken over; a lock of a running Palomer is not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QLockFile;

namespace palomer {

class DriveSpace;

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "palomer.lock";

  // `drives` (not owned, outlives the lock) tells what the folder's drive
  // has left when the lock file cannot be made.
  DataFolderLock(const std::string& folder, const DriveSpace& drives);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  enum class Result { kLocked, kHeldByOther, kDriveFull, kFailed };
  // Takes the lock. kHeldByOther with `holder_pid` set when a running
  // program holds it; kDriveFull when the lock file cannot be made because
  // the drive of the folder is full (FreeBytes() says what it had left),
  // kFailed for any other reason; both with `error` set.
  Result TryLock(long long* holder_pid, std::string* error);
  bool IsLocked() const;

  // The lock file's full path.
  const std::string& path() const { return path_; }
  // The free space of the folder's drive when TryLock found it full.
  std::uint64_t FreeBytes() const { return free_bytes_; }

 private:
  std::string folder_;
  std::string path_;
  std::uint64_t free_bytes_ = 0;
  const DriveSpace& drives_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace palomer
