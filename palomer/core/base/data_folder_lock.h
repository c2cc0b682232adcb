// One program per data folder: a lock file "palomer.lock" in the folder,
// held from start to exit. A lock left by a process that no longer runs
// (a crash, a kill) is taken over; a lock of a running Palomer is not.
#pragma once

#include <memory>
#include <string>

class QLockFile;

namespace palomer {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "palomer.lock";

  explicit DataFolderLock(const std::string& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  enum class Result { kLocked, kHeldByOther, kFailed };
  // Takes the lock. kHeldByOther with `holder_pid` set when a running
  // program holds it; kFailed with `error` set when the lock file cannot
  // be made.
  Result TryLock(long long* holder_pid, std::string* error);
  bool IsLocked() const;

 private:
  std::string path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace palomer
