// The hour the disk recycling keeps a recording is real time: a wall clock
// set forward (as a time service does to a machine that started with a
// wrong clock) does not age the recordings this run wrote or saw being
// written, and a file whose time lies ahead of the wall clock counts as
// new. Each case runs the recycler twice with clocks of the test's own: a
// first run that sees the recording (in use, or on its walk), then, after
// the clocks moved, a run that deletes everything it may.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>

#include "base_services/ado_interface.h"
#include "core/recycling/disk_recycler.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr std::int64_t kDay = 24 * 3600;

struct ClockCase {
  const char* name;
  std::int64_t age;          // the recording's modification time: this long before the real time
  bool in_use_first;         // a recorder held it open at the first run
  bool grows;                // it grew between the two runs
  std::int64_t wall_moved;   // how far the wall clock moved between the runs
  std::int64_t steady_went;  // how long the steady clock went on between the runs
  bool kept;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class RecyclerClockFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDir(std::string("recycler_clock_") + std::to_string(counter_++)) + "/";
    record_ = dir_ + "record/";
    ASSERT_TRUE(db_.Open(dir_ + "MapDB.db"));
  }
  DiskRecycler::Run MakeRun() const {
    DiskRecycler::Run run;
    run.record_folder = record_;
    run.reserved_gb = 1;
    run.database_path = dir_ + "MapDB.db";
    return run;
  }

  std::string dir_, record_;
  CADOInterface db_;
  static inline int counter_ = 0;
};

class RecyclerClock : public RecyclerClockFixture, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(RecyclerClock, KeepsARecordingForAnHourOfRealTime) {
  const ClockCase& c = GetParam();
  const std::time_t now = std::time(nullptr);
  const std::string old = record_ + RecordingName("10.0.0.5", 0);
  const std::string recording = record_ + RecordingName("10.0.0.5", 1);
  // The channel's newest finished recording, which stays whatever its age,
  // is made last.
  const std::string newest = record_ + RecordingName("10.0.0.5", 2);
  MakeFile(old, 4096, now - 10 * 3600);
  MakeFile(recording, 4096, static_cast<std::time_t>(now - c.age));
  MakeFile(newest, 4096, now - 10 * 3600);

  std::int64_t wall = now, steady = 1000;
  // No free space at all: every run deletes whatever it may.
  FreeSpaceDrive drive([](const std::string&) { return std::uint64_t{0}; });
  DiskRecycler recycler(drive,
                        {[&] { return wall; }, [&] { return steady; }});
  DiskRecycler::Run first = MakeRun();
  if (c.in_use_first) first.in_use = {recording};
  recycler.RunNow(first);
  ASSERT_FALSE(std::filesystem::exists(old)) << "the first run did not delete";
  ASSERT_TRUE(std::filesystem::exists(recording));

  if (c.grows) {
    std::ofstream(recording, std::ios::binary | std::ios::app) << std::string(4096, 'g');
    const timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recording.c_str(), times, 0), 0);
  }
  wall += c.wall_moved;
  steady += c.steady_went;
  const DiskRecycler::Result r = recycler.RunNow(MakeRun());
  EXPECT_TRUE(r.indexed);
  EXPECT_EQ(std::filesystem::exists(recording), c.kept);
  EXPECT_TRUE(std::filesystem::exists(newest));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecyclerClock,
    ::testing::Values(
        ClockCase{"written a minute ago the wall clock set a day ahead", 60, true, false, kDay, 60, true},
        ClockCase{"seen growing the wall clock set a day ahead", 60, false, true, kDay, 60, true},
        ClockCase{"written over an hour ago by the steady clock", 60, true, false, kDay, 3601, false},
        ClockCase{"an earlier run s recording the wall clock set a day ahead", 60, false, false, kDay, 60, false},
        ClockCase{"its time ahead of the wall clock", -kDay, false, false, 0, 2 * 3600, true},
        ClockCase{"written an hour ago on both clocks", 2 * 3600, true, false, 0, 2 * 3600, false}),
    [](const auto& info) { return TestNameOf(info.param.name); });

// A start refused while the last run still goes on still tells the
// recycler which files the recorders hold open.
TEST_F(RecyclerClockFixture, AStartRefusedWhileARunGoesOnStillCountsItsFilesInUse) {
  const std::time_t now = std::time(nullptr);
  const std::string recording = record_ + RecordingName("10.0.0.5", 1);
  MakeFile(recording, 4096, now - 60);
  MakeFile(record_ + RecordingName("10.0.0.5", 2), 4096, now - 10 * 3600);  // the channel's newest
  std::int64_t wall = now, steady = 1000;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  FreeSpaceDrive drive([&](const std::string&) {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return std::uint64_t{0};
      });
  DiskRecycler recycler(drive,
      {[&] { return wall; }, [&] { return steady; }});
  ASSERT_TRUE(recycler.Start(MakeRun()));
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  DiskRecycler::Run refused = MakeRun();
  refused.in_use = {recording};
  EXPECT_FALSE(recycler.Start(refused));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  recycler.Wait();
  wall += kDay;
  steady += 60;
  recycler.RunNow(MakeRun());
  EXPECT_TRUE(std::filesystem::exists(recording));
}

}  // namespace
}  // namespace palomer::test
