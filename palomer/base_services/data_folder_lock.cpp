#include "base_services/data_folder_lock.h"

#include <QLockFile>
#include <QString>

#include "base_services/data_folder.h"
#include "base_services/drive_space.h"

namespace palomer {

namespace {

// Less free space than this on the drive, or no free file entry, and the
// drive is full for the lock file.
constexpr std::uint64_t kRoomForLock = 1 << 20;

}  // namespace

DataFolderLock::DataFolderLock(const std::string& folder, const DriveSpace& drives)
    : folder_(WithSlash(folder)),
      path_(folder_ + kFileName),
      drives_(drives),
      lock_(std::make_unique<QLockFile>(QString::fromStdString(path_))) {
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
  if (lock_->error() == QLockFile::PermissionError) {
    if (error) *error = "cannot make the lock file " + path_ + ": permission denied";
    return Result::kFailed;
  }
  // The lock file's writer does not say why it failed; a full drive is the
  // one cause an operator can mend, and can be seen from outside.
  const DiskSpace room = drives_.Of(folder_);
  if (room.known()) free_bytes_ = room.free;
  if (room.known() && (room.free < kRoomForLock || room.no_free_file_entry)) {
    if (error) *error = "cannot make the lock file " + path_ + ": the drive of the data folder is full";
    return Result::kDriveFull;
  }
  if (error) *error = "cannot make the lock file " + path_ + ": unknown error";
  return Result::kFailed;
}

bool DataFolderLock::IsLocked() const { return lock_->isLocked(); }

}  // namespace palomer
