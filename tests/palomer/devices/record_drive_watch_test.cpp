// When a record drive counts as full and when it has room again: the floor
// (the smaller of 64 MB and 5 % of the drive), the resume level above it, a
// failed write (on a drive that measures full or not), and a drive that
// cannot be measured.
#include "devices/record_drive_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace palomer::devices {
namespace {

using Change = RecordDriveWatch::Change;
constexpr std::uint64_t kMiB = 1 << 20;

TEST(RecordDriveWatch, TheFloorIsTheSmallerOf64MBAnd5PercentOfTheDrive) {
  EXPECT_EQ(RecordDriveWatch::Floor(40 * kMiB), 2 * kMiB);
  EXPECT_EQ(RecordDriveWatch::Floor(1'000'000'000), 50'000'000u);
  EXPECT_EQ(RecordDriveWatch::Floor(2'000'000'000'000), 64'000'000u);
  EXPECT_EQ(RecordDriveWatch::Floor(0), 0u);
  EXPECT_EQ(RecordDriveWatch::ResumeLevel(40 * kMiB), 4 * kMiB);
}

TEST(RecordDriveWatch, ADriveFillsAndHasRoomAgainOnlyAboveTheResumeLevel) {
  DiskSpace space{0, 40 * kMiB};
  DriveSpace drives;
  drives.SetMeasure([&](const std::string&) { return space; });
  RecordDriveWatch watch(drives);
  const std::string folder = "/nonexistent-record-drive/record/";
  struct Step {
    std::uint64_t free;
    bool write_failed;
    Change change;
    bool full;
  };
  const Step steps[] = {
      {10 * kMiB, false, Change::kNone, false},
      {2 * kMiB, false, Change::kNone, false},  // at the floor: still room
      {2 * kMiB - 1, false, Change::kFull, true},
      {kMiB, false, Change::kNone, true},
      {3 * kMiB, false, Change::kNone, true},  // above the floor, below the resume level
      {4 * kMiB, false, Change::kRoomAgain, false},
      {DiskSpace::kUnknown, false, Change::kNone, false},  // unmeasured: kept as it was
      // A write failed for want of room on a drive that measures with room
      // to spare: not full, or it would have room again at the next
      // measurement and its recordings would begin and fail a file a second.
      {30 * kMiB, true, Change::kNone, false},
      {30 * kMiB, false, Change::kNone, false},
      {3 * kMiB, true, Change::kFull, true},  // a write failed with little to spare
      {3 * kMiB, true, Change::kNone, true},
      {30 * kMiB, false, Change::kRoomAgain, false},
      {DiskSpace::kUnknown, true, Change::kFull, true},  // unmeasured: the failure decides
  };
  for (const Step& s : steps) {
    space.free = s.free;
    const Change c = s.write_failed ? watch.WriteFailed(folder) : watch.Measure(folder);
    EXPECT_EQ(c, s.change) << s.free;
    EXPECT_EQ(watch.IsFull(folder), s.full) << s.free;
  }
  EXPECT_EQ(watch.DriveOf(folder).folder, folder);
  EXPECT_EQ(watch.DriveOf(folder).mount, watch.MountOf(folder));
}

TEST(RecordDriveWatch, FoldersOfOneDriveShareItsState) {
  DriveSpace drives;
  drives.SetMeasure([](const std::string&) { return DiskSpace{0, 40 * kMiB}; });
  RecordDriveWatch watch(drives);
  EXPECT_EQ(watch.MountOf("/proc/self/"), "/proc");
  EXPECT_EQ(watch.Measure("/proc/self/"), Change::kFull);
  EXPECT_TRUE(watch.IsFull("/proc/1/"));
  EXPECT_EQ(watch.Measure("/proc/1/"), Change::kNone);
}

}  // namespace
}  // namespace palomer::devices
