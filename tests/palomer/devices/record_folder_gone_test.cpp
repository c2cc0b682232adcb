// The DVR and camera sessions recording while the device's folder below the
// record folder is taken from under them, as a clean-up by hand or a script
// does: removed, the file that was written is lost with it, and the
// recording goes on in a new file in the folder made again, told once, and
// writes nothing more into the file that has no name; moved away, the file
// is finished where it now lies and nothing is lost; swapped for a file of
// its name, the recording waits for it, told as the report of what went
// alone. One recording file removed is told as the file.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recording_session_test.h"
#include "session_test_util.h"
#include "watched_drive.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

// The files below `folder` this process holds open though they have no
// name left.
std::vector<std::string> NamelessFilesHeldBelow(const std::string& folder) {
  std::vector<std::string> held;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return {"(/proc/self/fd cannot be read)"};
  while (const dirent* e = ::readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string path(target, static_cast<size_t>(n));
    if (path.rfind(folder, 0) == 0 && path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0)
      held.push_back(path);
  }
  ::closedir(fds);
  return held;
}

class RecordFolderGoneTest : public RecordingSessionTest {
 protected:
  recording_files::DriveIo& Drive() override { return drive_; }

  // The device's folder below the record folder that holds `file`.
  std::string DeviceFolderOf(const std::string& file) const {
    const std::string below = file.substr(record_.size());
    return record_ + below.substr(0, below.find('/'));
  }
  // Waits until the recording's file holds `more` pictures than it does now.
  bool WaitForMorePictures(int more) {
    const int now = Pictures();
    return WaitFor([&] { return Pictures() >= now + more; }, 60s);
  }

  palomer::test::WatchedDrive drive_;
};

TEST_P(RecordFolderGoneTest, ARemovedFolderLosesItsFileAndTheRecordingGoesOnInTheFolderMadeAgainToldOnce) {
  const std::string first = RecordSomeOfAFile();
  const std::string device_folder = DeviceFolderOf(first);
  // The whole folder goes while the recording waits in a write: it looks
  // only once the removal is over (a look in the middle of a removal:
  // recording_files/avi_file_names_test.cpp).
  drive_.HoldWrites();
  ASSERT_TRUE(drive_.WaitForWaitingWrite()) << "the recording wrote nothing";
  ASSERT_TRUE(std::filesystem::remove_all(device_folder));
  drive_.ReleaseWrites();

  ASSERT_TRUE(WaitFor([&] { return !host_->Vanished().empty(); }, 60s)) << "nobody was told";
  const auto [channel, what] = host_->Vanished()[0];
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(what.folder, record_);
  EXPECT_EQ(what.gone, device_folder);
  EXPECT_EQ(what.went, VanishedRecordFile::Went::kFolder);
  EXPECT_EQ(what.name, first);
  EXPECT_EQ(what.path, first);
  EXPECT_TRUE(what.lost);
  EXPECT_FALSE(what.hidden);
  EXPECT_GT(what.pictures, 0);
  EXPECT_TRUE(what.next_made);
  EXPECT_TRUE(host_->Faults().empty()) << "the new file was made";

  // The recording goes on in a new file in the folder made again; nothing
  // more goes into the file without a name, and it is no longer held.
  const std::uint64_t nameless_writes = drive_.NamelessWrites();
  const std::string second = session_->RecordFilePath(0);
  EXPECT_NE(second, first);
  EXPECT_EQ(DeviceFolderOf(second), device_folder);
  ASSERT_TRUE(WaitForMorePictures(50));
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(second) && std::filesystem::file_size(second) > 64 * 1024; },
                      60s));
  EXPECT_EQ(drive_.NamelessWrites(), nameless_writes) << "written into a file without a name";
  EXPECT_EQ(NamelessFilesHeldBelow(record_), std::vector<std::string>{});
  EXPECT_EQ(host_->Vanished().size(), 1u) << "told once";

  EXPECT_TRUE(session_->StopRecord(0));
  ASSERT_TRUE(WaitForRecordingFinishes());
  EXPECT_TRUE(host_->NotFinished().empty());
  ExpectFinished(second);
  EXPECT_EQ(Files().size(), 1u) << "the new file alone, without a temporary index";
}

TEST_P(RecordFolderGoneTest, AFolderMovedAwayKeepsItsFileFinishedWhereItLies) {
  const std::string first = RecordSomeOfAFile();
  const std::string device_folder = DeviceFolderOf(first);
  const std::string moved = record_ + "moved";
  std::filesystem::rename(device_folder, moved);

  ASSERT_TRUE(WaitFor([&] { return !host_->Vanished().empty(); }, 60s)) << "nobody was told";
  const auto [channel, what] = host_->Vanished()[0];
  EXPECT_EQ(what.gone, device_folder);
  const std::string moved_file = moved + first.substr(device_folder.size());
  EXPECT_EQ(what.path, moved_file);
  EXPECT_FALSE(what.lost);

  const std::string second = session_->RecordFilePath(0);
  EXPECT_EQ(DeviceFolderOf(second), device_folder);
  ASSERT_TRUE(WaitForMorePictures(25));
  EXPECT_TRUE(session_->StopRecord(0));
  ASSERT_TRUE(WaitForRecordingFinishes());
  EXPECT_TRUE(host_->NotFinished().empty());
  ExpectFinished(moved_file);
  ExpectFinished(second);
  EXPECT_EQ(Files().size(), 2u) << "both files, without a temporary index";
}

TEST_P(RecordFolderGoneTest, AFolderSwappedForAFileLeavesTheRecordingWaitingForItToldByWhatWentAlone) {
  const std::string first = RecordSomeOfAFile();
  const std::string device_folder = DeviceFolderOf(first);
  // The folder and a file trade names at once.
  const std::string old = device_folder + ".old";
  std::ofstream(old) << "not a folder";
  ASSERT_EQ(::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, device_folder.c_str(), RENAME_EXCHANGE), 0)
      << std::strerror(errno);

  ASSERT_TRUE(WaitFor([&] { return !host_->Vanished().empty() && !host_->Faults().empty(); }, 60s));
  const auto [channel, what] = host_->Vanished()[0];
  EXPECT_EQ(what.gone, device_folder);
  EXPECT_EQ(what.went, VanishedRecordFile::Went::kFolder);
  EXPECT_EQ(what.path, old + first.substr(device_folder.size()));
  EXPECT_FALSE(what.lost);
  EXPECT_FALSE(what.next_made);
  EXPECT_EQ(what.error, ENOTDIR);
  EXPECT_EQ(what.next_path.rfind(device_folder + "/", 0), 0u) << what.next_path;
  // The recording waits for its folder; the report of what went told why.
  const auto [fault_channel, fault] = host_->Faults()[0];
  EXPECT_EQ(fault_channel, 0);
  EXPECT_TRUE(fault.waits_for_folder);
  EXPECT_EQ(fault.path, what.next_path);
  EXPECT_EQ(fault.error, ENOTDIR);
  // The session tells before it sets the recording waiting.
  EXPECT_TRUE(WaitFor([&] { return session_->IsRecordingPaused(0); }, 10s));
  EXPECT_TRUE(session_->IsRecording(0));
  EXPECT_TRUE(session_->RecordFilePath(0).empty());

  // The file goes: the next try makes the folder again.
  std::filesystem::remove(device_folder);
  ASSERT_TRUE(session_->ResumeRecording(0));
  const std::string second = session_->RecordFilePath(0);
  EXPECT_EQ(DeviceFolderOf(second), device_folder);
  ASSERT_TRUE(WaitForMorePictures(25));
  EXPECT_TRUE(session_->StopRecord(0));
  ExpectFinished(old + first.substr(device_folder.size()));
  ExpectFinished(second);
  EXPECT_EQ(host_->Vanished().size(), 1u);
}

TEST_P(RecordFolderGoneTest, ARemovedFileIsToldAsTheFileAndTheRecordingGoesOnBesideIt) {
  const std::string first = RecordSomeOfAFile();
  ASSERT_TRUE(std::filesystem::remove(first));

  ASSERT_TRUE(WaitFor([&] { return !host_->Vanished().empty(); }, 60s));
  const auto [channel, what] = host_->Vanished()[0];
  EXPECT_EQ(what.gone, first);
  EXPECT_EQ(what.went, VanishedRecordFile::Went::kFile);
  EXPECT_EQ(what.name, first);
  EXPECT_TRUE(what.lost);
  EXPECT_TRUE(what.next_made);
  const std::string second = session_->RecordFilePath(0);
  EXPECT_EQ(std::filesystem::path(what.next_path).parent_path(), std::filesystem::path(first).parent_path());
  EXPECT_EQ(std::filesystem::path(second).parent_path(), std::filesystem::path(first).parent_path());
  EXPECT_TRUE(host_->Faults().empty());
  ASSERT_TRUE(WaitForMorePictures(25));
  EXPECT_TRUE(session_->StopRecord(0));
  ExpectFinished(second);
}

INSTANTIATE_TEST_SUITE_P(RecordFolderGone, RecordFolderGoneTest,
                         ::testing::Values(SessionKind::kDvr, SessionKind::kCamera), RecordingSessionTest::KindName);

}  // namespace
}  // namespace palomer::devices::test
