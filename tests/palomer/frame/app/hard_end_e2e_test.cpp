// The hard end of every stop, against the real program: when something
// the stop waits on never returns (the data folder's drive no longer
// answers the removal of the lock file, the last step of every way out),
// the process still ends at the stop's hard end, counted from the moment
// the stop was asked, with a line on standard error and the status of the
// stop that asked (1 after Exit, 128 + the signal's number after a stop
// signal). What the stop saved before is kept, and the next start takes
// the folder over. And a stop never waits for the start's finishing of
// what an earlier run left, which ends between two files.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base_services/data_folder_lock.h"
#include "base_services/stop_hard_end.h"
#include "e2e_program.h"
#include "gui/gui_fixture.h"
#include "killed_recording.h"
#include "open_form.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Past the hard end, the time a loaded machine may take to end the process
// and to tell the test.
constexpr auto kMargin = 3s;

TEST(PalomerHardEnd, EveryStopEndsAtItsHardEndWhenTheLockFilesRemovalNeverReturns) {
  for (const StopCase& c : kExitAndSigterm) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_hard_end_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config", hold = dir + "/hold";
    std::filesystem::create_directories(home);
    const std::string lock =
        std::filesystem::weakly_canonical(home).string() + "/" + palomer::DataFolderLock::kFileName;
    setenv("PALOMER_HELD_UNLINK", lock.c_str(), 1);
    setenv("PALOMER_HELD_SYNC_WHILE", hold.c_str(), 1);
    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", std::string(), HELD_SYNC_PRELOAD));
    unsetenv("PALOMER_HELD_UNLINK");
    unsetenv("PALOMER_HELD_SYNC_WHILE");
    ASSERT_NO_FATAL_FAILURE(LogIn(p));
    ASSERT_TRUE(p.WaitShown("main"));

    // From now on the drive never answers the lock file's removal.
    std::ofstream(hold) << "";
    const auto asked = Clock::now();
    c.Stop(p);
    const int status = p.Wait(StopHardEnd::kLimit + kMargin);
    const auto took = Clock::now() - asked;
    const std::string said = ReadText(dir + "/stderr");
    EXPECT_EQ(status, c.signal == 0 ? StopHardEnd::kExitStatus : 128 + c.signal) << said;
    EXPECT_NE(said.find("palomer: the stop did not end the program within 10 s: ending now"), std::string::npos)
        << said;
    EXPECT_GE(took, StopHardEnd::kLimit - 500ms) << "ended before its hard end: " << said;
    EXPECT_GT(HeldSyncs(hold), 0) << "the lock file's removal was never asked";
    if (status == -1) p.Kill();
    std::filesystem::remove(hold);

    // The stop did its part before the lock's removal: the exit is logged;
    // the lock left behind belongs to no process.
    ExpectTheExitLogged(home);
    ASSERT_NO_FATAL_FAILURE(ExpectTheNextStartTakesTheFolderOver(home, config));
  }
}

// An earlier run left downloads unfinished (each in its open form, with
// its index) on a data drive whose every flush takes 3 s: the start
// finishes them one after the other, two flushes each. Exit as soon as
// the main window shows, and SIGTERM, end the run with 0 within the
// stop's deadline (6 s with the margin of a loaded machine), never waiting
// for the files still to be finished: those stay as they were for the next
// start, which finishes every one whole.
TEST(PalomerHardEnd, AStopNeverWaitsForTheStartsFinishingOfLeftDownloads) {
  constexpr int kLeft = 6;
  for (const StopCase& c : kExitAndSigterm) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_stop_while_finishing_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config";
    const std::string folder = home + "/download/IP_127.0.0.1/Download/";
    std::filesystem::create_directories(folder);
    const auto open = recording_files::test::OpenFormOf(
        recording_files::test::ClosedRecording(dir, recording_files::test::Streams::kVideoAndAudio));
    ASSERT_FALSE(open.avi.empty());
    std::vector<std::string> left;
    for (int i = 0; i < kLeft; ++i) {
      left.push_back(folder + "R" + std::to_string(i) + ".avi.download");
      std::ofstream(left.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(open.avi.data()), static_cast<std::streamsize>(open.avi.size()));
      std::ofstream(left.back() + ".indx", std::ios::binary)
          .write(reinterpret_cast<const char*>(open.index.data()), static_cast<std::streamsize>(open.index.size()));
    }
    setenv("PALOMER_HELD_SYNC_FOLDER", (std::filesystem::weakly_canonical(home).string() + "/").c_str(), 1);
    setenv("PALOMER_HELD_SYNC_WHILE", (dir + "/no-hold").c_str(), 1);
    setenv("PALOMER_SLOW_SYNC_MS", "3000", 1);
    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", std::string(), HELD_SYNC_PRELOAD));
    unsetenv("PALOMER_HELD_SYNC_FOLDER");
    unsetenv("PALOMER_HELD_SYNC_WHILE");
    unsetenv("PALOMER_SLOW_SYNC_MS");
    ASSERT_NO_FATAL_FAILURE(LogIn(p));
    ASSERT_TRUE(p.WaitShown("main", 120s));
    const auto asked = Clock::now();
    c.Stop(p);
    const int status = p.Wait(StopHardEnd::kLimit + kMargin);
    const auto took = Clock::now() - asked;
    EXPECT_EQ(status, 0) << ReadText(dir + "/stderr");
    EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    if (status == -1) p.Kill();
    int still_left = 0;
    for (const std::string& l : left) still_left += std::filesystem::exists(l + ".indx") ? 1 : 0;
    EXPECT_GT(still_left, 0) << "the start finished every download before the stop: nothing was cut";
    ExpectTheLockGone(home);

    Program next;
    ASSERT_TRUE(next.Start(home, config, true, dir + "/stderr-next"));
    ASSERT_NO_FATAL_FAILURE(LogInOverTheLastUser(next));
    ASSERT_TRUE(next.WaitLines("event open recordings finished", 1, 120s)) << ReadText(dir + "/stderr-next");
    EXPECT_NE(next.LinesStartingWith("event open recordings finished")[0].find(" downloads named " +
                                                                                 std::to_string(still_left)),
              std::string::npos);
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(60s), 0) << ReadText(dir + "/stderr-next");
    for (int i = 0; i < kLeft; ++i) {
      EXPECT_FALSE(std::filesystem::exists(left[static_cast<std::size_t>(i)])) << left[static_cast<std::size_t>(i)];
      recording_files::test::ExpectFinishedRecording(folder + "R" + std::to_string(i) + ".partial.avi");
    }
  }
}

}  // namespace
}  // namespace palomer::test
