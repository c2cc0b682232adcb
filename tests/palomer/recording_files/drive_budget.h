// A drive of a set room for recording writers given it as their DriveIo,
// which several writers may share, where no small file system can be
// mounted: the files lie in any folder with room, and the budget counts the
// pages they take as a tmpfs does. A write past the room writes what fits
// in the pages left and fails with ENOSPC at the next call; a reservation
// that does not fit fails whole with ENOSPC; cutting a file back gives the
// pages past its new end back, reserved ones too; a removed file's pages
// come back once its last name is gone (a drive waits for its last close
// as well, which the writers make right after). It can also fail writes as
// a failing disk does, with the error it is given.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "recording_files/drive_io.h"

namespace palomer::test {

class DriveBudget : public recording_files::DriveIo {
 public:
  static constexpr std::uint64_t kPage = 4096;

  // A drive of `bytes` (whole pages), empty.
  explicit DriveBudget(std::uint64_t bytes);
  ~DriveBudget() override;
  DriveBudget(const DriveBudget&) = delete;
  DriveBudget& operator=(const DriveBudget&) = delete;

  // The room left, in bytes.
  std::uint64_t Free();
  // Makes the room left `bytes` (whole pages): fills the drive, or gives
  // room back.
  void SetFree(std::uint64_t bytes);

  // Which writes fail with FailWrites' error: every one, or those at the
  // start of a file (a bad block under a file's header).
  enum class FailingWrites { kNone, kAll, kFileStart };
  void FailWrites(FailingWrites which, int error);
  // The writes that failed so.
  std::uint64_t FailedWrites();

  ssize_t Write(int fd, const void* data, size_t length, off_t offset) override;
  int Reserve(int fd, off_t length) override;
  int Truncate(int fd, off_t length) override;

 private:
  struct File {
    int own_fd = -1;          // tells when the file's last name is gone
    std::vector<bool> pages;  // the file's pages that take room
    std::uint64_t taken = 0;
  };

  // The file open as `fd`, counted from now on; null and errno when it
  // cannot be told. Files removed since are dropped first.
  File* Track(int fd);
  void DropRemoved();
  std::uint64_t Left() const { return used_ < size_ ? size_ - used_ : 0; }
  bool Taken(const File& file, std::uint64_t page) const;
  void Take(File& file, std::uint64_t page);
  // Gives back every page of the file from `first` on.
  void GiveBack(File& file, std::uint64_t first);

  std::mutex mutex_;
  std::uint64_t size_;  // pages
  std::uint64_t used_ = 0;
  FailingWrites failing_ = FailingWrites::kNone;
  int fail_error_ = 0;
  std::uint64_t failed_writes_ = 0;
  std::map<std::pair<dev_t, ino_t>, File> files_;
};

}  // namespace palomer::test
