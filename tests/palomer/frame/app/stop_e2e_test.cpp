// The program's stop on a slow drive, driven from outside as an operator's
// session ends it: the wall built in the run is saved first and only what
// changed is written (a slow data folder), and every way of stopping ends
// within its one deadline while the recordings' files still finish, which
// the next start then finishes whole (a slow record folder).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base_services/le_bytes.h"
#include "base_services/local_paths.h"
#include "core/area_list/config_files.h"
#include "core/device_manager/device_list_editor.h"
#include "core/device_tree/device_list_file.h"
#include "e2e_program.h"
#include "map_editor_steps.h"
#include "gui/gui_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

constexpr int kChannels = 16;

// The files whose flushes a preloaded held_sync holds now.
std::set<std::string> HeldFiles(const std::string& hold) {
  const std::filesystem::path h(hold);
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(h.parent_path()))
    if (e.path().filename().string().rfind(h.filename().string() + ".held-", 0) == 0)
      files.insert(ReadText(e.path().string()));
  return files;
}

// When the file was last changed, in nanoseconds; 0 when it is missing.
long long ChangedAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

// A run of the program on a slow drive: the data folder's, whose record
// folder is then a drive beside it (config.dat says where), or the record
// folder's (its default, in the data folder). Every flush of a file below
// the slow folder takes `slow_ms` longer (none with 0) and waits while the
// file `hold` exists.
class SlowDriveRun {
 public:
  enum class Slow { kDataFolder, kRecordFolder };

  SlowDriveRun(const std::string& name, Slow slow)
      : slow_(slow),
        dir_(ScratchDir(name)),
        home_(dir_ + "/home"),
        config_(dir_ + "/config"),
        record_(slow == Slow::kDataFolder ? dir_ + "/record/" : home_ + "/record/") {}
  ~SlowDriveRun() {
    unsetenv("PALOMER_HELD_SYNC_FOLDER");
    unsetenv("PALOMER_HELD_SYNC_WHILE");
    unsetenv("PALOMER_SLOW_SYNC_MS");
  }
  SlowDriveRun(const SlowDriveRun&) = delete;
  SlowDriveRun& operator=(const SlowDriveRun&) = delete;

  // Writes the site with its wall to use (and, beside a slow data folder,
  // the record folder to config.dat), and starts the program on the slow
  // drive. With `in_an_area`, the DVR is in an area "Hall" of the site.
  void Start(Program& p, const dvrsim::DvrSim& dvr, int slow_ms, const std::string& hold, bool in_an_area = false) {
    palomer::DeviceLists site =
        SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr.port(), dvr.rpc_port(), kChannels);
    if (in_an_area) {
      site.areas.clear();
      site.counters.area = 0;
      const std::int32_t project = palomer::AddProject(site, "Site").id;
      site.devices[0]->area_id = palomer::AddArea(site, project, "Hall").id;
    }
    ASSERT_NO_FATAL_FAILURE(WriteSiteWithAWallToUse(home_, std::move(site)));
    if (slow_ == Slow::kDataFolder) {
      palomer::LocalPathConfig paths;
      le::SetText(paths.record, record_);
      std::ofstream(home_ + "/config.dat", std::ios::binary) << palomer::EncodeLocalPaths(paths);
    }
    std::filesystem::create_directories(record_);
    const std::string slow_folder = slow_ == Slow::kDataFolder ? home_ : record_;
    setenv("PALOMER_HELD_SYNC_FOLDER", (std::filesystem::weakly_canonical(slow_folder).string() + "/").c_str(), 1);
    setenv("PALOMER_HELD_SYNC_WHILE", hold.c_str(), 1);
    if (slow_ms > 0)
      setenv("PALOMER_SLOW_SYNC_MS", std::to_string(slow_ms).c_str(), 1);
    else
      unsetenv("PALOMER_SLOW_SYNC_MS");
    ASSERT_TRUE(p.Start(home_, config_, true, dir_ + "/stderr", std::string(), HELD_SYNC_PRELOAD));
  }

  // The next start, on a drive that is no longer slow: logs in over the
  // user name the last run remembered and declines the wall's channels.
  void StartAgain(Program& p) {
    unsetenv("PALOMER_HELD_SYNC_FOLDER");
    unsetenv("PALOMER_SLOW_SYNC_MS");
    ASSERT_TRUE(p.Start(home_, config_, true, dir_ + "/stderr-next"));
    ASSERT_NO_FATAL_FAILURE(LogInAgain(p));
    ASSERT_TRUE(p.WaitShown("main"));
  }

  // After the stop: it ended 0 as Exit ends, list.dat holds the wall built
  // in the run and its last good copy the list the run started with, the
  // map's database (not edited in the run) was not written, and the
  // recordings, on a drive that is not slow, are whole.
  void ExpectTheStopSavedTheWallAndOnlyThat(Program& p, long long map_changed_at,
                                            const std::map<std::string, std::uintmax_t>& open) {
    EXPECT_EQ(p.Wait(60s), 0) << ReadText(dir_ + "/stderr");
    EXPECT_TRUE(ListHoldsTheWall(home_, kChannels));
    palomer::DeviceLists last_good;
    EXPECT_TRUE(palomer::LoadDeviceList(home_ + "/list.dat.bak", &last_good));
    for (const auto& w : last_good.windows) EXPECT_EQ(w.channel_id, -1);
    EXPECT_EQ(ChangedAt(home_ + "/MapDB.db"), map_changed_at) << "the map's database was written";
    ExpectTheExitLogged(home_);
    ExpectTheLockGone(home_);
    ExpectTheRecordingsWhole(open, false);
  }

  const std::string& dir() const { return dir_; }
  const std::string& home() const { return home_; }
  const std::string& record() const { return record_; }

 private:
  Slow slow_;
  std::string dir_, home_, config_, record_;
};

// Every flush in the data folder 2 s slower: SIGTERM saves the wall the
// operator built in the run within the stop's time, and nothing else that
// did not change (the map's database) holds it up.
TEST(PalomerStop, OnASlowDataDriveSigtermKeepsTheWallBuiltInTheRun) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  SlowDriveRun run("palomer_stop_slow_data", SlowDriveRun::Slow::kDataFolder);
  Program p;
  ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 2000, run.dir() + "/no-hold"));
  std::map<std::string, std::uintmax_t> open;
  ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, run.record(), kChannels, &open));
  const long long map_changed_at = ChangedAt(run.home() + "/MapDB.db");
  p.Signal(SIGTERM);
  run.ExpectTheStopSavedTheWallAndOnlyThat(p, map_changed_at, open);
  dvr->Stop();
}

// The data folder's drive holds every flush: the first the stop makes is
// list.dat's own (its new content's), with nothing flushed ahead of it,
// neither the map's database nor the last good copy of list.dat.
TEST(PalomerStop, TheStopsFirstFlushInTheDataFolderIsTheWalls) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  SlowDriveRun run("palomer_stop_held_data", SlowDriveRun::Slow::kDataFolder);
  const std::string hold = run.dir() + "/hold-syncs";
  Program p;
  ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 0, hold));
  std::map<std::string, std::uintmax_t> open;
  ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, run.record(), kChannels, &open));
  const long long map_changed_at = ChangedAt(run.home() + "/MapDB.db");
  std::ofstream(hold) << "";
  p.Signal(SIGTERM);
  // A held flush's marker names its file once written; the stop's own
  // limit (10 s) ends the program if none comes.
  const auto deadline = std::chrono::steady_clock::now() + 9s;
  std::set<std::string> held = HeldFiles(hold);
  while ((held.empty() || held.count(std::string())) && std::chrono::steady_clock::now() < deadline &&
         p.Wait(20ms) == -1)
    held = HeldFiles(hold);
  std::filesystem::remove(hold);
  const std::string list_tmp = std::filesystem::weakly_canonical(run.home()).string() + "/list.dat.tmp";
  EXPECT_EQ(held, std::set<std::string>{list_tmp}) << ReadText(run.dir() + "/stderr");
  run.ExpectTheStopSavedTheWallAndOnlyThat(p, map_changed_at, open);
  dvr->Stop();
}

// What the map's database holds: each scene's name and kind (0 a top scene,
// 1 a child of the scene before it), one per line, in table order.
std::string ScenesOnDisk(const std::string& home) {
  std::string out;
  EXPECT_EQ(RunCommand({"sqlite3", home + "/MapDB.db",
                        R"(SELECT s."NAME", s."TYPE", coalesce(p."NAME", '') FROM "SceneInfo" s
                           LEFT JOIN "SceneInfo" p ON s."TYPE" = 1 AND p."KEY" = s."INDEX_KEY" ORDER BY s.rowid;)"},
                       &out),
            0)
      << out;
  return out;
}

// A picture the map takes, made by ImageMagick.
std::string MapPicture(const std::string& dir) {
  const std::string path = dir + "/map.bmp";
  Command({"convert", "-size", "120x90", "xc:steelblue", "-type", "TrueColor", "BMP3:" + path});
  return path;
}

// Five edits in the open editor: a scene added and deleted, a scene with a
// picture, a child scene of it, and the scene renamed. The map then holds
// "Renamed" with its child "Child".
void EditTheMap(Program& p, const std::string& picture) {
  ChooseFromTheSceneMenu(p, 1);
  ASSERT_NO_FATAL_FAILURE(FillTheSceneDialog(p, "Gone", picture));
  const int boxes = p.Count("shown message");
  ChooseFromTheSceneMenu(p, 4);
  ASSERT_TRUE(p.WaitLines("shown message", boxes + 1));
  Command({"xdotool", "key", "Return"});
  ChooseFromTheSceneMenu(p, 1);
  ASSERT_NO_FATAL_FAILURE(FillTheSceneDialog(p, "Top", picture));
  ChooseFromTheSceneMenu(p, 2);
  ASSERT_NO_FATAL_FAILURE(FillTheSceneDialog(p, "Child", picture));
  ChooseFromTheSceneMenu(p, 3);
  ASSERT_NO_FATAL_FAILURE(FillTheSceneDialog(p, "Renamed", std::string()));
}
constexpr char kEditedScenes[] = "Renamed|0|\nChild|1|Renamed\n";

// A stop while a window is open over the main window on a slow data
// drive: what the window holds unsaved and the wall built in the run are
// both kept, and the stop still ends within its deadline.
struct OpenAtStop {
  const char* name;
  int slow_ms;
  bool editor;  // the map editor with five edits; else Local Setup, nothing changed
};
constexpr OpenAtStop kOpenAtStop[] = {
    {"map-editor-2s", 2000, true}, {"map-editor-3s", 3000, true}, {"local-setup-3s", 3000, false}};

TEST(PalomerStop, OnASlowDataDriveSigtermWithAWindowOpenKeepsTheWallAndEveryEdit) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  for (const OpenAtStop& c : kOpenAtStop) {
    SCOPED_TRACE(c.name);
    SlowDriveRun run(std::string("palomer_stop_open_") + c.name, SlowDriveRun::Slow::kDataFolder);
    const std::string picture = MapPicture(run.dir());
    {
      Program p;
      ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, c.slow_ms, run.dir() + "/no-hold"));
      ASSERT_NO_FATAL_FAILURE(LogInAndUseTheWall(p));
      if (c.editor) {
        ASSERT_NO_FATAL_FAILURE(OpenTheMapEditor(p));
        ASSERT_NO_FATAL_FAILURE(EditTheMap(p, picture));
      } else {
        Click(p.At("main.localsetup"));
        ASSERT_TRUE(p.WaitShown("local_setup"));
      }
      const auto since = std::chrono::steady_clock::now();
      p.Signal(SIGTERM);
      const int status = p.Wait(6s);
      const auto took = std::chrono::steady_clock::now() - since;
      EXPECT_EQ(status, 0) << ReadText(run.dir() + "/stderr");
      EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      if (status == -1) p.Kill();
    }
    EXPECT_TRUE(ListHoldsTheWall(run.home(), kChannels));
    ExpectTheExitLogged(run.home());
    ExpectTheLockGone(run.home());
    EXPECT_EQ(ScenesOnDisk(run.home()), c.editor ? std::string(kEditedScenes) : std::string());
  }
  dvr->Stop();
}

// The data folder's drive holds every flush while the test looks: closing
// the map editor after its edits, and opening and closing Local Setup,
// leave the main window's clock running; the editor's save reaches the
// drive once it lets go, and Exit then keeps it.
TEST(PalomerStop, ClosingAWindowNeverHoldsTheMainWindowForTheDataDrive) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  SlowDriveRun run("palomer_stop_close_held", SlowDriveRun::Slow::kDataFolder);
  const std::string hold = run.dir() + "/hold-syncs";
  const std::string picture = MapPicture(run.dir());
  Program p;
  ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 0, hold));
  ASSERT_NO_FATAL_FAILURE(LogInAndUseTheWall(p));
  ASSERT_NO_FATAL_FAILURE(OpenTheMapEditor(p));
  ASSERT_NO_FATAL_FAILURE(EditTheMap(p, picture));
  const Area status = p.At("main.status");
  const auto expect_the_clock_runs = [&](const char* when) {
    const std::string shot = "palomer-stop-close-held-clock";
    const std::string first = PictureOf(status, shot);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (PictureOf(status, shot) == first)
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the clock stands still " << when;
  };
  std::ofstream(hold) << "";
  // The editor closes; its save's flush waits on the drive. The display
  // it was opened from is hidden, so that the clock shows.
  Command({"xdotool", "key", "Escape"});
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (HeldSyncs(hold) == 0) ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no flush of the map's save";
  Click(p.At("main.emap"));
  ASSERT_NO_FATAL_FAILURE(expect_the_clock_runs("after the editor closed"));
  EXPECT_GT(HeldSyncs(hold), 0);
  // Local Setup opened and closed with nothing changed writes nothing.
  Click(p.At("main.localsetup"));
  ASSERT_TRUE(p.WaitShown("local_setup"));
  Click(p.At("local_setup.close"));
  ASSERT_NO_FATAL_FAILURE(expect_the_clock_runs("after Local Setup closed"));
  std::filesystem::remove(hold);
  Click(p.At("main.exit"));
  EXPECT_EQ(p.Wait(60s), 0) << ReadText(run.dir() + "/stderr");
  EXPECT_EQ(ScenesOnDisk(run.home()), kEditedScenes);
  dvr->Stop();
}

// Where an earlier save of the data folder comes from, just before a stop.
enum class EarlierSave {
  kDeviceManager,   // a device added, the manager closed: list.dat
  kRecordSchedule,  // OK on Local Setup's record schedule page: list.dat
  kAreaSave,        // the area page's Save under a new name: the configuration and grouplist.dat
};
struct SaveThenStop {
  const char* name;
  EarlierSave earlier;
  int signal;  // 0: the Exit button
  std::chrono::milliseconds after;
};
constexpr SaveThenStop kSaveThenStop[] = {
    {"device-manager-SIGTERM-1s", EarlierSave::kDeviceManager, SIGTERM, 1000ms},
    {"device-manager-exit-0.5s", EarlierSave::kDeviceManager, 0, 500ms},
    {"record-schedule-SIGTERM-1s", EarlierSave::kRecordSchedule, SIGTERM, 1000ms},
    {"area-save-SIGTERM-1s", EarlierSave::kAreaSave, SIGTERM, 1000ms},
    {"area-save-exit-1s", EarlierSave::kAreaSave, 0, 1000ms},
};

// Waits for the probe's line that begins with `prefix`.
void WaitForLine(Program& p, const std::string& prefix) {
  const int before = p.Count(prefix);
  ASSERT_TRUE(p.WaitLines(prefix, before + 1)) << prefix;
}

// The device manager: the DVR `dvr` added as "Added", then the manager
// closed, which gives list.dat to be saved.
void AddADeviceAndCloseTheManager(Program& p, const dvrsim::DvrSim& dvr) {
  Click(p.At("main.devicemanager"));
  ASSERT_TRUE(p.WaitShown("devicemanager"));
  Click(p.At("devicemanager.add"));
  ASSERT_TRUE(p.WaitShown("deviceadd"));
  ReplaceText(p.At("deviceadd.name"), "Added");
  ReplaceText(p.At("deviceadd.address"), "127.0.0.1");
  ReplaceText(p.At("deviceadd.mediaport"), std::to_string(dvr.port()));
  ReplaceText(p.At("deviceadd.commandport"), std::to_string(dvr.rpc_port()));
  ReplaceText(p.At("deviceadd.user"), "admin");
  ReplaceText(p.At("deviceadd.password"), "admin");
  const int hidden = p.Count("window hidden CDlgDeviceAdd");
  Click(p.At("deviceadd.ok"));
  ASSERT_TRUE(p.WaitLines("window hidden CDlgDeviceAdd", hidden + 1)) << "the device was not added";
  const int closed = p.Count("window hidden CDlgDeviceMana");
  Command({"xdotool", "key", "Escape"});
  ASSERT_TRUE(p.WaitLines("window hidden CDlgDeviceMana", closed + 1));
}

// Local Setup's record schedule page (its tab clicked), its last channel
// chosen (every row opened, the last one taken) and OK pressed.
void PressOkOnTheRecordSchedule(Program& p) {
  Click(p.At("main.localsetup"));
  ASSERT_TRUE(p.WaitShown("local_setup"));
  Click(p.At(ByText("local_setup", "IDS_LOCALRECORD")));
  ASSERT_TRUE(p.WaitShown("recschedule"));
  const Area tree = p.At("recschedule.tree");
  Click({tree.x + 20, tree.y + 4, 40, 8});
  Command({"xdotool", "key", "asterisk", "End"});
  Click(p.At("recschedule.ok"));
}

// Whether list.dat holds the wall as the windows showed it at the stop:
// each of the first windows with its channel and that channel's caption
// (a configuration's use gives the channels, the stop's save the captions).
bool ListHoldsTheWallAsShown(const std::string& home) {
  palomer::DeviceLists saved;
  if (!ListHoldsTheWall(home, kChannels) || !palomer::LoadDeviceList(home + "/list.dat", &saved)) return false;
  for (int i = 0; i < kChannels; ++i)
    if (std::string(saved.windows[static_cast<std::size_t>(i)].caption) !=
        "DVR(127.0.0.1)_Ch" + std::to_string(i + 1))
      return false;
  return true;
}

bool ListHoldsADeviceNamed(const std::string& home, const std::string& name) {
  palomer::DeviceLists saved;
  if (!palomer::LoadDeviceList(home + "/list.dat", &saved)) return false;
  for (const auto& d : saved.devices)
    if (d && std::string(d->name) == name) return true;
  return false;
}

// Every flush in the data folder 3 s slower, and a save given just before
// the stop: the stop's own save of list.dat goes beside the earlier one
// instead of behind it, so that two flushes in a row need not fit the
// deadline: each way of stopping ends 0 within it, and list.dat holds the
// wall built in the run with the earlier change; a configuration saved
// just before is there with its row in grouplist.dat.
TEST(PalomerStop, OnASlowDataDriveAStopSoonAfterASaveKeepsTheNewestOfEveryFile) {
  // The stop is timed from the operator's action to the process's end: the
  // leak check a sanitized build makes as it ends (a scan of the whole heap
  // of sixteen channels, a second and more on a busy machine) is not the
  // program's, and is left to the other runs of Exit.
  const LeakCheckAtTheEndOff no_leak_check;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  dvrsim::DvrSim added;
  ASSERT_TRUE(added.Start());
  for (const SaveThenStop& c : kSaveThenStop) {
    SCOPED_TRACE(c.name);
    SlowDriveRun run(std::string("palomer_stop_after_save_") + c.name, SlowDriveRun::Slow::kDataFolder);
    {
      Program p;
      ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 3000, run.dir() + "/no-hold", true));
      ASSERT_NO_FATAL_FAILURE(LogInAndUseTheWall(p));
      switch (c.earlier) {
        case EarlierSave::kDeviceManager: ASSERT_NO_FATAL_FAILURE(AddADeviceAndCloseTheManager(p, added)); break;
        case EarlierSave::kRecordSchedule: ASSERT_NO_FATAL_FAILURE(PressOkOnTheRecordSchedule(p)); break;
        case EarlierSave::kAreaSave: ASSERT_NO_FATAL_FAILURE(SaveTheAreaAs(p, "kept")); break;
      }
      std::this_thread::sleep_for(c.after);
      const auto since = std::chrono::steady_clock::now();
      if (c.signal == 0)
        Click(p.At("main.exit"));
      else
        p.Signal(c.signal);
      const int status = p.Wait(6s);
      const auto took = std::chrono::steady_clock::now() - since;
      EXPECT_EQ(status, 0) << ReadText(run.dir() + "/stderr");
      EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      if (status == -1) p.Kill();
    }
    const std::string said = ReadText(run.dir() + "/stderr");
    EXPECT_TRUE(ListHoldsTheWallAsShown(run.home())) << said;
    EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(said.find("did not end within the stop's time"), std::string::npos) << said;
    ExpectTheExitLogged(run.home());
    ExpectTheLockGone(run.home());
    if (c.earlier == EarlierSave::kDeviceManager) EXPECT_TRUE(ListHoldsADeviceNamed(run.home(), "Added"));
    if (c.earlier == EarlierSave::kAreaSave) {
      palomer::DeviceLists configuration;
      EXPECT_TRUE(palomer::LoadDeviceList(run.home() + "/kept.dat", &configuration));
      bool whole = false;
      const auto entries = palomer::ParseGroupList(ReadText(run.home() + "/grouplist.dat"), &whole);
      EXPECT_TRUE(whole);
      std::vector<std::string> names;
      for (const auto& e : entries) names.push_back(e.name);
      EXPECT_EQ(names, (std::vector<std::string>{"wall", "kept"}));
    }
  }
  added.Stop();
  dvr->Stop();
}

// The data folder's drive holds every flush past the stop's deadline: the
// stop ends 0 all the same, and tells on the standard error and in log.txt
// that list.dat's save did not end, with what it held (the wall of this
// run); the next start tells it once, in a box, and a start after that
// says nothing more.
TEST(PalomerStop, ASaveTheStopCutIsToldThenAndOnceAtTheNextStart) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  SlowDriveRun run("palomer_stop_cut_save", SlowDriveRun::Slow::kDataFolder);
  const std::string hold = run.dir() + "/hold-syncs";
  {
    Program p;
    ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 0, hold));
    ASSERT_NO_FATAL_FAILURE(LogInAndUseTheWall(p));
    std::ofstream(hold) << "";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(9s), 0) << ReadText(run.dir() + "/stderr");
    if (p.Wait(0ms) == -1) p.Kill();
  }
  std::filesystem::remove(hold);
  const std::string cut = "did not end within the stop's time";
  const std::string said = ReadText(run.dir() + "/stderr");
  const std::size_t line = said.find(cut);
  ASSERT_NE(line, std::string::npos) << said;
  const std::string told = said.substr(said.rfind('\n', line) + 1, said.find('\n', line) - said.rfind('\n', line));
  EXPECT_NE(told.find("list.dat"), std::string::npos) << told;
  EXPECT_NE(told.find("16 windows"), std::string::npos) << told;
  EXPECT_NE(ReadText(run.home() + "/log.txt").find(cut), std::string::npos);
  EXPECT_FALSE(ListHoldsTheWall(run.home(), kChannels));
  ExpectTheExitLogged(run.home());

  unsetenv("PALOMER_HELD_SYNC_FOLDER");
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the next start" : "the start after it");
    Program next;
    ASSERT_TRUE(next.Start(run.home(), run.dir() + "/config", true, run.dir() + "/stderr-next"));
    ASSERT_NO_FATAL_FAILURE(LogInOverTheLastUser(next));
    if (first) {
      ASSERT_TRUE(next.WaitLines("shown message", 1));
      const auto boxes = next.LinesStartingWith("event message ");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("holds the state from before the last changes of the run stopped at"),
                std::string::npos)
          << boxes[0];
      EXPECT_NE(boxes[0].find("16 windows"), std::string::npos) << boxes[0];
      AnswerTheBox(next);
    }
    ASSERT_TRUE(next.WaitShown("main"));
    EXPECT_EQ(next.Count("shown message"), first ? 1 : 0);
    Click(next.At("main.exit"));
    EXPECT_EQ(next.Wait(60s), 0) << ReadText(run.dir() + "/stderr-next");
  }
  dvr->Stop();
}

// The ways a session's end stops the program: the Exit button, SIGTERM,
// SIGHUP, and the two signals together as a service manager sends them.
struct StopBy {
  const char* name;
  int signal;  // 0: the Exit button
  int also;    // a second signal sent at once, or 0
  void Stop(Program& p) const {
    if (signal == 0) {
      Click(p.At("main.exit"));
      return;
    }
    p.Signal(signal);
    if (also != 0) p.Signal(also);
  }
};
constexpr StopBy kStops[] = {
    {"exit", 0, 0}, {"SIGTERM", SIGTERM, 0}, {"SIGHUP", SIGHUP, 0}, {"SIGTERM-and-SIGHUP", SIGTERM, SIGHUP}};

// Every flush of the 16 recording files 8 s slower: each way of stopping
// ends 0 within its deadline (6 s with the margin of a loaded machine)
// with the wall saved, the exit logged and the lock given back, once; the
// files still being finished keep their side indexes, and the next start
// finishes them whole.
TEST(PalomerStop, OnASlowRecordDriveEveryStopEndsWithinItsDeadlineAndTheNextStartFinishesTheFiles) {
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  for (const StopBy& c : kStops) {
    SCOPED_TRACE(c.name);
    SlowDriveRun run(std::string("palomer_stop_slow_record_") + c.name, SlowDriveRun::Slow::kRecordFolder);
    std::map<std::string, std::uintmax_t> open;
    {
      Program p;
      ASSERT_NO_FATAL_FAILURE(run.Start(p, *dvr, 8000, run.dir() + "/no-hold"));
      ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, run.record(), kChannels, &open));
      const auto since = std::chrono::steady_clock::now();
      c.Stop(p);
      const int status = p.Wait(6s);
      const auto took = std::chrono::steady_clock::now() - since;
      EXPECT_EQ(status, 0) << ReadText(run.dir() + "/stderr");
      EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      if (status == -1) p.Kill();
    }
    EXPECT_TRUE(ListHoldsTheWall(run.home(), kChannels));
    ExpectTheExitLogged(run.home());
    ExpectTheLockGone(run.home());
    EXPECT_FALSE(OpenRecordingIndexes(run.record()).empty()) << "no file was still being finished at the stop";

    Program next;
    ASSERT_NO_FATAL_FAILURE(run.StartAgain(next));
    ASSERT_TRUE(next.WaitLines("event open recordings finished", 1, 120s));
    EXPECT_NE(next.LinesStartingWith("event open recordings finished")[0].find(" left 0"), std::string::npos);
    Click(next.At("main.exit"));
    EXPECT_EQ(next.Wait(60s), 0) << ReadText(run.dir() + "/stderr-next");
    ExpectTheRecordingsWhole(open, false);
  }
  dvr->Stop();
}

// Two cameras record two channels each beside the DVR's sixteen. A
// camera's recording goes on without its window, and its session stays
// until the main window goes, which a stop signal's end of the process
// skips: each way of stopping ends 0 within its deadline with every file
// finished at the stop, the cameras' among them, before any next start
// (no side index left, each file whole and of its duration).
TEST(PalomerStop, EveryStopFinishesTheCamerasRecordingsBesideTheDvrs) {
  constexpr int kCameraChannels = 2;
  auto dvr = StartSixteenChannelDvr();
  ASSERT_NE(dvr, nullptr);
  auto camera = StartFourChannelCamera(true);
  auto camera2 = StartFourChannelCamera(true);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera2, nullptr);
  for (const StopBy& c : kStops) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("palomer_stop_cameras_") + c.name);
    const std::string home = dir + "/home", config = dir + "/config", record = home + "/record/";
    ASSERT_NO_FATAL_FAILURE(
        WriteSiteWithAWallToUse(home, DvrAndCamerasSite(*dvr, {camera.get(), camera2.get()}, kCameraChannels)));
    std::map<std::string, std::uintmax_t> open;
    Program p;
    ASSERT_TRUE(p.Start(home, config, true, dir + "/stderr"));
    ASSERT_NO_FATAL_FAILURE(LogInAndRecordTheWall(p, record, kChannels + 2 * kCameraChannels, &open));
    const auto since = std::chrono::steady_clock::now();
    c.Stop(p);
    const int status = p.Wait(6s);
    const auto took = std::chrono::steady_clock::now() - since;
    EXPECT_EQ(status, 0) << ReadText(dir + "/stderr");
    EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    if (status == -1) p.Kill();
    EXPECT_EQ(OpenRecordingIndexes(record), (std::map<std::string, std::uintmax_t>{}));
    ExpectTheRecordingsWhole(open, false);
    ExpectTheExitLogged(home);
    ExpectTheLockGone(home);
  }
  dvr->Stop();
}

}  // namespace
}  // namespace palomer::test
