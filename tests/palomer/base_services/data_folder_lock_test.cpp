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
#include "support/fixtures.h"

namespace palomer {
namespace {

using Result = DataFolderLock::Result;

TEST(DataFolderLock, ASecondLockIsRefusedUntilTheFirstIsGone) {
  const std::string dir = palomer::test::ScratchDir("folder_lock");
  auto first = std::make_unique<DataFolderLock>(dir);
  ASSERT_EQ(first->TryLock(nullptr, nullptr), Result::kLocked);
  DataFolderLock second(dir + "/");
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
    DataFolderLock lock(dir);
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

  DataFolderLock lock(dir);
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
  DataFolderLock lock(dir);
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

TEST(DataFolderLock, AFullDriveIsSaidWithItsFreeSpace) {
  const std::string dir = palomer::test::ScratchDir("folder_lock_full") + "/drive";
  palomer::test::ScopedTmpfs drive;
  std::string why;
  if (!drive.Mount(dir, 256 * 1024, &why)) GTEST_SKIP() << why;
  FillDrive(dir + "/recordings");
  DataFolderLock lock(dir);
  std::string error;
  EXPECT_EQ(lock.TryLock(nullptr, &error), Result::kDriveFull);
  EXPECT_EQ(lock.FreeBytes(), 0u);
  EXPECT_EQ(error, "cannot make the lock file " + dir + "/palomer.lock: the drive of the data folder is full");
  EXPECT_EQ(lock.path(), dir + "/palomer.lock");
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_FALSE(std::filesystem::exists(lock.path()));
  // With room again the lock is taken.
  std::filesystem::remove(dir + "/recordings");
  EXPECT_EQ(lock.TryLock(nullptr, &error), Result::kLocked);
}

}  // namespace
}  // namespace palomer
