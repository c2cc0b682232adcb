#include "core/base/data_folder_lock.h"

#include <QLockFile>
#include <QString>

#include "core/base/data_folder.h"

namespace palomer {

DataFolderLock::DataFolderLock(const std::string& folder)
    : path_(WithSlash(folder) + kFileName), lock_(std::make_unique<QLockFile>(QString::fromStdString(path_))) {
  // A lock is stale only when its process is gone, never by its age: a
  // program may run for months.
  lock_->setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Result DataFolderLock::TryLock(long long* holder_pid, std::string* error) {
  if (lock_->tryLock(0)) return Result::kLocked;
  if (lock_->error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host, app;
    if (!lock_->getLockInfo(&pid, &host, &app)) pid = 0;
    if (holder_pid) *holder_pid = pid;
    return Result::kHeldByOther;
  }
  if (error)
    *error = "cannot make the lock file " + path_ +
             (lock_->error() == QLockFile::PermissionError ? ": permission denied" : ": unknown error");
  return Result::kFailed;
}

bool DataFolderLock::IsLocked() const { return lock_->isLocked(); }

}  // namespace palomer
