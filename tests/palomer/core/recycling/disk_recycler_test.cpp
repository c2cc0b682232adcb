// The disk recycling over fixture trees: oldest recordings first and only
// until the free space exceeds the reserve; what it must never delete; table
// FILES after a run; runs that end early; one run at a time; and a nearly
// full drive, also one that sixteen recording channels fill with their old
// recordings: a real one (a tmpfs in a private mount namespace, measured as
// the program measures its drives) and, where no mount can be made, a
// folder whose free space is its drive's size less what it holds.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "base_services/ado_interface.h"
#include "core/recycling/disk_recycler.h"
#include "local_setup/tmpfs_mount.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kSmall = 4 * kKiB;  // the files that must stay

std::uint64_t BytesBelow(const std::string& root) {
  std::uint64_t sum = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && !it->is_symlink()) sum += it->file_size();
  return sum;
}

class DiskRecyclerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = ScratchDir(std::string("recycler_") + info->name()) + "/";
    record_ = dir_ + "record/";
    ASSERT_TRUE(db_.Open(dir_ + "MapDB.db"));
  }
  // The recordings of the standard tree plus the files that must stay;
  // recording i is older than recording i + 1.
  void MakeTree(int count, std::uint64_t size) {
    const std::time_t base = 1700000000;
    for (int i = 0; i < count; ++i) MakeFile(record_ + RecordingName("10.0.0.5", i), size, base + i * 60);
    // Older than every recording, but not to be deleted:
    MakeFile(dir_ + "outside/" + RecordingName("10.0.0.5", 0), kSmall, base - 3600);
    MakeFile(record_ + "IP_10.0.0.5/202401/ch01/notes.avi", kSmall, base - 3600);
    MakeFile(dir_ + "elsewhere/" + RecordingName("10.0.0.9", 1), kSmall, base - 3600);
    std::filesystem::create_directories(record_ + "IP_10.0.0.7/202401/ch01");
    std::filesystem::create_symlink(dir_ + "elsewhere/" + RecordingName("10.0.0.9", 1),
                                    record_ + "IP_10.0.0.7/202401/ch01/ch00000000000001-240101-000000.avi");
    std::filesystem::create_symlink(dir_ + "elsewhere/IP_10.0.0.9", record_ + "IP_10.0.0.8");
  }
  std::vector<std::string> FilesRows() {
    std::vector<std::string> rows;
    QSqlQuery q(db_.GetConnection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT FILE, SIZE, CTIME FROM FILES ORDER BY FILE")));
    while (q.next()) {
      rows.push_back(q.value(0).toString().toStdString());
      EXPECT_GT(q.value(1).toLongLong(), 0);
      EXPECT_GT(q.value(2).toLongLong(), 0);
    }
    return rows;
  }
  DiskRecycler::Run MakeRun(int reserved_gb) {
    DiskRecycler::Run run;
    run.record_folder = record_;
    run.reserved_gb = reserved_gb;
    run.database_path = dir_ + "MapDB.db";
    return run;
  }
  void ExpectUntouchedSurvivors() {
    EXPECT_TRUE(std::filesystem::exists(dir_ + "outside/" + RecordingName("10.0.0.5", 0)));
    EXPECT_TRUE(std::filesystem::exists(record_ + "IP_10.0.0.5/202401/ch01/notes.avi"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "elsewhere/" + RecordingName("10.0.0.9", 1)));
    EXPECT_TRUE(std::filesystem::is_symlink(record_ + "IP_10.0.0.7/202401/ch01/ch00000000000001-240101-000000.avi"));
  }

  std::string dir_, record_;
  CADOInterface db_;
};

TEST_F(DiskRecyclerTest, DeletesTheOldestUntilTheFreeSpaceExceedsTheReserve) {
  MakeTree(10, 10 * kKiB);
  // A drive whose free space is the reserve plus 35 KiB minus what the record folder holds.
  const std::uint64_t start_bytes = BytesBelow(record_);
  const std::uint64_t base = kGiB + 35 * kKiB + (start_bytes - 100 * kKiB);
  FreeSpaceDrive drive([&](const std::string&) { return base - BytesBelow(record_); });
  DiskRecycler recycler(drive);
  DiskRecycler::Run run = MakeRun(1);
  run.in_use = {record_ + RecordingName("10.0.0.5", 0)};  // being recorded
  ASSERT_TRUE(recycler.Start(run));
  recycler.Wait();
  const DiskRecycler::Result r = recycler.LastResult();
  EXPECT_TRUE(r.measured && r.needed && r.indexed);
  // 65 KiB short: seven files of 10 KiB, the oldest ones not in use.
  EXPECT_EQ(r.deleted, 7);
  EXPECT_EQ(r.freed, 70 * kKiB);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(std::filesystem::exists(record_ + RecordingName("10.0.0.5", i)), i == 0 || i >= 8) << i;
  ExpectUntouchedSurvivors();
  // FILES holds the run's rows: every recording found, deleted ones included.
  const std::vector<std::string> rows = FilesRows();
  ASSERT_EQ(rows.size(), 10u);
  for (const std::string& row : rows) EXPECT_EQ(row.rfind(record_ + "IP_10.0.0.5/", 0), 0u) << row;
}

// Two devices behind one address record into folders that carry their
// ports, and a recording whose name was in use got a "-2": the recycling
// takes the oldest across every folder form and suffix alike.
TEST_F(DiskRecyclerTest, DeletesFromFoldersWithAndWithoutThePort) {
  const std::time_t base_time = 1700000000;
  const std::string suffixed = RecordingName("127.0.0.1_9100", 1);
  const std::string second = suffixed.substr(0, suffixed.size() - 4) + "-2.avi";
  // Oldest first.
  const std::vector<std::string> files = {RecordingName("127.0.0.1", 0), RecordingName("127.0.0.1_9000", 1),
                                          second, RecordingName("127.0.0.1_9100", 2)};
  for (std::size_t i = 0; i < files.size(); ++i)
    MakeFile(record_ + files[i], 10 * kKiB, base_time + static_cast<std::time_t>(i) * 60);
  // The newest recording of each channel stays whatever its age.
  for (const char* device : {"127.0.0.1", "127.0.0.1_9000", "127.0.0.1_9100"})
    MakeFile(record_ + RecordingName(device, 20), kKiB, base_time + 3600);
  // 25 KiB short: the three oldest go.
  const std::uint64_t start_bytes = BytesBelow(record_);
  FreeSpaceDrive drive([&](const std::string&) { return kGiB + start_bytes - 25 * kKiB - BytesBelow(record_); });
  DiskRecycler recycler(drive);
  const DiskRecycler::Result r = recycler.RunNow(MakeRun(1));
  EXPECT_EQ(r.deleted, 3);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(record_ + files[i]), i == 3) << files[i];
  EXPECT_EQ(FilesRows().size(), 7u);
}

TEST_F(DiskRecyclerTest, NothingHappensWithEnoughSpaceOrWithoutAMeasure) {
  MakeTree(3, 10 * kKiB);
  QSqlQuery q(db_.GetConnection());
  ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO FILES (FILE, SIZE, CTIME) VALUES ('marker', 1, 1)")));
  struct Case {
    std::uint64_t free;
    bool measured;
  };
  const Case cases[] = {{kGiB + 1, true}, {~std::uint64_t{0}, false}};
  for (const Case& c : cases) {
    FreeSpaceDrive drive([&](const std::string&) { return c.free; });
    DiskRecycler recycler(drive);
    const DiskRecycler::Result r = recycler.RunNow(MakeRun(1));
    EXPECT_EQ(r.measured, c.measured);
    EXPECT_FALSE(r.needed);
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(FilesRows(), std::vector<std::string>{"marker"}) << "FILES is not rebuilt";
  }
  // A query that fails in the middle of the deletions ends the run there.
  int calls = 0;
  FreeSpaceDrive failing_drive(
      [&](const std::string&) { return ++calls == 1 ? std::uint64_t{0} : ~std::uint64_t{0}; });
  DiskRecycler failing(failing_drive);
  const DiskRecycler::Result r = failing.RunNow(MakeRun(1));
  EXPECT_EQ(r.deleted, 1);
  EXPECT_FALSE(std::filesystem::exists(record_ + RecordingName("10.0.0.5", 0)));
  EXPECT_TRUE(std::filesystem::exists(record_ + RecordingName("10.0.0.5", 1)));
}

TEST_F(DiskRecyclerTest, OneRunAtATime) {
  MakeTree(1, kKiB);
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  FreeSpaceDrive drive([&](const std::string&) {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return kGiB * 2;
  });
  DiskRecycler recycler(drive);
  ASSERT_TRUE(recycler.Start(MakeRun(1)));
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  EXPECT_TRUE(recycler.Running());
  EXPECT_FALSE(recycler.Start(MakeRun(1)));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  recycler.Wait();
  EXPECT_FALSE(recycler.Running());
  EXPECT_TRUE(recycler.LastResult().measured);
  EXPECT_TRUE(recycler.Start(MakeRun(1)));
  recycler.Stop();
}

enum class DriveKind { kTmpfs, kComputed };

// A drive of a given size at dir_ + "drive/": a tmpfs measured by
// the drive itself, or the folder with its size less the bytes
// below it as its free space.
class FullDriveRecycling : public DiskRecyclerTest, public ::testing::WithParamInterface<DriveKind> {
 protected:
  // The drive's folder and its free space; empty with `why` set when no
  // tmpfs can be mounted.
  std::string Drive(std::uint64_t bytes, std::string* why) {
    const std::string drive = dir_ + "drive/";
    if (GetParam() == DriveKind::kTmpfs) {
      if (!fs_.Mount(drive, bytes, why)) return {};
      free_space_.Set(nullptr);  // the tmpfs itself
      return drive;
    }
    std::filesystem::create_directories(drive);
    free_space_.Set([bytes, drive](const std::string&) {
      const std::uint64_t used = BytesBelow(drive);
      return used < bytes ? bytes - used : 0;
    });
    return drive;
  }

  ScopedTmpfs fs_;
  FreeSpaceDrive free_space_;
};

TEST_P(FullDriveRecycling, ANearlyFullDriveGetsBackAboveItsReserve) {
  std::string why;
  const std::string drive = Drive(10 * kGiB + 4 * 1024 * kKiB, &why);
  if (drive.empty()) GTEST_SKIP() << why;
  record_ = drive + "record/";
  dir_ = drive;  // the files that must stay live on the same drive
  ASSERT_TRUE(db_.Open(dir_ + "MapDB.db"));
  MakeTree(8, 1024 * kKiB);
  const std::uint64_t before = free_space_(record_);
  ASSERT_LE(before, 10 * kGiB) << "the tree fills the drive past its reserve";
  DiskRecycler recycler(free_space_);
  DiskRecycler::Run run = MakeRun(10);
  run.in_use = {record_ + RecordingName("10.0.0.5", 0)};
  ASSERT_TRUE(recycler.Start(run));
  recycler.Wait();
  const DiskRecycler::Result r = recycler.LastResult();
  const std::uint64_t after = free_space_(record_);
  EXPECT_GT(after, 10 * kGiB);
  ASSERT_GT(r.deleted, 0);
  EXPECT_LE(after - 1024 * kKiB, 10 * kGiB) << "one file fewer would not have been enough";
  // The oldest went first: recordings 1..deleted are gone, the rest stay.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::filesystem::exists(record_ + RecordingName("10.0.0.5", i)), i == 0 || i > r.deleted) << i;
  ExpectUntouchedSurvivors();
  EXPECT_EQ(FilesRows().size(), 8u);
}

// A 120 MiB drive full of the old recordings of a DVR's sixteen channels,
// which all record again: each channel's file being written is its newest
// (begun this month, while the others lie in last month's folder). The
// recycling cannot keep half the drive free: it deletes every old recording
// but each channel's last finished one.
TEST_P(FullDriveRecycling, SixteenChannelsRecordingAgainKeepTheirLastFinishedRecordings) {
  std::string why;
  const std::string drive = Drive(120 * kMiB, &why);
  if (drive.empty()) GTEST_SKIP() << why;
  record_ = drive + "record/";
  constexpr int kChannels = 16, kOld = 4;
  const auto recording = [&](const char* month, int channel, int day) {
    char name[128];
    std::snprintf(name, sizeof name, "IP_127.0.0.1_9000/%s/ch%02d/ch%014d-%s%02d-120000.avi", month, channel, channel,
                  month + 2, day);
    return record_ + name;
  };
  // Oldest first: a day's recordings of every channel, one day after another.
  const std::time_t now = std::time(nullptr);
  std::set<std::string> last_finished, written;
  for (int day = 1; day <= kOld; ++day)
    for (int channel = 1; channel <= kChannels; ++channel)
      MakeFile(recording("202610", channel, day), kMiB, now - (kOld + 1 - day) * 24 * 3600);
  for (int channel = 1; channel <= kChannels; ++channel) {
    last_finished.insert(recording("202610", channel, kOld));
    const std::string path = recording("202611", channel, 1);
    MakeFile(path, 256 * kKiB, now);
    MakeFile(path + ".indx", 0, now);
    written.insert(path);
  }
  // Something else takes 44 MiB: with the old recordings gone but the last
  // finished ones, 56 MiB are free, short of half the drive.
  MakeFile(drive + "other.bin", 44 * kMiB);
  ASSERT_LT(free_space_(record_), 60 * kMiB);

  DiskRecycler recycler(free_space_);
  DiskRecycler::Run run = MakeRun(10);
  run.drive_bytes = 120 * kMiB;
  run.in_use = written;
  const DiskRecycler::Result r = recycler.RunNow(run);
  EXPECT_TRUE(r.reserve_unreachable);
  EXPECT_EQ(r.deleted, kChannels * (kOld - 1));
  std::set<std::string> left;
  for (const std::string& f : FilesBelow(record_))
    if (f.size() > 4 && f.substr(f.size() - 4) == ".avi") left.insert(record_ + f);
  int kept = 0;
  for (const std::string& path : last_finished) kept += left.count(path) > 0;
  EXPECT_EQ(kept, kChannels) << "of the channels' last finished recordings";
  std::set<std::string> expected = last_finished;
  expected.insert(written.begin(), written.end());
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(DiskRecycler, FullDriveRecycling, ::testing::Values(DriveKind::kTmpfs, DriveKind::kComputed),
                         [](const auto& info) { return info.param == DriveKind::kTmpfs ? "Tmpfs" : "Computed"; });

}  // namespace
}  // namespace palomer::test
