// The real program under a hard limit of 48 open descriptors, a DVR's
// sixteen channels shown and Record pressed until a press meets the limit:
// what then cannot start for want of a descriptor names the open-file
// limit ("Too many open files; limit 48"), as the channels do, never a
// fault of something else: the local player's start (not a bare "could
// not be started"), Playback's download of a recording (not a device out
// of reach) and a device added by its host name (not a name server that
// did not answer). The program goes on, and SIGTERM ends it with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "dvr_sim.h"
#include "e2e_program.h"
#include "gui/gui_fixture.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

constexpr int kLimit = 48;
constexpr int kChannels = 16;

// `key`'s English text with its "%s" filled by `value`.
std::string EnglishWith(const char* key, const std::string& value) {
  std::string text = English(key);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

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

TEST(OpenFileLimitTexts, WhatCannotStartAtTheLimitNamesIt) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  // A recording of today on channel 1, for Playback to list.
  auto media = dvrsim::LoadLiveMedia(Fixture("h264_352x288"), Fixture("g711u_8k"));
  ASSERT_NE(media, nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  dvr->recordings().Add(dvrsim::MakeRecording(*media, 0, static_cast<std::uint8_t>(today.tm_year - 100),
                                              static_cast<std::uint8_t>(today.tm_mon + 1),
                                              static_cast<std::uint8_t>(today.tm_mday), {0, 0, 0}, 60));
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

  // Playback: the DVR's recording of today listed and downloaded.
  Click(p.At("main.playback"));
  ASSERT_TRUE(p.WaitLines("shown playback", 1, 60s)) << ReadText(dir + "/stderr");
  const Area tree = p.At("playback.tree");
  Click({tree.x, tree.y + 2, tree.w / 2, 12});
  Command({"xdotool", "key", "Down"});
  Click(p.At("playback.search"));
  ASSERT_EQ(p.WaitRows("playback", 1).size(), 1u) << ReadText(dir + "/stderr");
  Click(p.At("playback.selectall"));
  Click(p.At("playback.download"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheBox(p, ": not downloaded. " + EnglishWith("IDS_DOWN_NO_DESCRIPTORS", reason),
                                       English("IDS_DOWN_UNREACHABLE"), dir));
  Screenshot("palomer-texts-at-open-file-limit-download");
  Command({"xdotool", "key", "Escape"});
  const auto closed_by = std::chrono::steady_clock::now() + 60s;
  std::string shown;
  while (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + English("IDS_BTN_PLAYBACK") + "$"},
                    &shown) == 0) {
    ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
    ASSERT_LT(std::chrono::steady_clock::now(), closed_by) << "Playback did not close";
  }

  // A device added by its host name.
  Click(p.At("main.devicemanager"));
  ASSERT_TRUE(p.WaitShown("devicemanager")) << ReadText(dir + "/stderr");
  Click(p.At("devicemanager.add"));
  ASSERT_TRUE(p.WaitShown("deviceadd")) << ReadText(dir + "/stderr");
  for (const auto& [field, text] : {std::pair<const char*, std::string>{"deviceadd.name", "Yard"},
                                    {"deviceadd.address", "dvr-yard.example"},
                                    {"deviceadd.mediaport", std::to_string(dvr->port())},
                                    {"deviceadd.commandport", std::to_string(dvr->rpc_port())},
                                    {"deviceadd.user", "admin"}}) {
    Click(p.At(field));
    Command({"xdotool", "key", "ctrl+a"});
    Command({"xdotool", "type", "--delay", "30", text});
  }
  Click(p.At("deviceadd.ok"));
  ASSERT_NO_FATAL_FAILURE(ExpectTheBox(p, EnglishWith("IDS_CONNECT_NO_DESCRIPTORS", reason),
                                       English("IDS_CONNECT_NO_NAME_SERVER"), dir));
  Screenshot("palomer-texts-at-open-file-limit-device-add");
  ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  dvr->Stop();
}

}  // namespace
}  // namespace palomer::test
