// The real program under a hard limit of open descriptors, with a DVR's
// sixteen channels and a camera's two shown and recording as far as the
// limit lets them: the windows the toolbar opens (Local Setup, Remote
// Setup, Playback) each open and close, a snapshot tells why it could not
// be written, and the program goes on until SIGTERM ends it with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/device_tree/device_list_file.h"
#include "e2e_program.h"
#include "gui/gui_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

constexpr int kDvrChannels = 16;
constexpr int kCameraChannels = 2;
constexpr int kChannels = kDvrChannels + kCameraChannels;

// The ids on the screen of the shown windows whose titles match `pattern`.
std::set<std::string> ShownWindows(const std::string& pattern) {
  std::string out;
  std::set<std::string> ids;
  if (RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out) != 0) return ids;
  std::istringstream lines(out);
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) ids.insert(id);
  return ids;
}

// A window matching `pattern` shown since `before` was listed, or empty.
std::string NewWindow(const std::string& pattern, const std::set<std::string>& before) {
  for (const std::string& id : ShownWindows(pattern))
    if (!before.count(id)) return id;
  return std::string();
}

class OpenFileLimit : public ::testing::TestWithParam<int> {};

// Started under the limit with every channel shown again, Record pressed
// until a press meets the limit (the recordings that press started run
// on); then Local Setup, Remote Setup and Playback each open and close
// with the program going on, the toolbar's snapshot either is written or
// tells the open-file limit (at 48 it cannot be written), and SIGTERM ends
// the program with 0.
TEST_P(OpenFileLimit, EveryWindowOpensBesideTheRecordingsAndTheProgramGoesOn) {
  const int limit = GetParam();
  const std::string nofile = std::to_string(limit);
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  auto camera = StartFourChannelCamera();
  ASSERT_NE(camera, nullptr);
  const std::string dir = ScratchDir("palomer_e2e_windows_at_open_file_limit_" + nofile);
  const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", DvrAndCamerasSite(*dvr, {camera.get()}, kCameraChannels)));

  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", "--nofile=" + nofile + ":" + nofile));
  ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
  ASSERT_TRUE(p.WaitShown("main", 180s)) << ReadText(dir + "/stderr");
  const auto camera_live = [&] {
    int n = 0;
    for (const auto& s : camera->live().Sessions()) n += s.ended ? 0 : 1;
    return n;
  };
  const int live = dvr->RunningStreams() + camera_live();
  EXPECT_GT(live, 0);

  // Qt ends the threads it draws pictures with 30 s after their last work
  // (their descriptors then free for the recordings), and a window that
  // opens later needs them again: Record is pressed once that time has
  // passed.
  const auto idle_until = std::chrono::steady_clock::now() + 35s;
  while (std::chrono::steady_clock::now() < idle_until) ASSERT_TRUE(Runs(p)) << ReadText(dir + "/stderr");

  // Record until a press meets the limit.
  const std::string reason = LimitReason(limit);
  int messages = p.Count("shown message");
  ASSERT_NO_FATAL_FAILURE(RecordUntilTheLimit(p, home, record, reason, &messages));
  Screenshot("palomer-windows-at-open-file-limit-" + nofile + "-recording");

  // Each window opens beside the recordings, and closes; the program goes on.
  struct Opening {
    const char* button;
    std::string title;
    const char* probe;  // the name it reports itself by, then closed by its Close button (none: Escape)
  };
  for (const Opening& o : {Opening{"main.localsetup", "^" + English("IDS_LOCALSETTING") + "$", "local_setup"},
                           Opening{"main.remotesetup", "^" + English("IDS_CHLSETTING") + "$", nullptr},
                           Opening{"main.playback", "^" + English("IDS_BTN_PLAYBACK") + "$", nullptr}}) {
    SCOPED_TRACE(o.button);
    const std::set<std::string> before = ShownWindows(o.title);
    Click(p.At(o.button));
    std::string window;
    const auto shown_by = std::chrono::steady_clock::now() + 60s;
    while ((window = NewWindow(o.title, before)).empty()) {
      ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
      ASSERT_LT(std::chrono::steady_clock::now(), shown_by) << "the window did not show";
    }
    while (o.probe && !p.Saw(std::string("shown ") + o.probe)) {
      ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
      ASSERT_LT(std::chrono::steady_clock::now(), shown_by) << "the window did not report itself";
    }
    Screenshot(std::string("palomer-windows-at-open-file-limit-") + nofile + "-" + o.button);
    if (o.probe)
      Click(p.At(std::string(o.probe) + ".close"));
    else
      Command({"xdotool", "key", "Escape"});
    const auto closed_by = std::chrono::steady_clock::now() + 60s;
    while (ShownWindows(o.title).count(window)) {
      ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
      ASSERT_LT(std::chrono::steady_clock::now(), closed_by)
          << "the window did not close; boxes: "
          << ::testing::PrintToString(p.LinesStartingWith("event message"));
    }
    ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
  }

  // The snapshot of the first window (the DVR's first channel), selected
  // by a click, is written and shown, or tells the limit: never that the
  // folder is at fault.
  Click(p.At("main.video1"));
  const std::string preview = "\\.bmp$";  // the preview is titled with the file's path
  const std::set<std::string> before = ShownWindows(preview);
  Click(p.At("main.capture"));
  const std::string told_box = "event message " + English("IDS_SNAPSHOT_NOT_WRITTEN") + " (" + reason + ")";
  const auto snapshot_by = std::chrono::steady_clock::now() + 60s;
  while (!p.Saw(told_box)) {
    ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
    ASSERT_FALSE(p.Saw("event message " + English("IDS_SNAPSHOT_CANNOT_WRITE")));
    if (std::chrono::steady_clock::now() >= snapshot_by)
      Screenshot("palomer-windows-at-open-file-limit-" + nofile + "-snapshot");
    ASSERT_LT(std::chrono::steady_clock::now(), snapshot_by)
        << "the snapshot told nothing else; boxes: "
        << ::testing::PrintToString(p.LinesStartingWith("event message"));
    if (limit > 48 && !NewWindow(preview, before).empty()) break;
  }
  if (p.Saw(told_box)) {
    ASSERT_TRUE(p.WaitLines("shown message", messages + 1, 60s));
    ++messages;
    AnswerTheBox(p);
  } else {
    Command({"xdotool", "key", "Escape"});
  }
  ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  EXPECT_TRUE(OpenRecordingIndexes(record).empty()) << "every recording finished";
  dvr->Stop();
  camera->Stop();
}

INSTANTIATE_TEST_SUITE_P(HardLimits, OpenFileLimit, ::testing::Values(48, 64),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

}  // namespace
}  // namespace palomer::test
