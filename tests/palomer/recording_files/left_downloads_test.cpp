// The downloads an ended run left under their temporary names, finished and
// named at the next start: whatever form a stop or a failed rename left
// (the open form with its index, a finished file alone, the next free
// temporary name), the file is whole under its download's partial name
// afterwards (the layout check, ffprobe and ffmpeg), nothing of its
// temporary name is left, and a longer file of the same recording is never
// replaced. On a drive with no room for the finish, the download is left
// exactly as it was, and finished once the drive has room.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "killed_recording.h"
#include "local_setup/tmpfs_mount.h"
#include "open_form.h"
#include "recording_files/download_names.h"
#include "recording_files/left_downloads.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a download left, and what lay beside it.
struct LeftCase {
  const char* what;
  const char* left;        // the temporary name it was left under
  bool open;               // the open form with its index beside, else the finished file alone
  long earlier;            // bytes of a partial file of the recording already there, against the
                           // left one's: > 0 longer, < 0 shorter, 0 none
  const char* named;       // the name it has afterwards
};

const LeftCase kLeft[] = {
    {"its finish cut by a stop: the open form and its index", "R.avi.download", true, 0, "R.partial.avi"},
    {"finished but its rename failed: the file alone", "R.avi.download", false, 0, "R.partial.avi"},
    {"the next free temporary name", "R.avi.download-2", true, 0, "R.partial.avi"},
    {"a longer partial file of the recording lies there", "R.avi.download", true, 4096, "R.partial-2.avi"},
    {"a shorter partial file of the recording lies there", "R.avi.download", true, -4096, "R.partial.avi"},
};

TEST(LeftDownloads, EachIsFinishedWholeUnderItsPartialNameNeverOverALongerFile) {
  const std::string root = palomer::test::ScratchDir("LeftDownloads");
  const Bytes closed = test::ClosedRecording(root, test::Streams::kVideoAndAudio);
  const test::OpenForm open = test::OpenFormOf(closed);
  ASSERT_FALSE(open.avi.empty());
  fs::remove(root + "/closed.avi");
  const std::string folder = root + "/IP_10.0.0.7/Download/";
  for (const LeftCase& c : kLeft) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/IP_10.0.0.7");
    fs::create_directories(folder);
    const std::string left = folder + c.left;
    WriteBytes(left, c.open ? open.avi : closed);
    if (c.open) WriteBytes(left + ".indx", open.index);
    Bytes earlier;
    if (c.earlier != 0) {
      earlier.assign(static_cast<size_t>(static_cast<long>(closed.size()) + c.earlier), 0x5A);
      WriteBytes(folder + "R.partial.avi", earlier);
    }

    std::vector<LeftDownload> told;
    const std::atomic<bool> never{false};
    const int named = FinishLeftDownloads(root + "/", never, [&](const LeftDownload& d) { told.push_back(d); });

    EXPECT_EQ(named, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, left);
    EXPECT_EQ(told[0].named, folder + c.named);
    EXPECT_EQ(told[0].name_error, 0);
    std::vector<std::string> want{c.named};
    if (c.earlier > 0) want.push_back("R.partial.avi");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Files(folder), want) << "a temporary name or index is left, or a file was lost";
    test::ExpectFinishedRecording(folder + c.named);
    if (c.earlier > 0) {
      EXPECT_TRUE(palomer::test::ReadFileBytes(folder + "R.partial.avi") == earlier);
    }
  }
}

TEST(LeftDownloads, ALoneIndexGoesAndFilesElsewhereStay) {
  const std::string root = palomer::test::ScratchDir("LeftDownloadsLone");
  const std::string folder = root + "/IP_10.0.0.7/Download/";
  fs::create_directories(folder);
  fs::create_directories(root + "/IP_10.0.0.7/Other");
  const std::string lone = folder + "R.avi.download.indx";
  WriteBytes(lone, Bytes(32, 1));
  // Not a download's temporary name, or not in a download folder: untouched.
  const std::vector<std::string> others{folder + "R.avi.downloaded", folder + "R.avi.download-x",
                                        root + "/IP_10.0.0.7/Other/R.avi.download", root + "/R.avi.download"};
  for (const std::string& other : others) WriteBytes(other, Bytes(64, 2));

  std::vector<LeftDownload> told;
  const std::atomic<bool> never{false};
  EXPECT_EQ(FinishLeftDownloads(root, never, [&](const LeftDownload& d) { told.push_back(d); }), 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, lone);
  EXPECT_TRUE(told[0].finish.removed);
  EXPECT_FALSE(fs::exists(lone));
  for (const std::string& other : others) EXPECT_EQ(fs::file_size(other), 64u) << other;
}

// A download left in its open form on a drive with no room for its
// finish: a small tmpfs (in the test's own mount namespace) that a filler
// file fills, or past the process's file size limit, which needs no mount.
// The pass leaves the file and its index exactly as they were, unnamed,
// and reports it left with the system's reason; once the drive has room
// again the next pass finishes it whole under its partial name.
TEST(LeftDownloads, OnAFullDriveTheDownloadIsLeftAsItWasAndFinishedOnceThereIsRoom) {
  enum class Filling { kTmpfs, kFileSizeLimit };
  const struct {
    const char* name;
    Filling filling;
    const char* reason;
  } cases[] = {{"a full tmpfs", Filling::kTmpfs, "No space left on device"},
               {"past the file size limit", Filling::kFileSizeLimit, "File too large"}};
  const std::string base = palomer::test::ScratchDir("LeftDownloadsFull");
  const Bytes closed = test::ClosedRecording(base, test::Streams::kVideoAndAudio);
  const test::OpenForm open = test::OpenFormOf(closed);
  ASSERT_FALSE(open.avi.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = base + "/" + (c.filling == Filling::kTmpfs ? "tmpfs" : "limit");
    palomer::test::ScopedTmpfs drive;
    std::string why;
    if (c.filling == Filling::kTmpfs && !drive.Mount(root, 4 << 20, &why)) {
      std::printf("skipped: %s\n", why.c_str());
      continue;
    }
    const std::string folder = root + "/IP_10.0.0.7/Download/";
    fs::create_directories(folder);
    const std::string left = folder + "R.avi.download";
    WriteBytes(left, open.avi);
    WriteBytes(left + ".indx", open.index);
    std::optional<palomer::test::FileSizeLimit> limit;
    if (c.filling == Filling::kTmpfs)
      palomer::test::FillDrive(root + "/filler");
    else
      ASSERT_TRUE(limit.emplace(open.avi.size()).set());

    std::vector<LeftDownload> told;
    const std::atomic<bool> never{false};
    const auto pass = [&] {
      told.clear();
      return FinishLeftDownloads(root + "/", never, [&](const LeftDownload& d) { told.push_back(d); });
    };
    EXPECT_EQ(pass(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, left);
    EXPECT_EQ(told[0].finish.status, FinishResult::Status::kFailed);
    EXPECT_NE(told[0].finish.reason.find(c.reason), std::string::npos) << told[0].finish.reason;
    EXPECT_TRUE(told[0].wanted.empty());
    EXPECT_TRUE(told[0].named.empty());
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"R.avi.download", "R.avi.download.indx"}));
    EXPECT_TRUE(palomer::test::ReadFileBytes(left) == open.avi) << "the download left as it is was changed";
    EXPECT_TRUE(palomer::test::ReadFileBytes(left + ".indx") == open.index);

    if (c.filling == Filling::kTmpfs)
      fs::remove(root + "/filler");
    else
      limit.reset();
    EXPECT_EQ(pass(), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].finish.status, FinishResult::Status::kFinished);
    EXPECT_EQ(told[0].named, folder + "R.partial.avi");
    EXPECT_EQ(Files(folder), std::vector<std::string>{"R.partial.avi"});
    test::ExpectFinishedRecording(folder + "R.partial.avi");
  }
}

}  // namespace
}  // namespace palomer::recording_files
