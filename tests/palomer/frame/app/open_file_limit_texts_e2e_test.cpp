// The real program under a hard limit of 48 open descriptors, a DVR's
// sixteen channels shown and Record pressed until a press meets the limit:
// the local player, which then cannot start for want of a descriptor, names
// the open-file limit ("Too many open files; limit 48") as the channels do,
// never a bare "could not be started"; the program goes on, and SIGTERM
// ends it with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "dvr_sim.h"
#include "e2e_program.h"
#include "gui/gui_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 48;
constexpr int kChannels = 16;

// Reads the probe until a box whose text holds `text` was shown (and
// answers it), failing when a box holding `wrong` came instead, the
// program ended, or none came within a minute.
void ExpectTheBox(Program& p, const std::string& text, const std::string& wrong, const std::string& dir) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    for (const std::string& line : p.LinesStartingWith("event message ")) {
      if (line.find(text) != std::string::npos) {
        AnswerTheBox(p);
        return;
      }
      ASSERT_EQ(line.find(wrong), std::string::npos) << line;
    }
    ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << "no box said \"" << text << "\"; boxes: " << ::testing::PrintToString(p.LinesStartingWith("event message"));
  }
}

TEST(OpenFileLimitTexts, TheLocalPlayerThatCannotStartNamesTheLimit) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  const std::string dir = ScratchDir("palomer_e2e_texts_at_open_file_limit");
  const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(
      home + "/list.dat",
      SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels)));

  Program p;
  const std::string nofile = std::to_string(kLimit);
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", "--nofile=" + nofile + ":" + nofile));
  ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
  ASSERT_TRUE(p.WaitShown("main", 180s)) << ReadText(dir + "/stderr");
  // Qt ends the threads it draws pictures with 30 s after their last work
  // (their descriptors then free for the recordings), and a window that
  // opens later needs them again: Record is pressed once that time has
  // passed.
  const auto idle_until = std::chrono::steady_clock::now() + 35s;
  while (std::chrono::steady_clock::now() < idle_until) ASSERT_TRUE(Runs(p)) << ReadText(dir + "/stderr");
  const std::string reason = LimitReason(kLimit);
  int messages = p.Count("shown message");
  ASSERT_NO_FATAL_FAILURE(RecordUntilTheLimit(p, home, record, reason, &messages));
  Screenshot("palomer-texts-at-open-file-limit-recording");

  // The local player (the button beside the picture buttons, level with
  // Record).
  const Area main = p.At("main");
  Click({main.x + 764, p.At("main.record").y, 51, 46});
  ASSERT_NO_FATAL_FAILURE(ExpectTheBox(p, English("IDS_LOCAL_PLAY_NOT_STARTED") + " (" + reason + ")",
                                       English("IDS_LOCAL_PLAY_FAILED"), dir));

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  dvr->Stop();
}

}  // namespace
}  // namespace palomer::test
