// The real program under a hard limit of open descriptors, with a DVR's
// sixteen channels and a camera's two shown and recording as far as the
// limit lets them: the windows, boxes and file dialogs open and close (the
// layouts, Device Manager and its add form, the operation log, the map's
// display and editor, a scene's dialog and its picture's file dialog,
// About, Local Setup with its folders' dialogs and users page, Remote
// Setup, Playback), a snapshot tells why it could not be written, and the
// program goes on until SIGTERM ends it with 0.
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

#include "base_services/le_bytes.h"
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

// The DVR's sixteen channels and the first two of the camera's four, shown
// again at the start (DvrAndCamerasSite), with an empty area below the
// site, where Device Manager's add form adds a device.
palomer::DeviceLists DvrAndCameraSiteWithAnEmptyArea(const dvrsim::DvrSim& dvr, const ipcsim::IpcSim& camera) {
  palomer::DeviceLists lists = DvrAndCamerasSite(dvr, {&camera}, kCameraChannels);
  auto yard = std::make_unique<palomer::_GroupInfo>();
  yard->id = 1;
  le::SetText(yard->name, "Yard");
  yard->has_parent = 1;
  yard->parent_id = lists.areas[0]->id;
  lists.areas.push_back(std::move(yard));
  return lists;
}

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

// The descriptors process `pid` holds open now.
int OpenDescriptors(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  return n;
}

// An operator opening and closing the program's windows at the limit, each
// step waiting for what the probe tells (a window by its report or its
// class), with the program going on meanwhile.
struct Walker {
  Program& p;
  const std::string& dir;
  const std::string& nofile;

  // Reads the probe until `count` lines begin with `prefix`.
  void WaitFor(const std::string& prefix, int count) {
    const auto by = std::chrono::steady_clock::now() + 60s;
    while (p.Count(prefix) < count) {
      ASSERT_TRUE(Runs(p)) << "the program ended waiting for " << prefix << "; " << ReadText(dir + "/stderr");
      if (std::chrono::steady_clock::now() >= by) Shot("no " + prefix);
      ASSERT_LT(std::chrono::steady_clock::now(), by)
          << "no " << prefix << "; boxes: " << ::testing::PrintToString(p.LinesStartingWith("event message"));
    }
  }
  // Does `act`, then waits for one more line beginning with `prefix`.
  template <typename Act>
  void Then(const std::string& prefix, Act act) {
    const int before = p.Count(prefix);
    act();
    ASSERT_NO_FATAL_FAILURE(WaitFor(prefix, before + 1));
  }
  void ClickThen(const std::string& control, const std::string& prefix) {
    Then(prefix, [&] { Click(p.At(control)); });
  }
  void KeyThen(const char* key, const std::string& prefix) {
    Then(prefix, [&] { Command({"xdotool", "key", key}); });
  }
  void Shot(const std::string& what) { Screenshot("palomer-windows-at-open-file-limit-" + nofile + "-" + what); }
  // Clicking `control` shows the window reported by `shown`, and Escape
  // closes it (its class reported hidden).
  void OpenAndEscape(const std::string& control, const std::string& shown, const std::string& window_class) {
    SCOPED_TRACE(control);
    ASSERT_NO_FATAL_FAILURE(ClickThen(control, shown));
    Shot(control);
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden " + window_class));
  }

  // A file dialog opened by clicking `control` shows (or a box says why),
  // and Escape closes it.
  void FileDialog(const std::string& control) {
    SCOPED_TRACE(control);
    const int boxes = p.Count("shown message");
    const int dialogs = p.Count("window shown QFileDialog");
    Click(p.At(control));
    const auto by = std::chrono::steady_clock::now() + 60s;
    while (p.Count("window shown QFileDialog") == dialogs && p.Count("shown message") == boxes) {
      ASSERT_TRUE(Runs(p)) << "the program ended at the file dialog; " << ReadText(dir + "/stderr");
      ASSERT_LT(std::chrono::steady_clock::now(), by) << "the file dialog did not show";
    }
    Shot(control);
    if (p.Count("shown message") > boxes) {
      AnswerTheBox(p);
      return;
    }
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden QFileDialog"));
  }

  void EveryWindow() {
    // The map's display, its editor, a scene's dialog and the picture's file
    // dialog.
    ASSERT_NO_FATAL_FAILURE(ClickThen(ByText("main", "IDS_BTN_EMAP"), "shown emap"));
    ASSERT_NO_FATAL_FAILURE(ClickThen("emap.edit", "shown emapeditor"));
    const Area scenes = p.At("emapeditor.scenes");
    ASSERT_NO_FATAL_FAILURE(Then("window shown QMenu", [&] {
      Command({"xdotool", "mousemove", std::to_string(scenes.cx()), std::to_string(scenes.cy())});
      Command({"xdotool", "click", "3"});
    }));
    Command({"xdotool", "key", "Down"});
    ASSERT_NO_FATAL_FAILURE(KeyThen("Return", "shown scenefields"));
    ASSERT_NO_FATAL_FAILURE(FileDialog("scenefields.browse"));
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden palomer::AddScene2MapDlg"));
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden DlgEditEMap"));
    ASSERT_NO_FATAL_FAILURE(ClickThen(ByText("main", "IDS_BTN_EMAP"), "window hidden EMapShowMain"));
    // Local Setup, its three folders' dialogs and its users page.
    ASSERT_NO_FATAL_FAILURE(ClickThen("main.localsetup", "shown local_setup"));
    for (int nth = 1; nth <= 3; ++nth) ASSERT_NO_FATAL_FAILURE(FileDialog(ByText("local_setup", "IDS_STR_BROWSE", nth)));
    Click(p.At(ByText("local_setup", "IDS_USERMGR")));
    ASSERT_TRUE(Runs(p)) << "the program ended at the users page; " << ReadText(dir + "/stderr");
    Shot("users");
    ASSERT_NO_FATAL_FAILURE(ClickThen("local_setup.close", "window hidden palomer::CDlgLocalSetup"));
    // About, from the Help menu.
    ASSERT_NO_FATAL_FAILURE(ClickThen(ByText("main", "IDS_MENU_HELP"), "window shown QMenu"));
    Command({"xdotool", "key", "Down"});
    ASSERT_NO_FATAL_FAILURE(KeyThen("Return", "window shown QDialog"));
    Shot("about");
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden QDialog"));
    // The device manager and its add form.
    ASSERT_NO_FATAL_FAILURE(ClickThen("main.devicemanager", "shown devicemanager"));
    ASSERT_NO_FATAL_FAILURE(ClickThen("devicemanager.add", "shown deviceadd"));
    Shot("deviceadd");
    ASSERT_NO_FATAL_FAILURE(ClickThen(ByText("deviceadd", "IDS_CANCEL_STATIC"), "window hidden CDlgDeviceAdd"));
    ASSERT_NO_FATAL_FAILURE(KeyThen("Escape", "window hidden CDlgDeviceMana"));
    // The operation log.
    ASSERT_NO_FATAL_FAILURE(OpenAndEscape("main.logquery", "shown logquery", "DlgLogQuery"));
    // Remote Setup and Playback.
    ASSERT_NO_FATAL_FAILURE(OpenAndEscape("main.remotesetup", "window shown palomer::config::CDlgRemoteSetup",
                                          "palomer::config::CDlgRemoteSetup"));
    ASSERT_NO_FATAL_FAILURE(OpenAndEscape("main.playback", "shown playback", "CDlgDealRemoteFile"));
    // The layouts last: a layout that shows fewer windows may free
    // descriptors.
    for (const char* layout : {"layout1", "layout4", "layout9", "layout16", "layout36", "layout64"}) {
      Click(p.At(std::string("main.") + layout));
      ASSERT_TRUE(Runs(p)) << "the program ended at " << layout << "; " << ReadText(dir + "/stderr");
    }
  }
};

class OpenFileLimit : public ::testing::TestWithParam<int> {};

// Started under the limit with every channel shown again, Record pressed
// until a press meets the limit (the recordings that press started run
// on); then every window opens and closes with the program going on (a
// file dialog opens, or a box says why), the toolbar's snapshot either is
// written or tells the open-file limit (at 48 it cannot be written), and
// SIGTERM ends the program with 0.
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
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", DvrAndCameraSiteWithAnEmptyArea(*dvr, *camera)));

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

  // "{DVR(127.0.0.1)_Ch09: Too many open files; limit 48}<Admin>"
  const std::string reason = std::string(strerrordesc_np(EMFILE)) + "; limit " + nofile;
  const auto told = [&](const char* key) {
    std::istringstream log(ReadText(home + "/log.txt"));
    int n = 0;
    for (std::string line; std::getline(log, line);)
      n += line.find("[" + English(key) + "]") != std::string::npos &&
           line.find(reason + "}") != std::string::npos;
    return n;
  };
  // Record until a press meets the limit (a press before every channel has
  // a picture is told that some have none: the recordings it started are
  // stopped and it is pressed again). Where the live views alone met the
  // limit, a window stays without a picture: one press records what it
  // can.
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  int messages = p.Count("shown message");
  bool pressed = false;
  while (told("IDS_RECORD_NOT_STARTED") == 0 && !(pressed && told("IDS_LIVE_NOT_STARTED") > 0)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(home + "/log.txt");
    Click(p.At("main.record"));
    pressed = true;
    ASSERT_TRUE(p.WaitLines("shown message", messages + 1, 60s))
        << "no box was drawn; " << ReadText(dir + "/stderr");
    ++messages;
    AnswerTheBox(p);
    if (told("IDS_RECORD_NOT_STARTED") == 0 && told("IDS_LIVE_NOT_STARTED") == 0 &&
        !OpenRecordingIndexes(record).empty()) {
      ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
    }
  }
  Screenshot("palomer-windows-at-open-file-limit-" + nofile + "-recording");
  // No descriptor is free: the program holds as many as the limit allows.
  const auto full_by = std::chrono::steady_clock::now() + 60s;
  while (OpenDescriptors(p.pid()) < limit) {
    ASSERT_TRUE(Runs(p)) << "the program ended; " << ReadText(dir + "/stderr");
    ASSERT_LT(std::chrono::steady_clock::now(), full_by) << OpenDescriptors(p.pid()) << " open of " << limit;
  }

  // Every window, box and file dialog opens beside the recordings (or a
  // box says why), and closes; the program goes on.
  Walker walk{p, dir, nofile};
  ASSERT_NO_FATAL_FAILURE(walk.EveryWindow());
  messages = p.Count("shown message");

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
