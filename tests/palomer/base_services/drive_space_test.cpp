// The one measure of a drive's room: the drive itself at a folder or its
// nearest existing parent, and a stand-in that every asker then sees.
#include "base_services/drive_space.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace palomer {
namespace {

TEST(DriveSpace, MeasuresTheDriveOfAFolderOrItsNearestParent) {
  const DriveSpace drives;
  const std::string dir = test::ScratchDir("drive_space");
  const DiskSpace here = drives.Of(dir);
  ASSERT_TRUE(here.known());
  EXPECT_GT(here.free, 0u);
  EXPECT_GE(here.total, here.free);
  // A folder still to be made is measured on the file system it will be on.
  const std::uint64_t below = drives.FreeBytes(dir + "/not/yet/made/");
  EXPECT_NE(below, DiskSpace::kUnknown);
  EXPECT_LT(below > here.free ? below - here.free : here.free - below, std::uint64_t{64} << 20);
  EXPECT_NE(drives.FreeBytes(""), DiskSpace::kUnknown);
  EXPECT_NE(drives.FreeBytes("relative/missing"), DiskSpace::kUnknown);
  EXPECT_EQ(MountPointOf("/proc/self/"), "/proc");
}

TEST(DriveSpace, AStandInAnswersUntilTheDriveIsGivenBack) {
  DriveSpace drives;
  std::string asked;
  drives.SetMeasure([&asked](const std::string& folder) {
    asked = folder;
    return DiskSpace{5, 10, true};
  });
  const DiskSpace space = drives.Of("/record/");
  EXPECT_EQ(asked, "/record/");
  EXPECT_EQ(space.free, 5u);
  EXPECT_EQ(space.total, 10u);
  EXPECT_TRUE(space.no_free_file_entry);
  drives.SetMeasure(nullptr);
  EXPECT_NE(drives.Of(test::ScratchDir("drive_space")).total, 10u);
}

}  // namespace
}  // namespace palomer
