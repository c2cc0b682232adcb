// What a recording's file tells of its names while they are taken from
// under it. A folder removed with its files goes step by step, the files
// first and the folders after them, the deepest first (as rm -r and
// std::filesystem::remove_all take it): a recording that looks in between
// tells the folder all the same, at its next look. A file removed alone is
// told as the file; a name that comes back before the next look was never
// lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording_files/avi_file.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

namespace fs = std::filesystem;

TEST(AviFileNames, AFolderRemovedWithItsFilesIsToldAsTheFolderWhereverALookFellInTheRemoval) {
  const std::string folder = palomer::test::ScratchDir("AviFileNamesFolder") + "/device";
  const std::string path = folder + "/2024-05/ch01/rec.avi";
  const std::vector<std::string> removal = {path, path + ".indx", folder + "/2024-05/ch01", folder + "/2024-05",
                                            folder};
  for (size_t looked_after = 1; looked_after < removal.size(); ++looked_after) {
    SCOPED_TRACE("looked once " + removal[looked_after - 1] + " was removed");
    fs::create_directories(fs::path(path).parent_path());
    AviFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.KeepsNames());
    size_t step = 0;
    for (; step < looked_after; ++step) ASSERT_TRUE(fs::remove(removal[step]));
    EXPECT_TRUE(file.KeepsNames()) << "told before the removal was over: " << file.GoneName();
    for (; step < removal.size(); ++step) ASSERT_TRUE(fs::remove(removal[step]));
    EXPECT_FALSE(file.KeepsNames());
    EXPECT_EQ(file.GoneName(), folder);
    file.Drop();
  }
}

TEST(AviFileNames, AFileRemovedAloneIsToldAsTheFileAndANameThatCameBackWasNeverLost) {
  const std::string folder = palomer::test::ScratchDir("AviFileNamesFile");
  const std::string path = folder + "/rec.avi";
  for (const std::string& removed : {path, path + ".indx"}) {
    SCOPED_TRACE(removed);
    AviFile file;
    ASSERT_TRUE(file.Open(path));
    // Moved away and back between two looks.
    fs::rename(removed, folder + "/away");
    EXPECT_TRUE(file.KeepsNames());
    fs::rename(folder + "/away", removed);
    EXPECT_TRUE(file.KeepsNames());
    // Removed: the look after the one that found it gone tells it.
    ASSERT_TRUE(fs::remove(removed));
    EXPECT_TRUE(file.KeepsNames());
    EXPECT_FALSE(file.KeepsNames());
    EXPECT_EQ(file.GoneName(), removed);
    file.Drop();
    EXPECT_FALSE(fs::exists(path)) << "the file without a name leaves nothing, its index included";
    EXPECT_FALSE(fs::exists(path + ".indx"));
  }
}

}  // namespace
}  // namespace palomer::recording_files
