// The start-up clean-up of ".264" files below the download folder, on a
// fixture tree: what goes and what stays.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/recycling/stale_stream_files.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

TEST(StaleStreamFiles, DeletesEveryFileNamedWithDot264AndNothingElse) {
  const std::string root = ScratchDir("stale_stream_files") + "/";
  const std::string download = root + "download/";
  const std::string outside = root + "outside/";
  struct Entry {
    const char* path;  // below the download folder
    bool survives;
  };
  const Entry entries[] = {
      {"IP_1/Download/tempfile.264", false},
      {"tempfile.264", false},
      {"clip.264.avi", false},           // whatever the extension
      {"a.2640", false},                 // the name contains ".264"
      {"sub.264/inner.264", false},      // a folder named ".264" is entered
      {"sub.264/keep.avi", true},
      {"IP_1/Download/ch01.avi", true},
      {"tempfile.h264", true},
      {"TEMPFILE.264X", false},
      {"tempfile.H264", true},
      {".hidden/tempfile.264", true},    // folders beginning with "." are not entered
      {"a/b/c/d/deep.264", false},
  };
  for (const Entry& e : entries) MakeFile(download + e.path, 10);
  MakeFile(outside + "target.264", 10);
  std::filesystem::create_symlink(outside, download + "link_to_outside");
  std::filesystem::create_symlink(outside + "target.264", download + "link.264");

  const int deleted = DeleteTempStreamFiles(download);

  for (const Entry& e : entries) EXPECT_EQ(std::filesystem::exists(download + e.path), e.survives) << e.path;
  EXPECT_TRUE(std::filesystem::is_directory(download + "sub.264")) << "no folder is deleted";
  EXPECT_TRUE(std::filesystem::exists(outside + "target.264")) << "no link is followed";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(download + "link.264")))
      << "the link itself goes";
  EXPECT_TRUE(std::filesystem::is_symlink(download + "link_to_outside"));
  EXPECT_EQ(deleted, 8);
  EXPECT_EQ(DeleteTempStreamFiles(root + "missing/"), 0);
}

}  // namespace
}  // namespace palomer::test
