/*
 * Plays an operator's steps on a running Program and judges the result from its probe lines, files
 * and exit status. Input goes out through xdotool, aimed at rectangles that At knows only from
 * probe lines already read, so a wait for the window comes before a click in it. Boxes are counted
 * over the whole life of a Program, so each wait for "shown message" names the total expected by
 * then. The progress of recordings is followed on disk, through the ".indx" files beside them. A
 * failed ASSERT leaves only the helper it stands in, which is why helpers that call others wrap
 * them in ASSERT_NO_FATAL_FAILURE.
 */
#include "e2e_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base_services/data_folder_lock.h"
#include "base_services/lang_texts.h"
#include "base_services/le_bytes.h"
#include "core/area_list/config_files.h"
#include "finished_layout_check.h"
#include "gui/gui_fixture.h"
#include "killed_recording.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "recording_files/open_recording.h"
#include "support/fixtures.h"

namespace palomer::test {

// Waits for the tool to end and fails the test without stopping it when the status is not 0, so
// the caller goes on to its next step. The tool's output is kept for the failure message.
void Command(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_EQ(RunCommand(argv, &out), 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << out;
}

// The click lands wherever the pointer is, so the move to the centre comes first: an area at x 10
// of width 21 is clicked at x 20.
void Click(const Area& a) {
  Command({"xdotool", "mousemove", std::to_string(a.cx()), std::to_string(a.cy())});
  Command({"xdotool", "click", "1"});
}

// Adds to what the field already holds, so it suits empty fields; ReplaceText is for filled ones.
// The keys are sent 30 ms apart.
void TypeInto(const Area& a, const std::string& text) {
  Click(a);
  Command({"xdotool", "type", "--delay", "30", text});
}

// Writes to the working directory when PALOMER_SCREENSHOT_DIR is not set. A name used twice
// overwrites the earlier picture.
std::string Screenshot(const std::string& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  Command({"import", "-window", "root", path});
  return path;
}

// The status of convert is not checked here: on a failure the caller gets whatever it printed and
// compares that.
std::string PixelOf(const std::string& png, int x, int y) {
  std::string out;
  RunCommand({"convert", png, "-format", "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
             &out);
  return out;
}

// The texts are loaded at the first call and kept for the whole test process.
std::string English(const char* key) {
  static const palomer::LangTexts english(PALOMER_LANG_DIR, palomer::kLangEnglish);
  return english.Get(key);
}

std::string ByText(const std::string& window, const char* key, int nth) {
  std::string name;
  bool space = false;
  // A space is only noted here and written as '_' once another character follows, so a run of
  // spaces gives one '_' and spaces at either end give none. "&Save  As " becomes "Save_As", and
  // with window "area" and nth 2 the result is "area.Save_As#2".
  for (const char c : English(key)) {
    if (c == '&') continue;
    if (c == ' ') {
      space = !name.empty();
      continue;
    }
    if (space) name += '_';
    space = false;
    name += c;
  }
  return window + "." + name + (nth > 1 ? "#" + std::to_string(nth) : std::string());
}

// The password must be the one Program::Start puts into PALOMER_ADMIN_PASSWORD, so the program has
// to be started with give_admin_password on its first run.
void LogIn(Program& p) {
  ASSERT_TRUE(p.WaitShown("login"));
  TypeInto(p.At("login.user"), "Admin");
  TypeInto(p.At("login.password"), "e2e-Secret");
  Click(p.At("login.ok"));
}

void LogInOverTheLastUser(Program& p) {
  ASSERT_TRUE(p.WaitShown("login"));
  Click(p.At("login.user"));
  Command({"xdotool", "key", "ctrl+a"});
  Command({"xdotool", "type", "--delay", "30", "Admin"});
  TypeInto(p.At("login.password"), "e2e-Secret");
  Click(p.At("login.ok"));
}

// Waits for the first box of this Program object, so no box may have been shown before the login.
void LogInAgain(Program& p) {
  ASSERT_NO_FATAL_FAILURE(LogInOverTheLastUser(p));
  ASSERT_TRUE(p.WaitLines("shown message", 1));  // show the last channels again?
  Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
  Command({"xdotool", "key", "Escape"});
}

void ExpectTheNextStartTakesTheFolderOver(const std::string& home, const std::string& config) {
  Program next;
  ASSERT_TRUE(next.Start(home, config, true));
  ASSERT_TRUE(next.WaitShown("login"));
  // Looks only at the lines read up to the login dialog, which is the stretch where a message
  // about the lock would have come.
  EXPECT_FALSE(next.Saw("shown message"));
  Click(next.At("login.cancel"));
  // Wait gives -1 when the time runs out, so a program that hangs after Cancel fails here too.
  EXPECT_EQ(next.Wait(60s), 0);
}

// Channel ids equal the channel numbers, from 0, which is why -1 and not 0 marks a window that
// shows nothing. The count is stored in one byte, so `channels` must stay within 255.
palomer::DeviceLists GateSite(int channels) {
  palomer::DeviceLists lists;
  lists.areas.push_back(std::make_unique<palomer::_GroupInfo>());
  std::snprintf(lists.areas[0]->name, sizeof(lists.areas[0]->name), "Site");
  lists.devices.push_back(std::make_unique<palomer::_devInfo>());
  std::snprintf(lists.devices[0]->name, sizeof(lists.devices[0]->name), "Gate");
  lists.devices[0]->channel_count = static_cast<std::uint8_t>(channels);
  for (int i = 0; i < channels; ++i) {
    lists.channels.push_back(std::make_unique<palomer::_ChnlInfo>());
    lists.channels.back()->id = i;
    lists.channels.back()->channel = static_cast<std::uint8_t>(i);
  }
  for (auto& w : lists.windows) w.channel_id = -1;
  return lists;
}

// Returns null when the clips cannot be loaded or the simulator does not start, so callers must
// check the result before using its ports.
std::unique_ptr<dvrsim::DvrSim> StartSixteenChannelDvr(const std::string& address) {
  dvrsim::DvrSimConfig config;
  config.address = address;
  config.channels = 16;
  config.type = 150, config.sub_type = 20;  // the 16-channel model
  config.log_streams = false;
  auto media = dvrsim::LoadLiveMedia(Fixture("h264_352x288"), Fixture("g711u_8k"));
  if (!media) return nullptr;
  media->model_code = 0x01000207;
  media->stream_type_code = 0x02079614;
  config.live_source = dvrsim::MkstreamSourceFactory(media);
  auto sim = std::make_unique<dvrsim::DvrSim>(config);
  return sim->Start() ? std::move(sim) : nullptr;
}

// Windows refer to channels by id and channels to their device by device_id, so the ids set here
// must agree. With 16 channels the ids are 100 to 115, windows 0 to 15 hold them in order and the
// rest hold -1. Names count channels from 1, the `channel` field from 0.
palomer::DeviceLists SitePreviewingAllChannels(int kind, const std::string& name, std::uint16_t media_port,
                                               std::uint16_t command_port, int channels) {
  palomer::DeviceLists lists;
  lists.areas.push_back(std::make_unique<palomer::_GroupInfo>());
  le::SetText(lists.areas[0]->name, "Site");
  auto d = std::make_unique<palomer::_devInfo>();
  d->kind = kind;
  d->id = 1;
  le::SetText(d->address, "127.0.0.1");
  le::SetText(d->name, name);
  le::SetText(d->display, name + "(127.0.0.1)");
  d->media_port = media_port;
  d->command_port = command_port;
  d->user = "admin";
  d->password = "admin";
  d->channel_count = static_cast<std::uint8_t>(channels);
  for (int c = 0; c < channels; ++c) {
    auto ch = std::make_unique<palomer::_ChnlInfo>();
    ch->id = 100 + c;
    ch->device_id = 1;
    le::SetText(ch->name, name + "(127.0.0.1)_Ch" + std::to_string(c + 1));
    ch->channel = static_cast<std::uint8_t>(c);
    lists.channels.push_back(std::move(ch));
  }
  lists.devices.push_back(std::move(d));
  for (int i = 0; i < palomer::kVideoWindowCount; ++i)
    lists.windows[static_cast<std::size_t>(i)].channel_id = i < channels ? 100 + i : -1;
  return lists;
}

// Maps the path of each index to the size of the file it belongs to: "a.avi.indx" gives the size
// of "a.avi". Files come and go while the program records, so errors are taken as codes and not
// thrown: a missing folder gives an empty map, and an error on the way ends the scan with what was
// found.
std::map<std::string, std::uintmax_t> OpenRecordingIndexes(const std::string& record) {
  std::map<std::string, std::uintmax_t> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(record, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.size() > 5 && path.substr(path.size() - 5) == ".indx") {
      std::error_code size_error;
      found[path] = std::filesystem::file_size(path.substr(0, path.size() - 5), size_error);
    }
  }
  return found;
}

void LogInAndShowTheLastChannels(Program& p) {
  ASSERT_NO_FATAL_FAILURE(LogIn(p));
  ASSERT_TRUE(p.WaitLines("shown message", 1));  // show the last channels again?
  Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
  Command({"xdotool", "key", "Return"});
}

// Call it only while something records, since the same button starts recordings when none run.
void StopEveryRecording(Program& p, const std::string& record) {
  Click(p.At("main.record"));
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!OpenRecordingIndexes(record).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the recordings do not stop";
    // Serves as the pause between two looks at the folder, up to half a second, and keeps the
    // probe's pipe from filling.
    p.ReadProbeLine();
  }
}

// The 180 s deadline covers both the presses and the growth checks. `messages` is a copy, so the
// caller's count does not change.
void RecordAll(Program& p, const std::string& record, int channels, int messages) {
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (OpenRecordingIndexes(record).size() < static_cast<std::size_t>(channels)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << OpenRecordingIndexes(record).size() << " recording";
    Click(p.At("main.record"));
    // A press that brings no box within 3 s is judged by the number of indexes alone, at the top
    // of the loop.
    if (p.WaitLines("shown message", messages + 1, 3s)) {
      ++messages;
      Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()),
               std::to_string(p.At("message").cy())});
      Command({"xdotool", "key", "Return"});
      // Off again if the press started any; the next round turns it on.
      if (!OpenRecordingIndexes(record).empty()) {
        ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
      }
    }
  }
  // Each round takes its own sizes to compare with, so passing both proves two separate growths: a
  // file seen at 1000 bytes must pass 1000, and then pass whatever size the second round began
  // with.
  for (int round = 0; round < 2; ++round) {
    const auto before = OpenRecordingIndexes(record);
    for (int larger = 0; larger < channels;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << larger << " recordings took data";
      p.ReadProbeLine();
      const auto now = OpenRecordingIndexes(record);
      // Counted afresh from each new look at the folder, as adding to the last count would take
      // the same recording twice. A recording whose index has gone does not count.
      larger = 0;
      for (const auto& [path, size] : before) {
        const auto it = now.find(path);
        larger += it != now.end() && it->second > size;
      }
    }
  }
}

void ReplaceText(const Area& a, const std::string& text) {
  Click(a);
  Command({"xdotool", "key", "ctrl+a"});
  Command({"xdotool", "type", "--delay", "30", text});
}

void SaveTheAreaAs(Program& p, const std::string& name) {
  // The page is reported once, as it first shows; after a Use its buttons
  // come back once the configuration is shown (its rows then reported).
  const bool shown_before = p.Count("shown area") > 0;
  if (shown_before) {
    ASSERT_TRUE(p.WaitLines("rows area ", 1));
  }
  Click(p.At("main.areatab"));
  if (!shown_before) {
    ASSERT_TRUE(p.WaitShown("area"));
  }
  Click(p.At("area.save"));
  ASSERT_TRUE(p.WaitShown("filename"));
  TypeInto(p.At("filename.name"), name);
  Click(p.At("filename.ok"));
}

// `site` comes by value because its windows are cleared below. The result of mkdir is ignored, so
// the folder may exist already.
void WriteSiteWithAWallToUse(const std::string& home, palomer::DeviceLists site) {
  mkdir(home.c_str(), 0700);
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/" + palomer::ConfigFileOf("wall"), site));
  std::ofstream(home + "/" + palomer::kGroupListFile, std::ios::binary)
      << palomer::SerializeGroupList({{0, "wall"}});
  // Only after the wall is saved: clearing earlier would lose the assignment that the
  // configuration "wall" must carry.
  for (auto& w : site.windows) w.channel_id = -1;
  ASSERT_TRUE(palomer::SaveDeviceList(home + "/list.dat", site));
}

void LogInAndUseTheWall(Program& p) {
  ASSERT_NO_FATAL_FAILURE(LogIn(p));
  ASSERT_TRUE(p.WaitShown("main"));
  // The wait for one box further down relies on this, as a box shown at the start would satisfy it
  // too early.
  EXPECT_EQ(p.Count("shown message"), 0);
  Click(p.At("main.areatab"));
  ASSERT_TRUE(p.WaitShown("area"));
  const Area list = p.At("area.list");
  // The narrow strip puts the click 24 pixels below the list's top: 20 down to the strip and half
  // of its height of 8.
  Click({list.x, list.y + 20, list.w, 8});  // the first row, below the header
  Click(p.At("area.use"));
  ASSERT_TRUE(p.WaitLines("shown message", 1));  // the configuration's name
  Command({"xdotool", "mousemove", std::to_string(p.At("message").cx()), std::to_string(p.At("message").cy())});
  Command({"xdotool", "key", "Return"});
}

void LogInAndRecordTheWall(Program& p, const std::string& record, int channels,
                           std::map<std::string, std::uintmax_t>* open) {
  ASSERT_NO_FATAL_FAILURE(LogInAndUseTheWall(p));
  // The 1 is the box with the configuration's name, already counted in LogInAndUseTheWall.
  ASSERT_NO_FATAL_FAILURE(RecordAll(p, record, channels, 1));
  *open = OpenRecordingIndexes(record);
  ASSERT_EQ(open->size(), static_cast<std::size_t>(channels));
}

// For 4 channels, windows 0 to 3 must hold 100 to 103 and each later one -1. A list that cannot be
// loaded counts as not holding the wall.
bool ListHoldsTheWall(const std::string& home, int channels) {
  palomer::DeviceLists saved;
  if (!palomer::LoadDeviceList(home + "/list.dat", &saved)) return false;
  for (int i = 0; i < palomer::kVideoWindowCount; ++i)
    if (saved.windows[static_cast<std::size_t>(i)].channel_id != (i < channels ? 100 + i : -1)) return false;
  return true;
}

void ExpectTheExitLogged(const std::string& home) {
  const std::string log = ReadText(home + "/log.txt");
  const std::string exit_line = "[" + English("IDS_SYSTEM_EXIT") + "]{" + English("IDS_SYSTEM") + "}<Admin>\r\r\n";
  // Compares only the tail of the log. The min keeps the start position from going below zero: a
  // log shorter than the exit line is compared whole and fails with its text shown.
  EXPECT_EQ(log.substr(log.size() - std::min(log.size(), exit_line.size())), exit_line) << log;
}

void ExpectTheLockGone(const std::string& home) {
  struct stat st {};
  EXPECT_NE(stat((home + "/" + palomer::DataFolderLock::kFileName).c_str(), &st), 0) << "the lock is left";
}

void ExpectTheRecordingsWhole(const std::map<std::string, std::uintmax_t>& open, bool next_start_finishes) {
  for (const auto& [index, size] : open) {
    const std::string avi = index.substr(0, index.size() - 5);
    struct stat st {};
    // An index still there means the stop left this recording unfinished, so it is finished here
    // in the test's own process before the check. Without next_start_finishes nothing is repaired
    // and the recording has to be whole as it stands.
    if (next_start_finishes && stat(index.c_str(), &st) == 0) {
      EXPECT_EQ(recording_files::FinishOpenRecording(avi).status, recording_files::FinishResult::Status::kFinished)
          << avi;
    }
    recording_files::test::ExpectFinishedRecording(avi);
  }
}

void ExpectEndedAsExitEndsWithinFiveSeconds(Program& p, std::chrono::steady_clock::time_point since,
                                            const std::string& dir, const std::string& home) {
  // Waits only for what is left of the five seconds: when 1.2 s have gone since `since`, 3.8 s
  // remain. If all are used up the limit is negative, and Wait returns -1 without looking at the
  // program.
  const int status = p.Wait(5s - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - since));
  EXPECT_EQ(status, 0) << ReadText(dir + "/stderr");
  EXPECT_LT(std::chrono::steady_clock::now() - since, 5s);
  // -1 means it still ran at the limit; it is ended so that it does not outlive the check.
  if (status == -1) p.Kill();
  ExpectTheExitLogged(home);
  ExpectTheLockGone(home);
}

// The clip is cut into access units, each sent as one video frame at 25 a second. Returns null
// when the camera does not start.
std::unique_ptr<ipcsim::IpcSim> StartFourChannelCamera(bool with_sound) {
  ipcsim::Options options;
  options.channels = 4;
  auto camera = std::make_unique<ipcsim::IpcSim>(options);
  ipcsim::LiveBehaviour b;
  for (auto& u : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) b.video_frames.push_back(u.bytes);
  if (with_sound) b.audio = ReadFileBytes(Fixture("g711u_8k"));
  b.fps = 25;
  camera->live().SetBehaviour(b);
  return camera->Start() ? std::move(camera) : nullptr;
}

// `window` runs on across the cameras: with two cameras and `shown` 2, windows 16 and 17 get ids
// 200 and 201, windows 18 and 19 get 300 and 301. `shown` must not pass 4, and all the cameras'
// windows must fit after the DVR's 16.
palomer::DeviceLists DvrAndCamerasSite(const dvrsim::DvrSim& dvr, const std::vector<const ipcsim::IpcSim*>& cameras,
                                       int shown) {
  constexpr int kDvrChannels = 16;
  palomer::DeviceLists lists =
      SitePreviewingAllChannels(palomer::kDeviceKindDvr, "DVR", dvr.port(), dvr.rpc_port(), kDvrChannels);
  int window = kDvrChannels;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    const std::string name = k == 0 ? std::string("Camera") : "Camera" + std::to_string(k + 1);
    auto d = std::make_unique<palomer::_devInfo>();
    d->kind = palomer::kDeviceKindCamera;
    // Device id 1 is the DVR's, so the cameras begin at 2.
    d->id = static_cast<int>(k) + 2;
    le::SetText(d->address, "127.0.0.1");
    le::SetText(d->name, name);
    le::SetText(d->display, name + "(127.0.0.1)");
    d->command_port = cameras[k]->port();
    d->user = "admin";
    d->password = "admin";
    d->channel_count = 4;
    const int first_key = 200 + 100 * static_cast<int>(k);
    for (int c = 0; c < d->channel_count; ++c) {
      auto ch = std::make_unique<palomer::_ChnlInfo>();
      ch->id = first_key + c;
      ch->device_id = d->id;
      le::SetText(ch->name, name + "(127.0.0.1)_Ch" + std::to_string(c + 1));
      ch->channel = static_cast<std::uint8_t>(c);
      lists.channels.push_back(std::move(ch));
    }
    for (int c = 0; c < shown; ++c) lists.windows[static_cast<std::size_t>(window++)].channel_id = first_key + c;
    lists.devices.push_back(std::move(d));
  }
  return lists;
}

// Counts the files beside `hold` whose names begin with its own name and ".held-", so
// "/tmp/t/hold" counts "/tmp/t/hold.held-1". The folder must exist, as the iterator throws
// otherwise.
int HeldSyncs(const std::string& hold) {
  const std::filesystem::path h(hold);
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(h.parent_path()))
    n += e.path().filename().string().rfind(h.filename().string() + ".held-", 0) == 0;
  return n;
}

// Gives the soft and the hard limit without the unit: "Max open files" may return "64 64". `name`
// must be the full label, or its remaining words would be taken for the limits. A process that has
// gone gives "(none)".
std::string LimitOf(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream words(line.substr(name.size()));
    std::string soft, hard;
    words >> soft >> hard;
    return soft + " " + hard;
  }
  return "(none)";
}

// Crops the screenshot to the area, {10, 20, 300, 200} being "300x200+10+20", and returns
// ImageMagick's signature of the pixels, so equal strings mean the same picture.
std::string PictureOf(const Area& a, const std::string& shot_name) {
  const std::string shot = Screenshot(shot_name);
  std::string out;
  RunCommand({"convert", shot, "-crop",
              std::to_string(a.w) + "x" + std::to_string(a.h) + "+" + std::to_string(a.x) + "+" + std::to_string(a.y),
              "+repage", "-format", "%#", "info:"},
             &out);
  return out;
}

bool Runs(Program& p) {
  p.ReadProbeLine();
  std::ifstream stat("/proc/" + std::to_string(p.pid()) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state letter stands two characters after the ')' that closes the process name. The last
  // ')' is searched for because the name may hold one itself. 'Z' is a process that has ended but
  // was not yet waited for; it still has its /proc entry, yet does not count as running.
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z';
}

void AnswerTheBox(Program& p) {
  // The probe's newest rectangle for "message" replaces the older ones, so the box must have been
  // waited for before this call.
  const Area box = p.At("message");
  Command({"xdotool", "mousemove", std::to_string(box.cx()), std::to_string(box.cy())});
  Command({"xdotool", "key", "Return"});
}

std::string LimitReason(int limit) {
  // strerrordesc_np gives the untranslated text, where strerror would follow the locale of the
  // test process.
  return std::string(strerrordesc_np(EMFILE)) + "; limit " + std::to_string(limit);
}

void RecordUntilTheLimit(Program& p, const std::string& home, const std::string& record,
                         const std::string& reason, int* messages) {
  // "{DVR(127.0.0.1)_Ch09: Too many open files; limit 48}<Admin>"
  const auto told = [&] {
    // The log is read anew at each call. Searching for the reason with its closing '}' keeps
    // "limit 48" from matching "limit 480".
    std::istringstream log(ReadText(home + "/log.txt"));
    int n = 0;
    for (std::string line; std::getline(log, line);)
      n += line.find("[" + English("IDS_RECORD_NOT_STARTED") + "]") != std::string::npos &&
           line.find(reason + "}") != std::string::npos;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  while (told() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadText(home + "/log.txt");
    Click(p.At("main.record"));
    // Each press here is expected to bring a box, either for channels without a picture or for the
    // limit, so none within 60 s is a failure.
    ASSERT_TRUE(p.WaitLines("shown message", *messages + 1, 60s)) << "no box was drawn";
    ++*messages;
    AnswerTheBox(p);
    // The log is checked again after the answer, because recordings started by the press that met
    // the limit must run on. The stop is skipped when nothing records, as pressing the button then
    // would start recordings.
    if (told() == 0 && !OpenRecordingIndexes(record).empty()) {
      ASSERT_NO_FATAL_FAILURE(StopEveryRecording(p, record));
    }
  }
}

}  // namespace palomer::test
