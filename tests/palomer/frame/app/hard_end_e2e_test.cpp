// The hard end of every stop, against the real program: when something
// the stop waits on never returns (the data folder's drive no longer
// answers the removal of the lock file, the last step of every way out),
// the process still ends at the stop's hard end, counted from the moment
// the stop was asked, with a line on standard error and the status of the
// stop that asked (1 after Exit, 128 + the signal's number after a stop
// signal). What the stop saved before is kept, and the next start takes
// the folder over.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base_services/data_folder_lock.h"
#include "base_services/stop_hard_end.h"
#include "e2e_program.h"
#include "gui/gui_fixture.h"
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

}  // namespace
}  // namespace palomer::test
