// Palomer itself under a virtual X server, driven like a person would: the
// first start, the login dialog, the main window in several layouts, and the
// exit; then a start whose login is cancelled. Screenshots of each step are
// kept in $PALOMER_SCREENSHOT_DIR for a person to look at.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "base_services/ado_interface.h"
#include "base_services/data_folder_lock.h"
#include "base_services/lang_texts.h"
#include "base_services/le_bytes.h"
#include "core/area_list/config_files.h"
#include "core/device_manager/device_list_editor.h"
#include "core/device_tree/device_list_file.h"
#include "core/recycling/recordings_below.h"
#include "recording_files/open_recording.h"
#include "core/users/user_store.h"
#include "dvr_sim.h"
#include "gui/gui_fixture.h"
#include "ini/ini_profile.h"
#include "finished_layout_check.h"
#include "ipc_sim.h"
#include "killed_recording.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "support/child_process.h"
#include "support/dark_port.h"
#include "support/fixtures.h"
#include "support/name_server.h"
#include "support/silent_address.h"
#include "e2e_program.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

TEST(PalomerEndToEnd, FirstStartLoginLayoutsExitThenCancelledLogin) {
  const std::string dir = ScratchDir("palomer_e2e");
  const std::string home = dir + "/home", config = dir + "/config";

  // First start: the administrator's password comes from the environment.
  Program first;
  ASSERT_TRUE(first.Start(home, config, true));
  ASSERT_TRUE(first.WaitShown("login"));
  std::this_thread::sleep_for(500ms);
  Screenshot("palomer-login");
  TypeInto(first.At("login.user"), "Admin");
  TypeInto(first.At("login.password"), "e2e-Secret");
  Click(first.At("login.ok"));

  // No window assignment was saved yet, so no reconnect question comes.

  ASSERT_TRUE(first.WaitShown("main"));
  std::this_thread::sleep_for(2500ms);  // the status field reports once a second
  const std::string shot64 = Screenshot("palomer-main-64-windows");
  Click(first.At("main.layout4"));
  std::this_thread::sleep_for(700ms);
  const std::string shot4 = Screenshot("palomer-main-4-windows");
  Click(first.At("main.layout16"));
  std::this_thread::sleep_for(700ms);
  Screenshot("palomer-main-16-windows");
  Click(first.At("main.fullscreen"));
  std::this_thread::sleep_for(700ms);
  const std::string full = Screenshot("palomer-main-full-screen");
  Command({"xdotool", "mousemove", "640", "500"});
  Command({"xdotool", "key", "Escape"});
  std::this_thread::sleep_for(700ms);
  Screenshot("palomer-main-after-escape");
  Click(first.At("main.exit"));
  EXPECT_EQ(first.Wait(60s), 0);

  // The frame is painted; the 4-window layout's cells meet in the middle of
  // the video area, the 64-window layout has a cell border where the
  // 4-window layout has the inside of a window; full screen has no frame.
  EXPECT_NE(PixelOf(shot64, 300, 40), PixelOf(shot64, 300, 300));
  EXPECT_NE(PixelOf(shot4, 20, 30), "srgb(0,0,0)");
  EXPECT_NE(PixelOf(full, 20, 30), PixelOf(shot4, 20, 30));

  // The log: the login line, then the exit line.
  const std::string log = ReadText(home + "/log.txt");
  const std::string login = "[" + English("IDS_USER_LOGIN") + "]{" + English("IDS_SYSTEM") + "}<Admin>\r\r\n";
  const std::string exit_line = "[" + English("IDS_SYSTEM_EXIT") + "]{" + English("IDS_SYSTEM") + "}<Admin>\r\r\n";
  ASSERT_EQ(log.size(), 19 + login.size() + 19 + exit_line.size()) << log;
  EXPECT_EQ(log.substr(19, login.size()), login);
  EXPECT_EQ(log.substr(19 + login.size() + 19), exit_line);

  // State written: list.dat (user only), the folders of config.dat's
  // defaults, the remembered user name; no password in clear anywhere.
  struct stat st {};
  ASSERT_EQ(stat((home + "/list.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home + "/MapDB.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const char* f : {"/record", "/capture", "/download"}) EXPECT_EQ(stat((home + f).c_str(), &st), 0) << f;
  char last[64];
  platform::ini::GetPrivateProfileString("CMSSECTION", "LASTUSER", "", last, sizeof(last),
                                         config + "/palomer/palomer.ini");
  EXPECT_STREQ(last, "Admin");
  {
    palomer::CADOInterface db;
    ASSERT_TRUE(db.Open(home + "/MapDB.db"));
    QSqlQuery q(db.GetConnection());
    ASSERT_TRUE(q.exec(R"(SELECT "PASSWORD" FROM "UserList")"));
    while (q.next()) EXPECT_EQ(q.value(0).toString().indexOf(QStringLiteral("e2e-Secret")), -1);
  }
  EXPECT_EQ(ReadText(home + "/MapDB.db").find("e2e-Secret"), std::string::npos);

  // Second start: the login is cancelled; nothing is logged and no main window shows.
  Program second;
  ASSERT_TRUE(second.Start(home, config, false));
  ASSERT_TRUE(second.WaitShown("login"));
  Click(second.At("login.cancel"));
  EXPECT_EQ(second.Wait(60s), 0);
  EXPECT_FALSE(second.Saw("shown main"));
  EXPECT_EQ(ReadText(home + "/log.txt"), log);
}

// SIGTERM (a shutdown), SIGHUP (a logout or a closed terminal) and SIGINT
// (Ctrl-C) while sixteen channels record on a video wall built in the run;
// also SIGTERM and SIGHUP 5 ms apart, as a service manager ends a login
// session, and SIGHUP twice: signals together are one stop. The program
// stops as Exit stops it, asking nothing, and ends with 0. Every recording
// is finished whole with no side index left, list.dat holds the wall, the
// exit line is logged and the data folder's lock is gone.
TEST(PalomerEndToEnd, StopSignalsEndTheRunAsExitDoes) {
  constexpr int kChannels = 16;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  const struct {
    std::vector<int> sent;
    const char* name;
  } cases[] = {{{SIGTERM}, "SIGTERM"},
               {{SIGHUP}, "SIGHUP"},
               {{SIGINT}, "SIGINT"},
               {{SIGTERM, SIGHUP}, "SIGTERM-SIGHUP"},
               {{SIGHUP, SIGHUP}, "SIGHUP-twice"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_e2e_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
    ASSERT_NO_FATAL_FAILURE(WriteSiteWithAWallToUse(
        home, SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels)));

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    std::map<std::string, std::uintmax_t> open;
    ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, record, kChannels, &open));
    Screenshot(std::string("palomer-recording-before-") + c.name);
    const int asked = p.Count("shown message");
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(5ms);
      p.Signal(c.sent[i]);
    }
    EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");

    EXPECT_TRUE(OpenRecordingIndexes(record).empty());
    const std::atomic<bool> stop{false};
    std::size_t recordings = 0, ended_by_signal = 0;
    for (const RecordingFile& f : FindRecordings(record, stop)) {
      // The recordings the signal ended are whole; a short one that the
      // button's off and on again ended before is none of its doing.
      if (open.count(f.path + ".indx") > 0) {
        recording_files::test::ExpectFinishedRecording(f.path);
        ++ended_by_signal;
      }
      ++recordings;
    }
    EXPECT_GE(recordings, static_cast<std::size_t>(kChannels));
    EXPECT_EQ(ended_by_signal, open.size());
    for (const auto& [index, size] : open) {
      const std::string avi = index.substr(0, index.size() - 5);
      struct stat st {};
      EXPECT_EQ(stat(avi.c_str(), &st), 0) << avi;
    }
    EXPECT_TRUE(ListHoldsTheWall(home, kChannels));
    ExpectTheExitLogged(home);
    ExpectTheLockGone(home);
    EXPECT_EQ(p.Count("shown message"), asked) << "a question after the signal";
    EXPECT_EQ(ReadText(dir + "/stderr").find("second stop signal"), std::string::npos);
  }
  dvr->Stop();
}

// "Connect the channels shown last time?" declined, with Escape and then
// Exit, or by SIGTERM while it waits (the stop answers it No): the run ends
// with 0 and list.dat keeps the saved window assignment as it was read.
TEST(PalomerEndToEnd, ASavedAssignmentDeclinedOrStoppedAtTheQuestionIsKept) {
  const struct {
    const char* name;
    bool signal;
  } cases[] = {{"no", false}, {"sigterm", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_e2e_question_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0700);
    palomer::DeviceLists lists = GateSite(4);
    le::SetText(lists.devices[0]->address, "127.0.0.1");
    for (int i = 0; i < 4; ++i) {
      lists.windows[static_cast<std::size_t>(2 * i)].channel_id = i;
      le::SetText(lists.windows[static_cast<std::size_t>(2 * i)].caption, "Gate_Ch0" + std::to_string(i + 1));
    }
    ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", lists));

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    ASSERT_NO_FATAL_FAILURE(LogIn(p));
    ASSERT_TRUE(p.WaitLines("shown message", 1));  // show the last channels again?
    if (c.signal) {
      p.Signal(SIGTERM);
    } else {
      Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
      Command({"xdotool", "key", "Escape"});
      ASSERT_TRUE(p.WaitShown("main"));
      Click(p.At("main.exit"));
    }
    EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");

    palomer::DeviceLists saved;
    ASSERT_TRUE(palomer::LoadDeviceList(home + "/list.dat", &saved));
    const auto records = [](const palomer::DeviceLists& l) {
      std::vector<std::pair<int, std::string>> out;
      for (const auto& w : l.windows)
        out.emplace_back(w.channel_id, std::string(w.caption, strnlen(w.caption, sizeof(w.caption))));
      return out;
    };
    EXPECT_EQ(records(saved), records(lists));
    EXPECT_EQ(p.Count("shown message"), 1);
  }
}

// The last run's wall: windows 1-16 show one channel each of sixteen
// devices whose addresses drop every packet, eight DVRs and then eight
// cameras (`dead_ports`, one each; a DVR on both its ports), named
// "Dark01" to "Dark16" with the captions the start gives them, and windows
// 17-32 the sixteen channels of a live DVR ("DVR", channel keys 100 and up).
palomer::DeviceLists WallBehindDeadDevices(const std::vector<DarkPort*>& dead_ports, std::uint16_t media_port,
                                           std::uint16_t command_port) {
  constexpr int kLiveChannels = 16;
  palomer::DeviceLists lists = SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", media_port, command_port,
                                                         kLiveChannels);
  for (auto& w : lists.windows) w.channel_id = -1;
  const int dead = static_cast<int>(dead_ports.size());
  for (int i = 0; i < kLiveChannels; ++i) lists.windows[static_cast<std::size_t>(dead + i)].channel_id = 100 + i;
  for (int k = 0; k < dead; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Dark%02d", k + 1);
    const std::string display = std::string(name) + "(127.0.0.1)";
    auto d = std::make_unique<palomer::_devInfo>();
    d->kind = k < dead / 2 ? palomer::kDeviceKindDvr : palomer::kDeviceKindCamera;
    d->id = 2 + k;
    le::SetText(d->address, "127.0.0.1");
    le::SetText(d->name, name);
    le::SetText(d->display, display);
    d->media_port = d->kind == palomer::kDeviceKindDvr ? dead_ports[static_cast<std::size_t>(k)]->port() : 0;
    d->command_port = dead_ports[static_cast<std::size_t>(k)]->port();
    d->user = "admin";
    d->password = "admin";
    d->channel_count = 1;
    auto ch = std::make_unique<palomer::_ChnlInfo>();
    ch->id = 200 + k;
    ch->device_id = d->id;
    le::SetText(ch->name, display + "_Ch1");
    lists.channels.push_back(std::move(ch));
    lists.devices.push_back(std::move(d));
    lists.windows[static_cast<std::size_t>(k)].channel_id = 200 + k;
    le::SetText(lists.windows[static_cast<std::size_t>(k)].caption, display + "_Ch01");
  }
  return lists;
}

// Whether every channel of `dvr` has a live stream that runs and has sent
// pictures.
bool EveryChannelPlays(const dvrsim::DvrSim& dvr, int channels) {
  std::set<int> playing;
  for (const dvrsim::LiveLog& l : dvr.LiveStreams())
    if (!l.ended && l.sent_count > 0) playing.insert(l.channel);
  for (int c = 0; c < channels; ++c)
    if (!playing.count(c)) return false;
  return true;
}

// "Connect the channels shown last time?" answered Yes with sixteen devices
// that never answer (WallBehindDeadDevices) before a live DVR. Left to
// end, the start connects them side by side, so the live DVR's sixteen
// channels play within 15 s of Yes; it names each device it could not
// connect in one notice, and Exit keeps the wall. A SIGTERM or the Exit
// button while it connects them (each connect waiting a minute here) ends
// the run with 0 within 5 s, the exit logged and the wall kept.
TEST(PalomerEndToEnd, AStartConnectsItsDevicesSideBySideAndAStopEndsIt) {
  constexpr int kDead = 16, kLiveChannels = 16;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  struct Case {
    const char* name;
    int signal;  // 0: the start is left to end, then Exit
    bool during_start = false;  // ended while a dead device's connect waits
  };
  const auto run = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<DarkPort>> dark;
    std::vector<DarkPort*> dark_ports;
    for (int k = 0; k < kDead; ++k) {
      dark.push_back(std::make_unique<DarkPort>());
      ASSERT_TRUE(dark.back()->ok());
      dark_ports.push_back(dark.back().get());
    }
    const std::string dir = ScratchDir(std::string("palomer_e2e_start_behind_dead_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0700);
    const palomer::DeviceLists wall = WallBehindDeadDevices(dark_ports, dvr->port(), dvr->rpc_port());
    ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", wall));
    if (c.during_start) {
      // Connects that are still under way when the stop comes.
      std::filesystem::create_directories(config + "/palomer");
      std::ofstream(config + "/palomer/palomer.ini") << "[Connection]\nCameraLoginTimeoutMs=60000\n";
      setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "60000", 1);
    }

    Program p;
    const bool started = p.Start(home, config, true, dir + "/stderr");
    unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS");
    ASSERT_TRUE(started);
    ASSERT_NO_FATAL_FAILURE(LogIn(p));
    ASSERT_TRUE(p.WaitLines("shown message", 1));  // show the last channels again?
    Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
    const auto yes = std::chrono::steady_clock::now();
    Command({"xdotool", "key", "Return"});

    if (!c.during_start) {
      while (!EveryChannelPlays(*dvr, kLiveChannels)) {
        ASSERT_LT(std::chrono::steady_clock::now() - yes, 15s) << dvr->RunningStreams() << " channels play";
        p.ReadProbeLine();
      }
      Screenshot("palomer-start-behind-dead-devices");
      ASSERT_TRUE(p.WaitShown("main", 120s)) << "the start did not end";
      const std::vector<std::string> notices = p.LinesStartingWith("event notice ");
      for (int k = 0; k < kDead; ++k) {
        char display[32];
        std::snprintf(display, sizeof display, "Dark%02d(127.0.0.1)", k + 1);
        const auto named = std::count_if(notices.begin(), notices.end(), [&](const std::string& l) {
          return l.find(display) != std::string::npos;
        });
        EXPECT_EQ(named, 1) << display;
      }
      EXPECT_EQ(notices.size(), static_cast<std::size_t>(kDead));
      Click(p.At("main.exit"));
      EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
    } else {
      // The start waits on the connect of a device that never answers.
      const auto under_way = [&] {
        int n = 0;
        for (const DarkPort* port : dark_ports) n += port->ConnectsUnderWay();
        return n;
      };
      while (under_way() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - yes, 60s) << "no connect of a dead device";
        p.ReadProbeLine();
      }
      Screenshot("palomer-start-behind-dead-devices-stopped");
      const auto stopped = std::chrono::steady_clock::now();
      if (c.signal != 0)
        p.Signal(c.signal);
      else
        Click(p.At("frame.exit"));
      ExpectEndedAsExitEndsWithinFiveSeconds(p, stopped, dir, home);
    }

    // The wall is kept: the windows of the devices that were never
    // connected as they were read, the live DVR's channels where they were.
    palomer::DeviceLists saved;
    ASSERT_TRUE(palomer::LoadDeviceList(home + "/list.dat", &saved));
    for (int i = 0; i < palomer::kVideoWindowCount; ++i) {
      const auto& was = wall.windows[static_cast<std::size_t>(i)];
      const auto& now = saved.windows[static_cast<std::size_t>(i)];
      EXPECT_EQ(now.channel_id, was.channel_id) << i;
      if (i < kDead) {
        EXPECT_STREQ(now.caption, was.caption) << i;
      }
    }
  };
  for (const Case& c : {Case{"exit", 0}, Case{"SIGTERM", SIGTERM, true}, Case{"exit-during-start", 0, true}}) run(c);
  dvr->Stop();
}

// A camera whose four channels show, then its network goes dark: every
// stream is lost and each reconnect waits in a connect the camera never
// answers (up to a minute, the camera login time-out set here). Exit and
// SIGTERM end the program all the same within 5 s, with the exit logged
// and the data folder's lock gone.
TEST(PalomerEndToEnd, ExitAndStopSignalWithACameraGoneDarkEndWithinFiveSeconds) {
  for (const StopCase& c : kExitAndSigterm) {
    SCOPED_TRACE(c.name);
    auto camera = StartFourChannelCamera();
    ASSERT_NE(camera, nullptr);
    const std::string dir = ScratchDir(std::string("palomer_e2e_dark_camera_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0700);
    ASSERT_TRUE(palomer::SaveDeviceList(
        home + "/list.dat",
        SitePreviewingAllChannels(palomer::kDeviceKindCamera, "Camera", 0, camera->port(), 4)));
    std::filesystem::create_directories(config + "/palomer");
    std::ofstream(config + "/palomer/palomer.ini") << "[Connection]\nCameraLoginTimeoutMs=60000\n";

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
    auto running = [&] {
      int n = 0;
      for (const auto& s : camera->live().Sessions()) n += s.ended ? 0 : 1;
      return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (running() < 4) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << running() << " channels live";
      p.ReadProbeLine();
    }
    const std::uint16_t port = camera->port();
    camera->Stop();
    DarkPort dark(port);
    ASSERT_TRUE(dark.ok());
    while (dark.ConnectsUnderWay() < 4) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << dark.ConnectsUnderWay() << " reconnects";
      p.ReadProbeLine();
    }
    Screenshot(std::string("palomer-dark-camera-before-") + c.name);

    const auto start = std::chrono::steady_clock::now();
    c.Stop(p);
    ExpectEndedAsExitEndsWithinFiveSeconds(p, start, dir, home);
  }
}

// A DVR whose sixteen channels record on a video wall built in the run,
// then its network goes dark: its streams fall silent and their
// reconnects wait on connects nobody answers. Exit and SIGTERM save the
// wall before anything waits on the device, and end the program with 0
// within 5 s, the recordings whole, the exit logged and the lock gone.
TEST(PalomerEndToEnd, ExitAndStopSignalWithADvrGoneDarkSaveTheWallAndEndWithinFiveSeconds) {
  constexpr int kChannels = 16;
  for (const StopCase& c : kExitAndSigterm) {
    SCOPED_TRACE(c.name);
    SilentAddress silent;
    std::string why;
    if (!silent.ok(&why)) GTEST_SKIP() << why;
    auto dvr = StartSixteenChannelDvr(SilentAddress::kAddress);
    ASSERT_NE(dvr, nullptr);
    const std::string dir = ScratchDir(std::string("palomer_e2e_dark_dvr_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
    palomer::DeviceLists site =
        SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels);
    le::SetText(site.devices[0]->address, SilentAddress::kAddress);
    le::SetText(site.devices[0]->display, std::string("DVR(") + SilentAddress::kAddress + ")");
    ASSERT_NO_FATAL_FAILURE(WriteSiteWithAWallToUse(home, std::move(site)));

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    std::map<std::string, std::uintmax_t> open;
    ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, record, kChannels, &open));
    ASSERT_TRUE(silent.Silence());
    // The streams fall silent, and the program tries to reach the DVR anew.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (ConnectsUnderWayTo(SilentAddress::kAddress, dvr->port()) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no reconnect";
      p.ReadProbeLine();
    }
    Screenshot(std::string("palomer-dark-dvr-before-") + c.name);

    const auto start = std::chrono::steady_clock::now();
    c.Stop(p);
    ExpectEndedAsExitEndsWithinFiveSeconds(p, start, dir, home);
    EXPECT_TRUE(ListHoldsTheWall(home, kChannels)) << "the wall was not saved first";
    ExpectTheRecordingsWhole(open, true);
  }
}

// Sixteen channels record on a video wall built in the run onto a drive
// whose flushes to the disk wait as long as the test wants (held_sync
// preloaded into the program). Exit and SIGTERM save the wall before
// anything waits for the drive, and hand every recording on to be finished
// side by side: all sixteen flushes wait at once. Once the drive lets them
// go the program ends with 0, the exit logged and the lock gone; the
// recordings are whole (or, those the stop's wait left to the next start,
// once it finished them).
TEST(PalomerEndToEnd, AStopOnASlowRecordDriveSavesTheWallFirstAndFinishesTheRecordingsSideBySide) {
  constexpr int kChannels = 16;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  for (const StopCase& c : kExitAndSigterm) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_e2e_slow_drive_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
    ASSERT_NO_FATAL_FAILURE(WriteSiteWithAWallToUse(
        home, SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels)));
    const std::string hold = dir + "/hold-syncs";
    setenv("PALOMER_HELD_SYNC_FOLDER", (std::filesystem::weakly_canonical(dir) / "home/record/").c_str(), 1);
    setenv("PALOMER_HELD_SYNC_WHILE", hold.c_str(), 1);

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", std::string(), HELD_SYNC_PRELOAD));
    std::map<std::string, std::uintmax_t> open;
    ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, record, kChannels, &open));

    std::ofstream(hold) << "";  // from now on the drive holds every flush
    c.Stop(p);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!ListHoldsTheWall(home, kChannels) || HeldSyncs(hold) < kChannels) {
      if (std::chrono::steady_clock::now() > deadline || p.Wait(100ms) != -1) {
        std::filesystem::remove(hold);
        FAIL() << "saved first: " << ListHoldsTheWall(home, kChannels) << ", flushes waiting at once: "
               << HeldSyncs(hold) << "\n"
               << ReadText(dir + "/stderr");
      }
    }
    Screenshot(std::string("palomer-slow-drive-stop-") + c.name);
    std::filesystem::remove(hold);
    EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
    ExpectTheExitLogged(home);
    ExpectTheLockGone(home);
    ExpectTheRecordingsWhole(open, true);
  }
  unsetenv("PALOMER_HELD_SYNC_FOLDER");
  unsetenv("PALOMER_HELD_SYNC_WHILE");
  dvr->Stop();
}

// A device that never answers: a listening socket on the loopback whose
// connections the kernel takes and nobody reads or answers.
class SilentDevice {
 public:
  SilentDevice() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentDevice() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentDevice(const SilentDevice&) = delete;
  SilentDevice& operator=(const SilentDevice&) = delete;
  int port() const { return port_; }
  // Whether something connected within `limit`.
  bool WaitConnected(std::chrono::milliseconds limit) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The project "Site" with its area "Hall" and no device.
palomer::DeviceLists SiteWithAnEmptyArea() {
  palomer::DeviceLists lists;
  palomer::_GroupInfo& site = palomer::AddProject(lists, "Site");
  palomer::AddArea(lists, site.id, "Hall");
  for (auto& w : lists.windows) w.channel_id = -1;
  return lists;
}

// Logs in as the first start's administrator and opens the device
// manager's add dialog on the list's area.
void LogInAndOpenTheAddDialog(Program& p) {
  ASSERT_NO_FATAL_FAILURE(LogIn(p));
  ASSERT_TRUE(p.WaitShown("main"));
  Click(p.At("main.devicemanager"));
  ASSERT_TRUE(p.WaitShown("devicemanager"));
  Click(p.At("devicemanager.add"));
  ASSERT_TRUE(p.WaitShown("deviceadd"));
}

// SIGTERM or SIGHUP while a dialog that Escape does not close is open: the
// login dialog; the device manager's add dialog, idle and while it tries a
// device that never answers. The program stops as Exit does and ends with
// 0, so within the stop's time limit (past it the program ends itself with
// another status), its data folder's lock gone.
TEST(PalomerEndToEnd, StopSignalsEndTheRunAtDialogsEscapeDoesNotClose) {
  enum class At { kLogin, kAddDialog, kAddDialogTrying };
  const struct {
    At at;
    int signal;
    const char* name;
  } cases[] = {{At::kLogin, SIGTERM, "login-SIGTERM"},
               {At::kLogin, SIGHUP, "login-SIGHUP"},
               {At::kAddDialog, SIGTERM, "add-SIGTERM"},
               {At::kAddDialogTrying, SIGHUP, "add-trying-SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_e2e_stop_at_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0700);
    ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", SiteWithAnEmptyArea()));
    SilentDevice silent;
    ASSERT_NE(silent.port(), 0);

    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    if (c.at == At::kLogin) {
      ASSERT_TRUE(p.WaitShown("login"));
    } else {
      ASSERT_NO_FATAL_FAILURE(LogInAndOpenTheAddDialog(p));
    }
    if (c.at == At::kAddDialogTrying) {
      const std::string port = std::to_string(silent.port());
      ReplaceText(p.At("deviceadd.name"), "Silent");
      ReplaceText(p.At("deviceadd.address"), "127.0.0.1");
      ReplaceText(p.At("deviceadd.mediaport"), port);
      ReplaceText(p.At("deviceadd.commandport"), port);
      ReplaceText(p.At("deviceadd.user"), "admin");
      Click(p.At("deviceadd.ok"));
      ASSERT_TRUE(silent.WaitConnected(60s));
    }
    Screenshot(std::string("palomer-stop-at-") + c.name);
    p.Signal(c.signal);
    EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
    EXPECT_NE(ReadText(dir + "/stderr").find("stopping as Exit does"), std::string::npos);
    struct stat st {};
    EXPECT_NE(stat((home + "/" + palomer::DataFolderLock::kFileName).c_str(), &st), 0) << "the lock is left";
    if (c.at != At::kLogin) {
      const std::string log = ReadText(home + "/log.txt");
      const std::string exit_line = "[" + English("IDS_SYSTEM_EXIT") + "]{" + English("IDS_SYSTEM") + "}<Admin>\r\r\n";
      EXPECT_EQ(log.substr(log.size() - std::min(log.size(), exit_line.size())), exit_line) << log;
    }
  }
}

// Two stop signals at the login dialog, both there before the program can
// act on the first: they are one stop, which ends the program with 0 and
// gives the data folder's lock back.
TEST(PalomerEndToEnd, TwoStopSignalsTogetherAreOneStop) {
  const std::string dir = ScratchDir("palomer_e2e_second_stop_signal");
  const std::string home = dir + "/home", config = dir + "/config";
  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
  ASSERT_TRUE(p.WaitShown("login"));
  // Held stopped, the program takes both signals as it goes on.
  p.Signal(SIGSTOP);
  p.Signal(SIGTERM);
  p.Signal(SIGHUP);
  p.Signal(SIGCONT);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  const std::string said = ReadText(dir + "/stderr");
  EXPECT_NE(said.find("stopping as Exit does"), std::string::npos) << said;
  EXPECT_EQ(said.find("second stop signal"), std::string::npos) << said;
  ExpectTheLockGone(home);
}

// The way a tester spoils the state files, then a start as an operator
// makes it: each message is seen (and its screenshot kept) and answered,
// the damaged database is replaced and asks for the administrator again,
// the originals are kept aside, and the last good device list is taken.
TEST(PalomerEndToEnd, SpoiledStateFilesAreKeptAsideAndTheOperatorTold) {
  const std::string dir = ScratchDir("palomer_e2e_spoiled");
  const std::string home = dir + "/home", config = dir + "/config";
  mkdir(home.c_str(), 0700);
  {
    palomer::CADOInterface db;
    ASSERT_TRUE(db.Open(home + "/MapDB.db"));
    ASSERT_TRUE(palomer::UserStore(&db, 1000).SetFirstAdminPassword("old-Secret"));
  }
  {
    std::fstream f(home + "/MapDB.db", std::ios::in | std::ios::out | std::ios::binary);
    f.write(std::string(100, 'x').data(), 100);  // its header overwritten
  }
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat.bak", GateSite(4)));
  const std::string whole = ReadText(home + "/list.dat.bak");
  const std::string files[][2] = {{"MapDB.db", ReadText(home + "/MapDB.db")},
                                  {"list.dat", whole.substr(0, whole.size() * 3 / 10)},
                                  {"config.dat", std::string("\1\2\3\4", 4)},
                                  {"grouplist.dat", std::string(300, 'g')}};
  for (const auto& f : files) std::ofstream(home + "/" + f[0], std::ios::binary) << f[1];

  Program p;
  ASSERT_TRUE(p.Start(home, config, false));
  // Each message: seen, its screenshot kept, answered with Enter (the first
  // button: OK, or Yes).
  int messages = 0;
  auto answer = [&](const char* shot) {
    ASSERT_TRUE(p.WaitLines("shown message", ++messages)) << shot;
    std::this_thread::sleep_for(500ms);
    Screenshot(shot);
    Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
    Command({"xdotool", "key", "Return"});
  };
  answer("palomer-damaged-database");
  ASSERT_TRUE(p.WaitShown("firstadmin"));
  TypeInto(p.At("firstadmin.password"), "new-Secret");
  TypeInto(p.At("firstadmin.repeat"), "new-Secret");
  Click(p.At("firstadmin.ok"));
  ASSERT_TRUE(p.WaitShown("login"));
  TypeInto(p.At("login.user"), "Admin");
  TypeInto(p.At("login.password"), "new-Secret");
  Click(p.At("login.ok"));
  answer("palomer-damaged-config");
  answer("palomer-damaged-list");  // Yes: the last good copy
  answer("palomer-damaged-grouplist");
  ASSERT_TRUE(p.WaitShown("main"));
  std::this_thread::sleep_for(700ms);
  Screenshot("palomer-main-after-damaged-files");
  Click(p.At("main.exit"));
  EXPECT_EQ(p.Wait(60s), 0);

  // Every original kept aside, whole; the list the program ran with is the
  // last good one.
  for (const auto& f : files) {
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(home))
      if (e.path().filename().string().rfind(f[0] + ".damaged-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u) << f[0];
    EXPECT_EQ(ReadText(aside[0]), f[1]) << f[0];
  }
  palomer::DeviceLists saved;
  ASSERT_TRUE(palomer::LoadDeviceList(home + "/list.dat", &saved));
  EXPECT_EQ(saved.channels.size(), 4u);
  EXPECT_EQ(saved.devices.size(), 1u);
  const std::string log = ReadText(home + "/log.txt");
  for (const char* told : {"[The map database MapDB.db could not be read: ", "[The file config.dat could not",
                           "[The file list.dat could not", "[The file grouplist.dat could not"})
    EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
}

// A device list spoiled the way a tester spoils it, with a good last copy
// beside it, and three starts as an operator makes them: the first two
// decline the last good copy, the third takes it. Each start tells of the
// damage and offers the copy; nothing the first two runs do replaces it or
// the spoiled file, so the third start still finds the list.
TEST(PalomerEndToEnd, ADeclinedLastGoodDeviceListIsStillThereTwoStartsLater) {
  const std::string whole = palomer::SerializeDeviceList(GateSite(16));
  const struct {
    const char* name;
    std::string spoiled;
  } cases[] = {
      {"emptied", ""},
      {"cut after its channel records", whole.substr(0, 16 * (8 + palomer::kChannelRecordSize))},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = ScratchDir("palomer_e2e_declined_" + std::to_string(n++));
    const std::string home = dir + "/home", config = dir + "/config";
    mkdir(home.c_str(), 0700);
    std::ofstream(home + "/list.dat", std::ios::binary) << c.spoiled;
    std::ofstream(home + "/list.dat.bak", std::ios::binary) << whole;

    for (const bool take : {false, false, true}) {
      Program p;
      ASSERT_TRUE(p.Start(home, config, true)) << c.name;
      ASSERT_TRUE(p.WaitShown("login")) << c.name;
      // The user name the last run remembered is typed over.
      Click(p.At("login.user"));
      Command({"xdotool", "key", "ctrl+a"});
      Command({"xdotool", "type", "--delay", "30", "Admin"});
      TypeInto(p.At("login.password"), "e2e-Secret");
      Click(p.At("login.ok"));
      // The damage told and the last good copy offered: Yes (Enter) or No
      // (Escape); a No is followed by where the copy stays (Enter).
      int messages = 0;
      for (const char* key : {take ? "Return" : "Escape", take ? nullptr : "Return"}) {
        if (!key) break;
        ASSERT_TRUE(p.WaitLines("shown message", ++messages)) << c.name;
        Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
        Command({"xdotool", "key", key});
      }
      ASSERT_TRUE(p.WaitShown("main")) << c.name;
      EXPECT_EQ(p.Count("shown message"), messages) << c.name;
      Click(p.At("main.exit"));
      EXPECT_EQ(p.Wait(60s), 0) << c.name;
      if (take) break;
      // Declined: both files as they were.
      EXPECT_EQ(ReadText(home + "/list.dat"), c.spoiled) << c.name;
      EXPECT_EQ(ReadText(home + "/list.dat.bak"), whole) << c.name;
    }
    // The third run took the last good copy and saved it.
    palomer::DeviceLists saved;
    ASSERT_TRUE(palomer::LoadDeviceList(home + "/list.dat", &saved));
    EXPECT_TRUE(palomer::DeviceListReadsWhole(ReadText(home + "/list.dat"))) << c.name;
    EXPECT_EQ(saved.areas.size(), 1u) << c.name;
    EXPECT_EQ(saved.devices.size(), 1u) << c.name;
    EXPECT_EQ(saved.channels.size(), 16u) << c.name;
    EXPECT_EQ(ReadText(home + "/list.dat.bak"), whole) << c.name;
    // The spoiled bytes were kept aside once; each start told of them.
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(home))
      if (e.path().filename().string().rfind("list.dat.damaged-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(ReadText(aside[0]), c.spoiled) << c.name;
    const std::string log = ReadText(home + "/log.txt");
    std::size_t told = 0;
    for (auto at = log.find("[The file list.dat could not be read whole"); at != std::string::npos;
         at = log.find("[The file list.dat could not be read whole", at + 1))
      ++told;
    EXPECT_EQ(told, 3u) << log;
    EXPECT_NE(log.find("[The last good copy stays as it is, at " + home + "/list.dat.bak, until"), std::string::npos)
        << log;
  }
}

// A second start on a data folder in use says so and ends with a non-zero
// code; once the first is killed, its lock is taken over by the next start.
TEST(PalomerEndToEnd, OneProgramPerDataFolder) {
  const std::string dir = ScratchDir("palomer_e2e_folder_lock");
  const std::string home = dir + "/home", config = dir + "/config";
  Program first;
  ASSERT_TRUE(first.Start(home, config, true));
  ASSERT_TRUE(first.WaitShown("login"));

  Program second;
  ASSERT_TRUE(second.Start(home, config, true, dir + "/second.stderr"));
  ASSERT_TRUE(second.WaitLines("shown message", 1));
  std::this_thread::sleep_for(500ms);
  Screenshot("palomer-already-running");
  Command({"xdotool", "mousemove", std::to_string(second.At("message").cx()),
           std::to_string(second.At("message").cy())});
  Command({"xdotool", "key", "Return"});
  EXPECT_EQ(second.Wait(60s), 1);
  EXPECT_FALSE(second.Saw("shown login"));
  const std::string said = ReadText(dir + "/second.stderr");
  EXPECT_NE(said.find("Palomer is already running on the data folder " + home + "/"), std::string::npos) << said;

  first.Kill();
  ExpectTheNextStartTakesTheFolderOver(home, config);
}

// The log query window and the area list page driven through the program:
// each reports its rows through the probe after every search, save, load
// and delete, and a screenshot of each with its rows is kept.
TEST(PalomerEndToEnd, LogQueryAndAreaPageListTheirRows) {
  const std::string dir = ScratchDir("palomer_e2e_pages");
  const std::string home = dir + "/home", config = dir + "/config";
  mkdir(home.c_str(), 0700);
  // Lines of today in the log before the start.
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(today, sizeof(today), "%Y%m%d", &local);
  {
    std::ofstream log(home + "/log.txt", std::ios::binary);
    log << "(" << today << " 00:00:01)[" << English("IDS_PREVIEW") << "]{127.0.0.1}<Admin>\r\r\n";
    log << "(" << today << " 00:00:02)[PTZ up]{127.0.0.1}<Admin>\r\n";
  }

  Program p;
  ASSERT_TRUE(p.Start(home, config, true));
  ASSERT_NO_FATAL_FAILURE(LogIn(p));
  ASSERT_TRUE(p.WaitShown("main"));

  // The log query: today's lines, the login first.
  Click(p.At("main.logquery"));
  ASSERT_TRUE(p.WaitShown("logquery"));
  Click(p.At("logquery.search"));
  const auto rows = p.WaitRows("logquery", 1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find(English("IDS_USER_LOGIN")), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1], "Admin|PTZ up|00:00:02|127.0.0.1");
  EXPECT_EQ(rows[2], "Admin|" + English("IDS_PREVIEW") + "|00:00:01|127.0.0.1");
  std::this_thread::sleep_for(500ms);
  Screenshot("palomer-log-query");
  Command({"xdotool", "key", "Escape"});

  // The area page: save, use and delete an entry.
  ASSERT_NO_FATAL_FAILURE(SaveTheAreaAs(p, "site1"));
  EXPECT_EQ(p.WaitRows("area", 1), std::vector<std::string>{"site1"});
  std::this_thread::sleep_for(500ms);
  Screenshot("palomer-area-page");
  const Area list = p.At("area.list");
  const Area first_row{list.x, list.y + 20, list.w, 8};  // below the header
  Click(first_row);
  Click(p.At("area.use"));
  ASSERT_TRUE(p.WaitLines("shown message", 1));
  Command({"xdotool", "key", "Return"});
  EXPECT_EQ(p.WaitRows("area", 2), std::vector<std::string>{"site1"});
  Click(first_row);
  Click(p.At("area.delete"));
  EXPECT_TRUE(p.WaitRows("area", 3).empty());
  Screenshot("palomer-area-page-after-delete");
  Click(p.At("main.exit"));
  EXPECT_EQ(p.Wait(60s), 0);

  struct stat st {};
  EXPECT_NE(stat((home + "/site1.dat").c_str(), &st), 0);
  ASSERT_EQ(stat((home + "/grouplist.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

// A recording process killed with SIGKILL leaves its files open in the
// record folder; the program's next start finishes them off its window's
// thread, names each in the operation log, and leaves one whose header is
// spoiled as it is, named too.
TEST(PalomerEndToEnd, StartFinishesTheRecordingsAKilledRunLeftOpen) {
  const std::string dir = ScratchDir("palomer_e2e_open_recordings");
  const std::string home = dir + "/home", config = dir + "/config";
  const std::string record = home + "/record/";
  ASSERT_TRUE(recording_files::test::RecordAndKill(RECORDING_CHILD_BIN, record, 4));
  const std::atomic<bool> stop{false};
  std::vector<std::string> killed;
  for (const RecordingFile& f : FindRecordings(record, stop)) killed.push_back(f.path);
  ASSERT_EQ(killed.size(), 4u);
  const std::string spoiled = killed[0].substr(0, killed[0].rfind('/')) + "/ch00000000000001-240101-010000.avi";
  std::filesystem::copy_file(killed[0], spoiled);
  std::filesystem::copy_file(killed[0] + ".indx", spoiled + ".indx");
  {
    std::FILE* f = std::fopen(spoiled.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::vector<char> zeros(512, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);
  }
  const std::string spoiled_bytes = ReadText(spoiled);

  Program p;
  ASSERT_TRUE(p.Start(home, config, true));
  ASSERT_NO_FATAL_FAILURE(LogIn(p));
  ASSERT_TRUE(p.WaitShown("main"));
  EXPECT_TRUE(p.WaitLines("event open recordings finished 4 left 1", 1, 120s));
  Click(p.At("main.exit"));
  EXPECT_EQ(p.Wait(60s), 0);

  for (const auto& f : killed) recording_files::test::ExpectFinishedRecording(f);
  EXPECT_EQ(ReadText(spoiled), spoiled_bytes);
  const std::string log = ReadText(home + "/log.txt");
  for (const auto& f : killed)
    EXPECT_NE(log.find("[" + English("IDS_RECORDING_FINISHED") + "]{" + f + "}<Admin>"), std::string::npos) << f;
  EXPECT_NE(log.find("[" + English("IDS_RECORDING_NOT_FINISHED") + "]{" + spoiled + " (no valid recording header)}<Admin>"),
            std::string::npos)
      << log;
}

// Sixteen channels shown under a hard limit of 64 open descriptors (and a
// soft one of 32, which the program raises to 64 at its start), where the
// live view alone takes about forty: Record starts the recordings the
// descriptors allow, and a box that is drawn, and log.txt, name the
// channels that could not record with the system's reason and the limit.
// The window goes on: the box is answered, Record stops the recordings
// (their files finished whole), Record once more tells again in a box that
// is drawn, and SIGTERM ends the program as Exit does.
TEST(PalomerEndToEnd, RecordUnderALowOpenFileLimitTellsWhyAndTheWindowGoesOn) {
  constexpr int kChannels = 16;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  const std::string dir = ScratchDir("palomer_e2e_open_file_limit");
  const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels)));

  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", "--nofile=32:64"));
  ASSERT_TRUE(p.WaitShown("login"));
  EXPECT_EQ(LimitOf(p.pid(), "Max open files"), "64 64") << "the soft limit raised at start";
  TypeInto(p.At("login.user"), "Admin");
  TypeInto(p.At("login.password"), "e2e-Secret");
  Click(p.At("login.ok"));
  ASSERT_TRUE(p.WaitLines("shown message", 1));  // show the last channels again?
  const auto answer = [&p] {
    const Area box = p.At("message");
    Command({"xdotool", "mousemove", std::to_string(box.cx()), std::to_string(box.cy())});
    Command({"xdotool", "key", "Return"});
  };
  answer();
  ASSERT_TRUE(p.WaitShown("main"));
  // The live view of every channel runs.
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (dvr->RunningStreams() < kChannels) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << dvr->RunningStreams() << " channels live";
    p.ReadProbeLine();
  }

  // Record until a press meets the limit (before every channel has a
  // picture, a press is told that some have none; it is answered and the
  // recordings it started are stopped).
  const auto log_lines = [&] {
    std::vector<std::string> lines;
    std::istringstream log(ReadText(home + "/log.txt"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  };
  // The log's lines from the `from`th on that hold each of `texts`.
  const auto count = [&](std::size_t from, const std::vector<std::string>& texts) {
    const std::vector<std::string> lines = log_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                      [&](const std::string& line) {
                        for (const std::string& text : texts)
                          if (line.find(text) == std::string::npos) return false;
                        return true;
                      }));
  };
  // "[The recording could not start]{DVR(127.0.0.1)_Ch9: Too many open files; limit 64}<Admin>"
  const std::vector<std::string> told = {"[" + English("IDS_RECORD_NOT_STARTED") + "]{DVR(127.0.0.1)_Ch",
                                         ": " + std::string(strerrordesc_np(EMFILE)) + "; limit 64}<Admin>"};
  int messages = 1;
  std::size_t press = 0;  // the log's lines before the press
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(home + "/log.txt");
    press = log_lines().size();
    Click(p.At("main.record"));
    ASSERT_TRUE(p.WaitLines("shown message", messages + 1, 60s)) << "no box was drawn";
    ++messages;
    Screenshot("palomer-open-file-limit-box");
    answer();
    if (count(press, told) > 0) break;
    if (!OpenRecordingIndexes(record).empty()) {
      ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
    }
  }
  // The press logged each recording it started (the last of them took the
  // last free descriptors) and each channel it could not start, once.
  const std::size_t recording = OpenRecordingIndexes(record).size();
  EXPECT_GT(recording, 0u);
  const std::string record_line = "[" + English("IDS_RECORD").substr(0, English("IDS_RECORD").find('%'));
  EXPECT_EQ(count(press, {record_line}), recording);
  EXPECT_LE(recording + count(press, told), static_cast<std::size_t>(kChannels));

  // Record stops every recording, and a start once more is told again.
  ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
  press = log_lines().size();
  Click(p.At("main.record"));
  ASSERT_TRUE(p.WaitLines("shown message", messages + 1, 60s)) << "the second box was not drawn";
  answer();
  EXPECT_GT(count(press, told), 0u);

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  EXPECT_TRUE(OpenRecordingIndexes(record).empty()) << "every recording finished, also at the limit";
  const std::atomic<bool> stop{false};
  for (const RecordingFile& f : FindRecordings(record, stop))
    EXPECT_EQ(recording_files::test::CheckFinishedLayout(ReadFileBytes(f.path)), "") << f.path;
  dvr->Stop();
}

// Sixteen channels of a DVR shown again at the start under a hard limit of
// `limit` open descriptors, too few for all of them with their recordings.
// The start ends without a box: what could not be started is told with
// the system's reason and the limit, never as a refusal of the device; the
// window goes on: its clock runs, Record tells in a box that is drawn
// which channels it could not record and why, stops what it started, and
// SIGTERM ends the program as Exit does.
void StartAndRecordUnderAnOpenFileLimit(int limit) {
  constexpr int kChannels = 16;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  const std::string dir = ScratchDir("palomer_e2e_open_file_limit_" + std::to_string(limit));
  const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(
      home + "/list.dat",
      SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr->port(), dvr->rpc_port(), kChannels)));
  const std::string nofile = std::to_string(limit);

  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr", "--nofile=" + nofile + ":" + nofile));
  ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
  // The start ends, and no box came during it (a refusal would have).
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (!p.Saw("shown main")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the start did not end; " << dvr->RunningStreams()
                                                          << " channels live";
    p.ReadProbeLine();
    ASSERT_EQ(p.Count("shown message"), 1) << "a box during the start";
  }
  Screenshot("palomer-open-file-limit-" + nofile + "-start");
  const int live = dvr->RunningStreams();
  EXPECT_GT(live, 0);

  // The clock beside the figures runs.
  const Area status = p.At("main.status");
  const auto clock_runs = [&](const char* when) {
    const std::string shot = "palomer-open-file-limit-" + nofile + "-clock";
    const std::string first = PictureOf(status, shot);
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (PictureOf(status, shot) == first)
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the clock stands still " << when;
  };
  ASSERT_NO_FATAL_FAILURE(clock_runs("after the start"));

  // "{DVR(127.0.0.1)_Ch09: Too many open files; limit 48}<Admin>"
  const std::string reason = std::string(strerrordesc_np(EMFILE)) + "; limit " + nofile + "}<Admin>";
  const auto told = [&](const char* key) {
    std::istringstream log(ReadText(home + "/log.txt"));
    int n = 0;
    for (std::string line; std::getline(log, line);)
      n += line.find("[" + English(key) + "]") != std::string::npos && line.find(reason) != std::string::npos;
    return n;
  };
  // The channels the start could not show, each told with the reason.
  EXPECT_EQ(told("IDS_LIVE_NOT_STARTED"), kChannels - live) << ReadText(home + "/log.txt");

  // Record until a press meets the limit (a press before every channel has
  // a picture is told that some have none; the recordings it started are
  // stopped and it is pressed again).
  const auto answer = [&p] {
    const Area box = p.At("message");
    Command({"xdotool", "mousemove", std::to_string(box.cx()), std::to_string(box.cy())});
    Command({"xdotool", "key", "Return"});
  };
  const auto record_deadline = std::chrono::steady_clock::now() + 180s;
  int messages = 1;
  while (told("IDS_RECORD_NOT_STARTED") == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), record_deadline) << ReadText(home + "/log.txt");
    Click(p.At("main.record"));
    ASSERT_TRUE(p.WaitLines("shown message", messages + 1, 60s)) << "no box was drawn";
    ++messages;
    Screenshot("palomer-open-file-limit-" + nofile + "-box");
    answer();
    if (told("IDS_RECORD_NOT_STARTED") == 0 && !OpenRecordingIndexes(record).empty()) {
      ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
    }
  }
  // Record stops what it started; the window still goes on.
  if (!OpenRecordingIndexes(record).empty()) {
    ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
  }
  ASSERT_NO_FATAL_FAILURE(clock_runs("after Record"));

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  EXPECT_EQ(ReadText(dir + "/stderr").find("was not saved"), std::string::npos) << ReadText(dir + "/stderr");
  dvr->Stop();
}

TEST(PalomerEndToEnd, UnderAHardLimitOf40DescriptorsTheStartTellsWhyAndTheWindowNeverFreezes) {
  StartAndRecordUnderAnOpenFileLimit(40);
}

TEST(PalomerEndToEnd, UnderAHardLimitOf48DescriptorsTheStartTellsWhyAndTheWindowNeverFreezes) {
  StartAndRecordUnderAnOpenFileLimit(48);
}

// A DVR addressed by a host name whose name server never answers (it keeps
// every lookup waiting 30 s here): while the start connects the last run's
// channels, SIGTERM ends the run with 0 within 5 s; neither that connect
// nor the device tree's probe, which starts after it, waits for the name
// server.
TEST(PalomerEndToEnd, AStopSignalEndsTheRunAtOnceWhileTheNameServerNeverAnswers) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  ScopedResolvConf resolv_conf("timeout:30 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  FakeNameServer name_server(FakeNameServer::Mode::kSilent);
  ASSERT_TRUE(name_server.Start(&why)) << why;
  dvrsim::DvrSim dvr;  // its ports only: the name is never found
  ASSERT_TRUE(dvr.Start());
  const std::string dir = ScratchDir("palomer_e2e_silent_name_server");
  const std::string home = dir + "/home", config = dir + "/config";
  mkdir(home.c_str(), 0700);
  palomer::DeviceLists site = SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr.port(), dvr.rpc_port(), 4);
  le::SetText(site.devices[0]->address, "dvr-yard.example");
  le::SetText(site.devices[0]->display, "DVR(dvr-yard.example)");
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", site));

  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
  ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
  // The connect of the channels waits for an answer.
  ASSERT_TRUE(name_server.WaitForQueries(1, 60s));
  Screenshot("palomer-silent-name-server");
  const auto signalled = std::chrono::steady_clock::now();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir + "/stderr");
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
}

// The Remote Setup window's id on the screen while it is shown, or empty.
std::string ShownRemoteSetup() {
  std::string out;
  if (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + English("IDS_CHLSETTING") + "$"}, &out) != 0)
    return std::string();
  return out.substr(0, out.find('\n'));
}

// Opens Remote Setup from the toolbar and picks the DVR in its device tree
// with the keys, once a click below the tree's items gave the tree the focus
// (the project, then the DVR under it).
void OpenRemoteSetupOnTheDvr(Program& p) {
  Click(p.At("main.remotesetup"));
  std::string window;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((window = ShownRemoteSetup()).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Remote Setup did not show";
    p.ReadProbeLine();
  }
  Command({"xdotool", "mousemove", "--window", window, "40", "300", "click", "1"});
  Command({"xdotool", "key", "--delay", "100", "Down", "Right", "Down"});
}

// Remote Setup left with Escape while its first page loads from a DVR whose
// replies trickle in: the window hides at once, no later call is made and
// no box follows, and Exit clicked on the main window right after, while
// the load's call under way still runs, ends the program once that call is
// back, within a call's time-out (5 s).
TEST(PalomerEndToEnd, ExitRightAfterRemoteSetupWasLeftDuringATrickledLoadEndsTheRun) {
  constexpr auto kCallTimeOut = 5s;
  dvrsim::DvrSim dvr;  // four channels without pictures
  ASSERT_TRUE(dvr.Start());
  dvrsim::MctpService& device = dvr.mctp();
  const std::string dir = ScratchDir("palomer_e2e_leave_remote_setup");
  const std::string home = dir + "/home", config = dir + "/config";
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(
      home + "/list.dat", SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr.port(), dvr.rpc_port(), 4)));
  Program p;
  ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
  ASSERT_NO_FATAL_FAILURE(LogInAndShowTheLastChannels(p));
  ASSERT_TRUE(p.WaitShown("main"));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (dvr.RunningStreams() < 4) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << dvr.RunningStreams() << " channels live";
    p.ReadProbeLine();
  }

  // The first page's load at full speed: its calls and its largest reply.
  device.ClearLogs();
  ASSERT_NO_FATAL_FAILURE(OpenRemoteSetupOnTheDvr(p));
  const auto loaded = [&] {
    const auto requests = device.Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.method == "QZ_ZOPT_MEDIA_GetVideoAttr"; }) == 2 &&
           device.Replies().size() == requests.size();
  };
  while (!loaded()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << device.Requests().size() << " calls of the load";
    p.ReadProbeLine();
  }
  const std::size_t whole_load = device.Requests().size();
  std::size_t largest = 0;
  for (const auto& reply : device.Replies()) largest = std::max(largest, reply.size());
  Screenshot("palomer-remote-setup-loaded");
  Command({"xdotool", "key", "Escape"});
  while (!ShownRemoteSetup().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "Escape did not close Remote Setup";
    p.ReadProbeLine();
  }
  const int boxes = p.Count("shown message");

  // Every reply from now on comes in six pieces or fewer a quarter of a
  // second apart: each whole well within its call's time-out.
  device.SetTrickle(largest / 6 + 1, 250);
  device.ClearLogs();
  ASSERT_NO_FATAL_FAILURE(OpenRemoteSetupOnTheDvr(p));
  while (device.Requests().size() < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load made no second call";
    p.ReadProbeLine();
  }
  const std::size_t requests_when_left = device.Requests().size();
  const auto left_at = std::chrono::steady_clock::now();
  Command({"xdotool", "key", "Escape"});
  while (!ShownRemoteSetup().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), left_at + kCallTimeOut) << "Remote Setup did not hide at once";
    p.ReadProbeLine();
  }
  const auto clicked_at = std::chrono::steady_clock::now();
  Click(p.At("main.exit"));
  const int status = p.Wait(60s);
  const auto ended_at = std::chrono::steady_clock::now();
  EXPECT_EQ(status, 0) << ReadText(dir + "/stderr");
  if (status == -1) p.Kill();
  EXPECT_LT(ended_at - clicked_at, kCallTimeOut);
  // The call under way when the window was left was the last one made.
  EXPECT_LE(device.Requests().size(), requests_when_left + 1);
  EXPECT_LT(device.Requests().size(), whole_load);
  EXPECT_EQ(p.Count("shown message"), boxes);
  const std::string log = ReadText(home + "/log.txt");
  const std::string exit_line = "[" + English("IDS_SYSTEM_EXIT") + "]{" + English("IDS_SYSTEM") + "}<Admin>\r\r\n";
  EXPECT_EQ(log.substr(log.size() - std::min(log.size(), exit_line.size())), exit_line) << log;
  dvr.Stop();
}

}  // namespace
}  // namespace palomer::test
