// One program per data folder: a second lock is refused while its holder
// runs and names it; the lock of a process that died is taken over.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "../core/local_setup/tmpfs_mount.h"
#include "base_services/data_folder_lock.h"
#include "base_services/drive_space.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

using Result = DataFolderLock::Result;

TEST(DataFolderLock, ASecondLockIsRefusedUntilTheFirstIsGone) {
  const std::string dir = palomer::test::ScratchDir("folder_lock");
  const DriveSpace drives;
  auto first = std::make_unique<DataFolderLock>(dir, drives);
  ASSERT_EQ(first->TryLock(nullptr, nullptr), Result::kLocked);
  DataFolderLock second(dir + "/", drives);
  long long holder = 0;
  EXPECT_EQ(second.TryLock(&holder, nullptr), Result::kHeldByOther);
  EXPECT_EQ(holder, static_cast<long long>(getpid()));
  EXPECT_FALSE(second.IsLocked());
  first.reset();
  EXPECT_EQ(second.TryLock(&holder, nullptr), Result::kLocked);
  EXPECT_TRUE(second.IsLocked());
}

TEST(DataFolderLock, TheLockOfAProcessThatDiedIsTakenOver) {
  const std::string dir = palomer::test::ScratchDir("folder_lock_stale");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DriveSpace drives;
    DataFolderLock lock(dir, drives);
    const char state = lock.TryLock(nullptr, nullptr) == Result::kLocked ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  DriveSpace drives;
  DataFolderLock lock(dir, drives);
  long long holder = 0;
  EXPECT_EQ(lock.TryLock(&holder, nullptr), Result::kHeldByOther);
  EXPECT_EQ(holder, static_cast<long long>(child));
  // Killed while holding it: the lock file stays behind.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(access((dir + "/" + DataFolderLock::kFileName).c_str(), F_OK), 0);
  EXPECT_EQ(lock.TryLock(&holder, nullptr), Result::kLocked);
}

TEST(DataFolderLock, AFolderWhereNoLockCanBeMadeSaysWhy) {
  const std::string dir = palomer::test::ScratchDir("folder_lock_missing") + "/missing";
  DriveSpace drives;
  DataFolderLock lock(dir, drives);
  std::string error;
  EXPECT_EQ(lock.TryLock(nullptr, &error), Result::kFailed);
  EXPECT_NE(error.find(dir), std::string::npos) << error;
}

// Writes `path` until the drive holds no more.
void FillDrive(const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  const std::string block(64 * 1024, 'f');
  while (f.write(block.data(), static_cast<std::streamsize>(block.size())) && f.flush()) {
  }
}

// A data folder on a drive that fills up and gets room again: a small
// tmpfs (in the test's own mount namespace), or the folder where it is,
// whose writes fail past the process's file size limit while the drive's
// free space comes from a stand-in.
class FullDataDrive {
 public:
  virtual ~FullDataDrive() = default;
  // The folder on the drive, or empty with `why` set when it cannot be had.
  virtual std::string Folder(std::string* why) = 0;
  virtual void Fill() = 0;
  virtual void MakeRoom() = 0;
  // The drive itself, unless the drive stands in for it.
  virtual void StandIn(DriveSpace&) {}
};

class TmpfsDataDrive : public FullDataDrive {
 public:
  std::string Folder(std::string* why) override {
    dir_ = palomer::test::ScratchDir("folder_lock_full") + "/drive";
    return drive_.Mount(dir_, 256 * 1024, why) ? dir_ : std::string();
  }
  void Fill() override { FillDrive(dir_ + "/recordings"); }
  void MakeRoom() override { std::filesystem::remove(dir_ + "/recordings"); }

 private:
  std::string dir_;
  palomer::test::ScopedTmpfs drive_;
};

class LimitedDataDrive : public FullDataDrive {
 public:
  std::string Folder(std::string*) override { return palomer::test::ScratchDir("folder_lock_limit"); }
  void Fill() override {
    free_bytes_ = 0;
    limit_ = std::make_unique<palomer::test::FileSizeLimit>(0);
    ASSERT_TRUE(limit_->set());
  }
  void MakeRoom() override {
    free_bytes_ = 1ull << 30;
    limit_.reset();
  }
  void StandIn(DriveSpace& drives) override {
    drives.SetMeasure([this](const std::string&) { return DiskSpace{free_bytes_, 1ull << 31}; });
  }

 private:
  std::uint64_t free_bytes_ = 1ull << 30;
  std::unique_ptr<palomer::test::FileSizeLimit> limit_;
};

class DataFolderLockFull : public ::testing::TestWithParam<std::unique_ptr<FullDataDrive> (*)()> {};

TEST_P(DataFolderLockFull, AFullDriveIsSaidWithItsFreeSpace) {
  const std::unique_ptr<FullDataDrive> drive = GetParam()();
  std::string why;
  const std::string dir = drive->Folder(&why);
  if (dir.empty()) GTEST_SKIP() << why;
  drive->Fill();
  DriveSpace drives;
  drive->StandIn(drives);
  DataFolderLock lock(dir, drives);
  std::string error;
  EXPECT_EQ(lock.TryLock(nullptr, &error), Result::kDriveFull);
  EXPECT_EQ(lock.FreeBytes(), 0u);
  EXPECT_EQ(error, "cannot make the lock file " + dir + "/palomer.lock: the drive of the data folder is full");
  EXPECT_EQ(lock.path(), dir + "/palomer.lock");
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_FALSE(std::filesystem::exists(lock.path()));
  // With room again the lock is taken.
  drive->MakeRoom();
  EXPECT_EQ(lock.TryLock(nullptr, &error), Result::kLocked);
}

INSTANTIATE_TEST_SUITE_P(
    DataFolderLock, DataFolderLockFull,
    ::testing::Values(+[]() -> std::unique_ptr<FullDataDrive> { return std::make_unique<TmpfsDataDrive>(); },
                      +[]() -> std::unique_ptr<FullDataDrive> { return std::make_unique<LimitedDataDrive>(); }),
    [](const auto& info) { return info.index == 0 ? std::string("Tmpfs") : std::string("FileSizeLimit"); });

}  // namespace
}  // namespace palomer
