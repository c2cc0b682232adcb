// Downloads from the playback window of the real program onto a download
// folder whose every flush to the disk takes 2 s longer, and waits as long
// as the test wants (held_sync preloaded). Stopped by the operator, and cut
// by the window's close, a download's file is finished off the window's
// thread: the main window's clock runs while its flush waits, and once
// the drive lets it go the file is whole under its partial name, never
// under that name before. A stop signal during a download ends the run
// with 0; the stop waits for the file within its bound, and a file it
// leaves unfinished keeps its temporary name until the next start, which
// finishes it whole under its partial name. A second download of the
// recording stopped sooner never replaces the first's longer partial file.
// On a drive that refuses to name files (held_sync fails every rename
// below the download folder), a download stopped and one run to its end
// each keep their file whole under its temporary name, and the operator is
// told. The next start, on a full download drive, leaves a cut download as
// it is and tells it in the window; on a drive with room it says that it
// finished the download and then named it.
#include <gtest/gtest.h>
#include <signal.h>


#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "dvr_sim.h"
#include "gui/gui_fixture.h"
#include "killed_recording.h"
#include "mkstream_source.h"
#include "support/fixtures.h"
#include "e2e_program.h"
#include "local_setup/tmpfs_mount.h"

namespace palomer::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A four-channel DVR that keeps one recording of ten minutes on channel 1,
// made today from midnight, and sends downloads at 100 KB a second.
std::unique_ptr<dvrsim::DvrSim> StartDvrWithARecordingOfToday() {
  dvrsim::DvrSimConfig config;
  config.channels = 4;
  config.log_streams = false;
  auto media = dvrsim::LoadLiveMedia(Fixture("h264_352x288"), Fixture("g711u_8k"));
  if (!media) return nullptr;
  config.live_source = dvrsim::MkstreamSourceFactory(media);
  config.download.bytes_per_second = 100000;
  auto sim = std::make_unique<dvrsim::DvrSim>(config);
  if (!sim->Start()) return nullptr;
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  sim->recordings().Add(dvrsim::MakeRecording(*media, 0, static_cast<std::uint8_t>(today.tm_year - 100),
                                              static_cast<std::uint8_t>(today.tm_mon + 1),
                                              static_cast<std::uint8_t>(today.tm_mday), {0, 0, 0}, 600));
  return sim;
}

// The files below `folder` whose names end with `suffix`.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().string();
    if (it->is_regular_file(ec) && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(name);
  }
  return found;
}

// The run under test: the program with the DVR's channel 1 shown, its
// download folder on the slow drive.
class DownloadStop : public testing::Test {
 protected:
  void SetUp() override {
    dvr_ = StartDvrWithARecordingOfToday();
    ASSERT_NE(dvr_, nullptr);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(hold_, ec);
    // A program still running (a test that failed half-way) is killed.
    if (p_ && p_->pid() > 0 && p_->Wait(0ms) == -1) p_->Kill();
    unsetenv("PALOMER_HELD_SYNC_FOLDER");
    unsetenv("PALOMER_HELD_SYNC_WHILE");
    unsetenv("PALOMER_SLOW_SYNC_MS");
    unsetenv("PALOMER_FAIL_RENAME_BELOW");
    if (dvr_) dvr_->Stop();
  }

  // With `fail_renames`, every rename of a file below the download folder
  // fails; with `drive_bytes`, the download folder is a drive of its own of
  // that size (a tmpfs; the test is skipped where none can be mounted).
  void StartTheProgram(const std::string& name, bool fail_renames = false, std::uint64_t drive_bytes = 0) {
    dir_ = ScratchDir("palomer_e2e_download_stop_" + name);
    home_ = dir_ + "/home";
    download_ = home_ + "/download/";
    hold_ = dir_ + "/hold-syncs";
    fs::create_directories(download_);
    std::string why;
    if (drive_bytes > 0 && !drive_.Mount(download_, drive_bytes, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(palomer::SaveDeviceList(
        home_ + "/list.dat",
        SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr_->port(), dvr_->rpc_port(), 1)));
    const std::string drive = fs::weakly_canonical(download_).string() + "/";
    setenv("PALOMER_HELD_SYNC_FOLDER", drive.c_str(), 1);
    if (fail_renames)
      setenv("PALOMER_FAIL_RENAME_BELOW", drive.c_str(), 1);
    else
      unsetenv("PALOMER_FAIL_RENAME_BELOW");
    setenv("PALOMER_HELD_SYNC_WHILE", hold_.c_str(), 1);
    setenv("PALOMER_SLOW_SYNC_MS", "2000", 1);
    p_ = std::make_unique<Program>();
    ASSERT_TRUE(p_->Start(home_, dir_ + "/config", true, dir_ + "/stderr", std::string(), HELD_SYNC_PRELOAD));
    ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(*p_));
    ASSERT_TRUE(p_->WaitShown("main", 120s));
    ASSERT_TRUE(dvr_->WaitUntil([&] { return dvr_->RunningStreams() > 0; }, 60s)) << "the channel never connected";
  }

  // Opens Playback (its `nth` opening), chooses the DVR and lists today's
  // recording.
  void OpenPlayback(int nth) {
    Click(p_->At("main.playback"));
    ASSERT_TRUE(p_->WaitLines("shown playback", nth));
    // The tree's first row is the area, expanded; the DVR is below it.
    const Area tree = p_->At("playback.tree");
    Click({tree.x, tree.y + 2, tree.w / 2, 12});
    Command({"xdotool", "key", "Down"});
    Click(p_->At("playback.search"));
    ASSERT_EQ(p_->WaitRows("playback", nth).size(), 1u) << ReadText(dir_ + "/stderr");
  }

  // Downloads the listed recording until more than `bytes` of it have
  // arrived; the download's file under its temporary name.
  std::string DownloadPartOfIt(bool check_it, std::uintmax_t bytes = 300'000) {
    if (check_it) Click(p_->At("playback.selectall"));
    Click(p_->At("playback.download"));
    const auto limit = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const auto temps = FilesEndingWith(download_, ".download");
      if (temps.size() == 1 && fs::file_size(temps[0]) > bytes) return temps[0];
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << temps.size() << " downloads under way";
        return {};
      }
      p_->ReadProbeLine();
    }
  }

  // The program again on the same folders, at a drive that flushes at once.
  void StartAgain() {
    unsetenv("PALOMER_HELD_SYNC_FOLDER");
    unsetenv("PALOMER_SLOW_SYNC_MS");
    unsetenv("PALOMER_FAIL_RENAME_BELOW");
    p_ = std::make_unique<Program>();
    ASSERT_TRUE(p_->Start(home_, dir_ + "/config", true, dir_ + "/stderr-next"));
    ASSERT_NO_FATAL_FAILURE(LogInAgain(*p_));
    ASSERT_TRUE(p_->WaitShown("main", 120s));
  }

  // Waits until `path` exists.
  bool WaitForFile(const std::string& path) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      p_->ReadProbeLine();
    }
    return true;
  }

  // Reads probe lines until one begins with `prefix` and holds `text`;
  // that line, empty when none came.
  std::string WaitForLineWith(const std::string& prefix, const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    for (;;) {
      for (const std::string& line : p_->LinesStartingWith(prefix))
        if (line.find(text) != std::string::npos) return line;
      if (std::chrono::steady_clock::now() > limit) return {};
      p_->ReadProbeLine();
    }
  }

  // From now on the drive holds every flush; waits until one waits.
  void HoldTheDrive() { std::ofstream(hold_) << ""; }
  bool WaitForAHeldFlush() {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (HeldSyncs(hold_) < 1) {
      if (std::chrono::steady_clock::now() > limit) return false;
      p_->ReadProbeLine();
    }
    return true;
  }

  // The main window's clock changes (it ticks once a second).
  void ExpectTheClockRuns(const char* when) {
    const Area status = p_->At("main.status");
    const std::string shot = "palomer-download-stop-clock";
    const std::string first = PictureOf(status, shot);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (PictureOf(status, shot) == first) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the clock stands still " << when;
      p_->ReadProbeLine();
    }
  }

  // While the flush of the download's file waits: the window's clock runs,
  // and the file is still under its temporary name; once the drive lets it
  // go, the file is whole under the partial name.
  void ExpectTheFileFinishedOffTheWindowsThread(const std::string& temp, const char* when) {
    const std::string final_path = temp.substr(0, temp.size() - std::string(".download").size());
    const std::string partial = final_path.substr(0, final_path.size() - 4) + ".partial.avi";
    ASSERT_TRUE(WaitForAHeldFlush()) << "the download's file was never flushed";
    Screenshot(std::string("palomer-download-stop-") + when);
    ASSERT_NO_FATAL_FAILURE(ExpectTheClockRuns(when));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(partial)) << "named before it was whole";
    EXPECT_FALSE(fs::exists(final_path));
    fs::remove(hold_);
    ASSERT_TRUE(WaitForFile(partial)) << "the file never got its partial name";
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(final_path));
    recording_files::test::ExpectFinishedRecording(partial);
    fs::remove(partial);
  }

  std::unique_ptr<dvrsim::DvrSim> dvr_;
  std::unique_ptr<Program> p_;
  std::string dir_, home_, download_, hold_;
  ScopedTmpfs drive_;
};

TEST_F(DownloadStop, StoppedOrCutByTheWindowsCloseTheFileIsFinishedWhileTheWindowGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartTheProgram("stop_and_close"));
  ASSERT_NO_FATAL_FAILURE(OpenPlayback(1));

  // The operator stops the download (the Download button says Stop).
  std::string temp = DownloadPartOfIt(true);
  ASSERT_FALSE(temp.empty());
  HoldTheDrive();
  Click(p_->At("playback.download"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheFileFinishedOffTheWindowsThread(temp, "stopped"));

  // The operator closes Playback during the next download: it closes at
  // once (it opens again), whatever the drive.
  temp = DownloadPartOfIt(false);
  ASSERT_FALSE(temp.empty());
  HoldTheDrive();
  // Escape closes it from the tree (the file list keeps Escape to itself);
  // a click below the tree's rows changes no choice.
  const Area tree = p_->At("playback.tree");
  Click({tree.x, tree.y + tree.h - 40, tree.w / 2, 10});
  Command({"xdotool", "key", "Escape"});
  ASSERT_TRUE(WaitForAHeldFlush()) << "the download's file was never flushed";
  Click(p_->At("main.playback"));
  ASSERT_TRUE(p_->WaitLines("shown playback", 2)) << "Playback did not close, or its second opening froze";
  ASSERT_NO_FATAL_FAILURE(ExpectTheFileFinishedOffTheWindowsThread(temp, "closed"));
  Command({"xdotool", "key", "Escape"});

  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr");
  ExpectTheExitLogged(home_);
  ExpectTheLockGone(home_);
}

// A stop signal while a download runs: the program ends with 0. The stop
// waits for the download's file within its bound: on the slow drive (2 s
// a flush) it is whole under its partial name; on a drive that holds the
// flush past the bound it keeps its temporary name and index (never the
// partial or final name), and the next start finishes it whole under its
// partial name, leaving nothing of the temporary name.
TEST_F(DownloadStop, AStopSignalDuringADownloadEndsTheRunAndTheFileKeepsItsNameRules) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the drive holds the flush" : "a slow drive");
    ASSERT_NO_FATAL_FAILURE(StartTheProgram(held ? "sigterm_held" : "sigterm_slow"));
    ASSERT_NO_FATAL_FAILURE(OpenPlayback(1));
    const std::string temp = DownloadPartOfIt(true);
    ASSERT_FALSE(temp.empty());
    const std::string final_path = temp.substr(0, temp.size() - std::string(".download").size());
    const std::string partial = final_path.substr(0, final_path.size() - 4) + ".partial.avi";
    if (held) HoldTheDrive();
    p_->Signal(SIGTERM);
    EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr");
    ExpectTheExitLogged(home_);
    ExpectTheLockGone(home_);
    EXPECT_FALSE(fs::exists(final_path));
    if (held) {
      EXPECT_FALSE(fs::exists(partial)) << "named before it was whole";
      EXPECT_TRUE(fs::exists(temp));
      EXPECT_TRUE(fs::exists(temp + ".indx"));
      fs::remove(hold_);
      ASSERT_NO_FATAL_FAILURE(StartAgain());
      ASSERT_TRUE(p_->WaitLines("event open recordings finished", 1, 120s));
      EXPECT_NE(p_->LinesStartingWith("event open recordings finished")[0].find(" downloads named 1"),
                std::string::npos);
      // Said in the order it was done: finished under its temporary name,
      // then named.
      const std::string said = ReadText(dir_ + "/stderr-next");
      const std::size_t finished = said.find("finished the interrupted download " + temp + " (");
      const std::size_t named = said.find("and named it " + partial + "\n");
      EXPECT_NE(finished, std::string::npos) << said;
      EXPECT_NE(named, std::string::npos) << said;
      EXPECT_LT(finished, named) << said;
      EXPECT_FALSE(fs::exists(temp)) << "the next start left the download under its temporary name";
      EXPECT_FALSE(fs::exists(temp + ".indx"));
      EXPECT_FALSE(fs::exists(final_path));
      recording_files::test::ExpectFinishedRecording(partial);
      p_->Signal(SIGTERM);
      EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr-next");
    } else {
      EXPECT_FALSE(fs::exists(temp));
      recording_files::test::ExpectFinishedRecording(partial);
    }
    fs::remove(hold_);
    p_.reset();
  }
}

// A second download of the recording, stopped sooner than the first, goes
// beside the first's longer partial file, which stays as it was; both are
// whole.
TEST_F(DownloadStop, ASecondShorterDownloadNeverReplacesTheFirstsLongerPartialFile) {
  ASSERT_NO_FATAL_FAILURE(StartTheProgram("second_shorter"));
  ASSERT_NO_FATAL_FAILURE(OpenPlayback(1));
  std::string temp = DownloadPartOfIt(true, 600'000);
  ASSERT_FALSE(temp.empty());
  const std::string final_path = temp.substr(0, temp.size() - std::string(".download").size());
  const std::string stem = final_path.substr(0, final_path.size() - 4);
  const std::string partial = stem + ".partial.avi", beside = stem + ".partial-2.avi";
  Click(p_->At("playback.download"));
  ASSERT_TRUE(WaitForFile(partial)) << "the first download never got its partial name";
  const auto first = ReadFileBytes(partial);

  temp = DownloadPartOfIt(false);
  ASSERT_FALSE(temp.empty());
  Click(p_->At("playback.download"));
  ASSERT_TRUE(WaitForFile(beside)) << "the second download did not go beside the first's longer file";
  EXPECT_TRUE(ReadFileBytes(partial) == first) << "the first's partial file changed";
  EXPECT_LT(fs::file_size(beside), fs::file_size(partial));
  EXPECT_FALSE(fs::exists(temp));
  recording_files::test::ExpectFinishedRecording(partial);
  recording_files::test::ExpectFinishedRecording(beside);

  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr");
}

// The English text of `key` up to its first placeholder.
std::string Opening(const char* key) {
  const std::string text = English(key);
  return text.substr(0, text.find('%'));
}

// Every rename below the download folder fails. A download stopped by the
// operator, and then one the device sends whole, each keep their file
// whole under its temporary name (the second under the next free one, the
// first's untouched), holding what arrived; nothing else is left or
// deleted. The stopped one's is told by the notice of a file that could not
// be finished, the whole one's by the queue's closing box, which names the
// file kept.
TEST_F(DownloadStop, AFailedRenameKeepsTheFileUnderItsTemporaryNameAndTellsIt) {
  ASSERT_NO_FATAL_FAILURE(StartTheProgram("rename_fails", true));
  ASSERT_NO_FATAL_FAILURE(OpenPlayback(1));

  const std::string stopped = DownloadPartOfIt(true);
  ASSERT_FALSE(stopped.empty());
  const std::uintmax_t arrived = fs::file_size(stopped);
  Click(p_->At("playback.download"));
  const std::string name = fs::path(stopped).filename().string();
  const std::string notice = WaitForLineWith("event notice ", name);
  ASSERT_FALSE(notice.empty()) << "the file that could not be named was never told";
  EXPECT_NE(notice.find(Opening("IDS_MSGRECORDNOTFINISHED") + name), std::string::npos) << notice;
  EXPECT_NE(notice.find(fs::path(stopped).parent_path().filename().string()), std::string::npos) << notice;
  ASSERT_TRUE(fs::exists(stopped)) << "the stopped download's file was deleted";
  EXPECT_GE(fs::file_size(stopped), arrived);
  recording_files::test::ExpectFinishedRecording(stopped);
  const auto kept = ReadFileBytes(stopped);

  // The next download comes as fast as the link takes it, to its end.
  dvr_->Configure([](dvrsim::DvrSimConfig& c) { c.download.bytes_per_second = 0; });
  const int boxes = p_->Count("shown message");
  Click(p_->At("playback.download"));
  const std::string box = WaitForLineWith("event message ", English("IDS_DOWNRESULT_INCOMPLETE"));
  ASSERT_FALSE(box.empty()) << "the whole download's closing box never came";
  const std::vector<std::string> left = FilesEndingWith(download_, "");
  ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
  ASSERT_EQ(std::count(left.begin(), left.end(), stopped), 1) << testing::PrintToString(left);
  const std::string whole = left[0] == stopped ? left[1] : left[0];
  EXPECT_EQ(whole.rfind(stopped, 0), 0u) << whole << " is not a temporary name of the recording";
  EXPECT_NE(box.find(fs::path(whole).filename().string()), std::string::npos) << box;
  EXPECT_TRUE(ReadFileBytes(stopped) == kept) << "the first file changed";
  EXPECT_GT(fs::file_size(whole), fs::file_size(stopped));
  recording_files::test::ExpectFinishedRecording(whole);
  ASSERT_TRUE(p_->WaitLines("shown message", boxes + 1));
  Command({"xdotool", "key", "Return"});

  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr");
  ExpectTheExitLogged(home_);
}

// A stop signal cuts a download on its own drive, whose flush is held past
// the stop's bound, and the drive is full at the next start: the start
// leaves the download as it is, under its temporary name with its index,
// and says so in the notice window (the file's name and the drive's
// reason), on standard error and in the operation log.
TEST_F(DownloadStop, AStartOnAFullDownloadDriveLeavesTheCutDownloadAsItIsAndTellsIt) {
  // Playback downloads only with 500 MiB to spare beside the file.
  ASSERT_NO_FATAL_FAILURE(StartTheProgram("full_at_start", false, std::uint64_t{1} << 30));
  ASSERT_NO_FATAL_FAILURE(OpenPlayback(1));
  const std::string temp = DownloadPartOfIt(true);
  ASSERT_FALSE(temp.empty());
  HoldTheDrive();
  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr");
  ASSERT_TRUE(fs::exists(temp + ".indx")) << "the stop finished the download: nothing left for the start";
  fs::remove(hold_);
  const auto left = ReadFileBytes(temp);
  FillDrive(download_ + "filler");

  ASSERT_NO_FATAL_FAILURE(StartAgain());
  const std::string name = fs::path(temp).filename().string();
  const std::string notice = WaitForLineWith("event notice ", Opening("IDS_MSGDOWNLOADLEFT") + name);
  ASSERT_FALSE(notice.empty()) << "the download left as it is was not told in the window";
  EXPECT_NE(notice.find(fs::path(temp).parent_path().filename().string()), std::string::npos) << notice;
  EXPECT_NE(notice.find("No space left on device"), std::string::npos) << notice;
  ASSERT_TRUE(p_->WaitLines("event open recordings finished", 1, 120s));
  EXPECT_NE(p_->LinesStartingWith("event open recordings finished")[0].find(" downloads named 0"),
            std::string::npos);
  EXPECT_NE(ReadText(dir_ + "/stderr-next").find("left the interrupted download " + temp + " as it is: "),
            std::string::npos)
      << ReadText(dir_ + "/stderr-next");
  EXPECT_NE(ReadText(home_ + "/log.txt").find("[" + English("IDS_DOWNLOAD_NOT_FINISHED") + "]{left the interrupted download " + temp),
            std::string::npos);
  EXPECT_TRUE(ReadFileBytes(temp) == left) << "the download left as it is was changed";
  EXPECT_TRUE(fs::exists(temp + ".indx"));

  fs::remove(download_ + "filler");
  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->Wait(60s), 0) << ReadText(dir_ + "/stderr-next");
}

}  // namespace
}  // namespace palomer::test
