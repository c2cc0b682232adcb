// The real program under a virtual X server, driven from outside as a
// person would: the running program and what its probe reports, clicks and
// keys through xdotool, screenshots, and the sites, walls and recordings
// the end-to-end tests build and check.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/device_tree/device_list_file.h"
#include "dvr_sim.h"
#include "ipc_sim.h"
#include "support/child_process.h"

namespace palomer::test {

using namespace std::chrono_literals;

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// The running program and what its probe reported.
class Program {
 public:
  // With `stderr_path`, what the program writes to standard error goes to
  // that file; with `limits`, the program runs under prlimit with them
  // ("--nofile=32:64"); with `preload`, that is preloaded into it.
  bool Start(const std::string& home, const std::string& config, bool give_admin_password,
             const std::string& stderr_path = std::string(), const std::string& limits = std::string(),
             const std::string& preload = std::string()) {
    setenv("PALOMER_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("PALOMER_LANGUAGE", "0", 1);
    setenv("PALOMER_TEST_PROBE", "1", 1);
    if (give_admin_password)
      setenv("PALOMER_ADMIN_PASSWORD", "e2e-Secret", 1);
    else
      unsetenv("PALOMER_ADMIN_PASSWORD");
    if (!limits.empty())
      return child_.Start({"/bin/sh", "-c", "exec prlimit \"$2\" \"$0\" 2>\"$1\"", PALOMER_BIN,
                           stderr_path.empty() ? "/dev/null" : stderr_path, limits});
    if (!preload.empty())
      return child_.Start({"/bin/sh", "-c", "exec env LD_PRELOAD=\"$2\" \"$0\" 2>\"$1\"", PALOMER_BIN,
                           stderr_path.empty() ? "/dev/null" : stderr_path, preload});
    if (!stderr_path.empty())
      return child_.Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", PALOMER_BIN, stderr_path});
    return child_.Start({PALOMER_BIN});
  }
  // Reads probe lines until `window` is reported shown.
  bool WaitShown(const std::string& window, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto line = ReadProbeLine();
      if (line && line->rfind("shown " + window, 0) == 0 && line->size() == 6 + window.size()) return true;
    }
    return false;
  }
  // One line of the probe (none within half a second), its rectangle noted.
  std::optional<std::string> ReadProbeLine() {
    const auto line = child_.ReadLine(500ms);
    if (!line) return line;
    lines_.push_back(*line);
    std::istringstream in(*line);
    std::string word, name;
    in >> word >> name;
    if (word == "at") {
      Area a;
      in >> a.x >> a.y >> a.w >> a.h;
      areas_[name] = a;
    }
    return line;
  }
  Area At(const std::string& name) const {
    const auto it = areas_.find(name);
    EXPECT_NE(it, areas_.end()) << name;
    return it == areas_.end() ? Area{} : it->second;
  }
  bool Saw(const std::string& text) const {
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Reads probe lines until `count` lines begin with `prefix`.
  bool WaitLines(const std::string& prefix, int count, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Count(prefix) < count && std::chrono::steady_clock::now() < deadline) ReadProbeLine();
    return Count(prefix) >= count;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // The lines read so far that begin with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& l : lines_)
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }
  // Waits for the `nth` rows report of `window` (1-based) and all its rows,
  // and returns the rows.
  std::vector<std::string> WaitRows(const std::string& window, int nth, std::chrono::seconds limit = 60s) {
    if (!WaitLines("rows " + window + " ", nth, limit)) return {"(no report)"};
    std::size_t expected = 0;
    int seen = 0;
    for (const auto& l : lines_)
      if (l.rfind("rows " + window + " ", 0) == 0 && ++seen == nth) expected = std::stoul(l.substr(l.rfind(' ') + 1));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Rows(window, nth).size() < expected && std::chrono::steady_clock::now() < deadline) ReadProbeLine();
    return Rows(window, nth);
  }
  // The probe's rows of `window` after its `nth` report (1-based).
  std::vector<std::string> Rows(const std::string& window, int nth) const {
    std::vector<std::string> rows;
    int seen = 0;
    for (const auto& l : lines_) {
      if (l.rfind("rows " + window + " ", 0) == 0) {
        ++seen;
        rows.clear();
      } else if (seen == nth && l.rfind("row " + window + " ", 0) == 0) {
        std::istringstream in(l);
        std::string word, name, index, rest;
        in >> word >> name >> index;
        std::getline(in >> std::ws, rest);
        rows.push_back(rest);
      }
      if (seen > nth) break;
    }
    return rows;
  }
  int Wait(std::chrono::milliseconds limit) {
    // Drain the probe so the child never blocks on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const int status = child_.Wait(200ms);
      if (status != -1) return status;
      while (auto line = child_.ReadLine(10ms)) lines_.push_back(*line);
    }
    return -1;
  }
  // Ends the program as a crash or a kill would: nothing of it runs on.
  // A program that has ended (its pid is no longer held: -1) is left
  // alone, never signalled as pid -1, which would be every process.
  void Kill() {
    if (child_.pid() <= 0) return;
    ::kill(child_.pid(), SIGKILL);
    Wait(10s);
  }
  void Signal(int signal) {
    if (child_.pid() > 0) ::kill(child_.pid(), signal);
  }
  pid_t pid() const { return child_.pid(); }

 private:
  ChildProcess child_;
  std::map<std::string, Area> areas_;
  std::vector<std::string> lines_;
};


void Command(const std::vector<std::string>& argv);

void Click(const Area& a);

void TypeInto(const Area& a, const std::string& text);

// Clicks into `a`, selects what it holds and types `text` over it.
void ReplaceText(const Area& a, const std::string& text);

// The area page (its tab chosen) and its Save with the name `name` typed
// and confirmed.
void SaveTheAreaAs(Program& p, const std::string& name);

std::string Screenshot(const std::string& name);

// The colour of one pixel of a screenshot, as ImageMagick prints it.
std::string PixelOf(const std::string& png, int x, int y);

std::string English(const char* key);

// The name the probe gives a control by the text it shows (the text of
// `key`, '_' for spaces), the `nth` of that text.
std::string ByText(const std::string& window, const char* key, int nth = 1);

// Logs in at the login dialog as the administrator of a first start with
// the password from the environment.
void LogIn(Program& p);

// Logs in at the login dialog of a later start (it shows the last user) as
// the administrator.
void LogInOverTheLastUser(Program& p);

// The same, and answers No to showing the last channels again.
void LogInAgain(Program& p);

// The start after a program that ended without giving the data folder's
// lock back takes the folder over: its login dialog comes with no message,
// and its Cancel ends it with 0.
void ExpectTheNextStartTakesTheFolderOver(const std::string& home, const std::string& config);

// A device list as the program saves it: the project "Site" with the
// device "Gate" of `channels` channels, no window showing any.
palomer::DeviceLists GateSite(int channels);

// A simulated 16-channel DVR streaming the clip with its sound on every
// channel at real pace, on the loopback or on `address`.
std::unique_ptr<dvrsim::DvrSim> StartSixteenChannelDvr(const std::string& address = "127.0.0.1");

// The list of a run that showed every channel of one device in the first
// windows (channel keys 100 and up): the next start offers to show them
// again. A DVR is reached on both its ports, a camera on its command port.
palomer::DeviceLists SitePreviewingAllChannels(int kind, const std::string& name, std::uint16_t media_port,
                                               std::uint16_t command_port, int channels);

// The side indexes beside the recordings being written below `record`,
// each with the size of its recording.
std::map<std::string, std::uintmax_t> OpenRecordingIndexes(const std::string& record);

// Logs in as the first start's administrator and answers Yes to showing
// the last run's channels.
void LogInAndShowTheLastChannels(Program& p);

// Record pressed while recordings run stops them all. Their files are
// finished off the window's thread, each keeping its temporary index (and
// its descriptors) until it is whole: this waits until none is left, so
// that an index found later belongs to a recording that runs.
void StopEveryRecording(Program& p, const std::string& record);

// Records every channel shown from the toolbar, `messages` boxes shown
// before. A window that shows no picture yet refuses with a message, which
// is answered, and the button is pressed again (off, then on) until every
// channel records and each recording has grown twice (its writes reach the
// file each second).
void RecordAll(Program& p, const std::string& record, int channels, int messages);

// The data folder of a run whose video wall the operator builds in the run:
// list.dat holds `site` with no window showing anything (the start asks
// nothing), and the area page holds the configuration "wall", `site` with
// its window assignment.
void WriteSiteWithAWallToUse(const std::string& home, palomer::DeviceLists site);

// Logs in and builds the video wall with the area page's configuration
// "wall" (WriteSiteWithAWallToUse): its channels connect and show.
void LogInAndUseTheWall(Program& p);

// Logs in, builds the video wall (LogInAndUseTheWall) and records its
// `channels` channels (RecordAll); `open` gets their temporary indexes.
void LogInAndRecordTheWall(Program& p, const std::string& record, int channels,
                           std::map<std::string, std::uintmax_t>* open);

// Whether list.dat holds the wall: the first `channels` windows showing the
// channels 100 and up, the others nothing.
bool ListHoldsTheWall(const std::string& home, int channels);

// The last line of log.txt is the exit line.
void ExpectTheExitLogged(const std::string& home);

// The data folder's lock was given back.
void ExpectTheLockGone(const std::string& home);

// The recordings open before the stop (`open`, as OpenRecordingIndexes
// found them) are whole; those the stop left to the next start (their side
// index beside them) are whole once it finished them.
void ExpectTheRecordingsWhole(const std::map<std::string, std::uintmax_t>& open, bool next_start_finishes);

// The program (standard error in <dir>/stderr, data folder `home`) ends
// with 0 within 5 s of `since` (it is killed past that), as Exit ends it:
// the exit line last in log.txt and the data folder's lock gone.
void ExpectEndedAsExitEndsWithinFiveSeconds(Program& p, std::chrono::steady_clock::time_point since,
                                            const std::string& dir, const std::string& home);

// A simulated camera of four channels streaming the clip at real pace,
// with its sound when `with_sound`.
std::unique_ptr<ipcsim::IpcSim> StartFourChannelCamera(bool with_sound = false);

// The list of a run that showed the DVR's sixteen channels in windows 1-16
// (channel keys 100 and up) and, in the windows after them, the first
// `shown` channels of each of the four-channel `cameras` in turn (the
// first's channel keys 200 and up, the second's 300 and up, ...): the next
// start offers to show them again. The cameras are named "Camera",
// "Camera2", ...
palomer::DeviceLists DvrAndCamerasSite(const dvrsim::DvrSim& dvr, const std::vector<const ipcsim::IpcSim*>& cameras,
                                       int shown);

// The count of the flushes a preloaded held_sync holds now.
int HeldSyncs(const std::string& hold);

// The line of /proc/<pid>/limits that starts with `name`, its words after
// the name ("64 64 files").
std::string LimitOf(pid_t pid, const std::string& name);

// A digest of what the screen shows in `a` now.
std::string PictureOf(const Area& a, const std::string& shot_name);

// Whether the program still runs, once its probe's next line was read (or
// none came for half a second).
bool Runs(Program& p);

// Answers the box shown last with its default button.
void AnswerTheBox(Program& p);

// "Too many open files; limit 48": how the program tells a shortage of
// descriptors under the hard limit `limit`.
std::string LimitReason(int limit);

// Presses Record until a press meets the open-file limit: its log line
// "[IDS_RECORD_NOT_STARTED]... `reason`}" (LimitReason) is in log.txt of
// `home`; the recordings that press started run on. A press before every
// channel has a picture is told that some have none: the recordings it
// started are stopped (below `record`) and it is pressed again. Each box is
// answered; `messages` counts the boxes shown so far, and those since.
void RecordUntilTheLimit(Program& p, const std::string& home, const std::string& record,
                         const std::string& reason, int* messages);

// The two ways an operator's program is stopped in order: the Exit button
// and SIGTERM.
// While it lives, the programs started leave out the leak check a
// sanitized build makes as it ends (their AddressSanitizer options as
// before, with detect_leaks=0 added); the options are given back after.
class LeakCheckAtTheEndOff {
 public:
  LeakCheckAtTheEndOff() {
    const char* was = std::getenv("ASAN_OPTIONS");
    had_ = was != nullptr;
    if (had_) was_ = was;
    setenv("ASAN_OPTIONS", (was_.empty() ? std::string() : was_ + ":").append("detect_leaks=0").c_str(), 1);
  }
  ~LeakCheckAtTheEndOff() {
    if (had_)
      setenv("ASAN_OPTIONS", was_.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }
  LeakCheckAtTheEndOff(const LeakCheckAtTheEndOff&) = delete;
  LeakCheckAtTheEndOff& operator=(const LeakCheckAtTheEndOff&) = delete;

 private:
  bool had_ = false;
  std::string was_;
};

struct StopCase {
  int signal;  // 0: the Exit button
  const char* name;
  void Stop(Program& p) const {
    if (signal == 0)
      Click(p.At("main.exit"));
    else
      p.Signal(signal);
  }
};
inline constexpr StopCase kExitAndSigterm[] = {{0, "exit"}, {SIGTERM, "SIGTERM"}};

}  // namespace palomer::test
