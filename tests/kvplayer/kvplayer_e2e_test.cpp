// The player itself under a virtual X server, on the real engine, driven
// like a person would: the open button and a typed file dialog, the play
// controls, the right-click menu in both languages, full screen by
// double-clicks, settings, a snapshot saved as JPEG, a corner drag, playing
// to the end and again, and the close button. Screenshots of each step are
// kept in $PALOMER_SCREENSHOT_DIR/kvplayer for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace kvplayer::test {
namespace {

using namespace std::chrono_literals;
using palomer::test::ChildProcess;
using palomer::test::RunCommand;

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

class Player {
 public:
  bool Start() { return child_.Start({KVPLAYER_BIN}); }
  int Stop() { return child_.Stop(); }
  int Wait() { return child_.Wait(30s); }

  // Reads probe lines until one equals `line`, counting from the last wait.
  bool WaitFor(const std::string& line, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (; seen_ < lines_.size(); ++seen_)
        if (lines_[seen_] == line) {
          ++seen_;
          return true;
        }
      Read();
    }
    return false;
  }
  // Reads probe lines until each of `lines` has come, in whatever order,
  // counting from the last wait (the first picture and the playing state
  // reach the window from two threads of the engine).
  bool WaitForEach(const std::vector<std::string>& lines, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const size_t from = seen_;
    for (;;) {
      size_t last = from;
      bool all = true;
      for (const auto& line : lines) {
        size_t at = from;
        while (at < lines_.size() && lines_[at] != line) ++at;
        if (at == lines_.size()) all = false;
        else last = std::max(last, at + 1);
      }
      if (all) {
        seen_ = last;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Read();
    }
  }
  // Waits for window reports until `done` holds.
  bool WaitShownUntil(const std::string& window, const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
      if (WaitFor("shown " + window, 5s) && done()) return true;
    return false;
  }
  Area At(const std::string& name) const {
    const auto it = areas_.find(name);
    EXPECT_NE(it, areas_.end()) << name;
    return it == areas_.end() ? Area{} : it->second;
  }

 private:
  void Read() {
    const auto line = child_.ReadLine(500ms);
    if (!line) return;
    lines_.push_back(*line);
    std::istringstream in(*line);
    std::string word, name;
    in >> word >> name;
    if (word == "at") {
      Area a;
      in >> a.x >> a.y >> a.w >> a.h;
      areas_[name] = a;
    }
  }

  ChildProcess child_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
  std::map<std::string, Area> areas_;
};

void Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(RunCommand(argv, &out), 0) << out;
}
void Click(int x, int y, const char* button = "1") {
  Xdo({"mousemove", std::to_string(x), std::to_string(y)});
  Xdo({"click", button});
}
void DoubleClick(int x, int y) {
  Xdo({"mousemove", std::to_string(x), std::to_string(y)});
  Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
}
// Samples of the sound output louder than near-silence (16-bit, as the
// disk output writes them; each new file opened truncates it).
int LoudSamples(const std::string& path) {
  QFile raw(QString::fromStdString(path));
  if (!raw.open(QIODevice::ReadOnly)) return 0;
  const QByteArray pcm = raw.readAll();
  int loud = 0;
  for (int i = 0; i + 1 < pcm.size(); i += 2) {
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | static_cast<uint8_t>(pcm[i + 1]) << 8);
    loud += std::abs(s) > 1000;
  }
  return loud;
}

void Shot(const std::string& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string folder = std::string(dir ? dir : "/tmp") + "/kvplayer";
  QDir().mkpath(QString::fromStdString(folder));
  std::string out;
  EXPECT_EQ(RunCommand({"import", "-window", "root", folder + "/e2e_" + name + ".png"}, &out), 0) << out;
}

// Makes `clip` with ffmpeg from a test picture and the further arguments.
void MakeClip(const std::string& clip, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=640x480:rate=25"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(clip);
  std::string out;
  ASSERT_EQ(RunCommand(argv, &out), 0) << out;
}

// The open button, then the file's path typed into the dialog.
void OpenThroughTheDialog(Player& player, const std::string& clip) {
  Click(player.At("player.open").cx(), player.At("player.open").cy());
  ASSERT_TRUE(player.WaitFor("shown open"));
  Click(player.At("open.name").cx(), player.At("open.name").cy());
  Xdo({"type", "--delay", "10", clip});
  Xdo({"key", "Return"});
}

TEST(KvPlayerEndToEnd, PlaysAFileLikeAPersonWould) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string clip = dir.filePath("clip.avi").toStdString();
  std::string out;
  // Thirty seconds of H.264 with a tone, in an AVI.
  ASSERT_NO_FATAL_FAILURE(MakeClip(clip, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t",
                                          "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}));
  const QString home = dir.filePath("home");
  QDir().mkpath(home + "/Pictures");
  const std::string sound = dir.filePath("sound.raw").toStdString();
  setenv("HOME", home.toUtf8().constData(), 1);
  setenv("KVPLAYER_HOME", home.toUtf8().constData(), 1);
  unsetenv("XDG_DATA_HOME");
  setenv("PALOMER_TEST_PROBE", "1", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);

  Player player;
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.WaitFor("shown player"));
  EXPECT_TRUE(QFile::exists(home + "/Language/Multi_eng.ini"));
  Shot("idle");

  ASSERT_NO_FATAL_FAILURE(OpenThroughTheDialog(player, clip));
  ASSERT_TRUE(player.WaitForEach({"event state 0 3", "event picture"}));
  Shot("playing");

  const Area play = player.At("player.play");
  Click(play.cx(), play.cy());
  ASSERT_TRUE(player.WaitFor("event state 0 2"));
  Shot("paused");
  // Three fast steps while paused show 8X; play resumes at normal speed.
  const Area fast = player.At("player.fast");
  for (int i = 0; i < 3; ++i) Click(fast.cx(), fast.cy());
  std::this_thread::sleep_for(300ms);  // for the person looking at the picture only
  Shot("8x");
  Click(play.cx(), play.cy());
  ASSERT_TRUE(player.WaitFor("event state 0 3"));

  // Full screen by a double-click on the picture, and back.
  const Area video = player.At("player.video");
  DoubleClick(video.cx(), video.cy());
  ASSERT_TRUE(player.WaitShownUntil("player", [&] { return player.At("player.video").w == 1280; }));
  EXPECT_EQ(player.At("player").x, 0);
  EXPECT_EQ(player.At("player").w, 1290);
  Shot("full_screen");
  DoubleClick(640, 512);
  ASSERT_TRUE(player.WaitShownUntil("player", [&] { return player.At("player").w == 642; }));

  // The menu in English, its language item, then in Chinese.
  Click(video.cx(), video.cy(), "3");
  ASSERT_TRUE(player.WaitFor("shown menu"));
  Shot("menu_english");
  Area menu = player.At("menu");
  EXPECT_EQ(menu.h, 80);
  Click(menu.x + 20, menu.y + 3 * 20 + 10);
  Click(video.cx(), video.cy(), "3");
  ASSERT_TRUE(player.WaitFor("shown menu"));
  Shot("menu_chinese");
  menu = player.At("menu");
  Click(menu.x + 20, menu.y + 3 * 20 + 10);  // back to English

  // Settings: Confirm the default folders.
  Click(player.At("player.settings").cx(), player.At("player.settings").cy());
  ASSERT_TRUE(player.WaitFor("shown settings"));
  Click(player.At("settings.confirm").cx(), player.At("settings.confirm").cy());
  std::this_thread::sleep_for(300ms);  // for the person looking at the picture only
  Shot("settings_confirmed");
  Click(player.At("settings.cancel").cx(), player.At("settings.cancel").cy());

  // A snapshot while playing, saved into the pictures folder.
  Click(player.At("player.snapshot").cx(), player.At("player.snapshot").cy());
  ASSERT_TRUE(player.WaitFor("shown snapshot"));
  Shot("snapshot");
  Click(player.At("snapshot.save").cx(), player.At("snapshot.save").cy());

  // To the end at 8X, then again from the start.
  for (int i = 0; i < 3; ++i) Click(fast.cx(), fast.cy());
  ASSERT_TRUE(player.WaitFor("event state 0 4"));
  Click(play.cx(), play.cy());
  ASSERT_TRUE(player.WaitFor("event state 0 3"));
  // The tone reaches the sound output (at normal speed), then on to the end.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (LoudSamples(sound) < 8000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_GE(LoudSamples(sound), 8000);
  for (int i = 0; i < 3; ++i) Click(fast.cx(), fast.cy());
  ASSERT_TRUE(player.WaitFor("event state 0 4"));

  // The corner dragged to smaller than the smallest size.
  const Area window = player.At("player");
  Xdo({"mousemove", std::to_string(window.x + window.w - 4), std::to_string(window.y + window.h - 4)});
  Xdo({"mousedown", "1"});
  Xdo({"mousemove", std::to_string(window.x + 100), std::to_string(window.y + 100)});
  Xdo({"mouseup", "1"});
  ASSERT_TRUE(player.WaitShownUntil("player", [&] { return player.At("player").w == 340; }));
  EXPECT_EQ(player.At("player").h, 308);
  Shot("small");

  Click(player.At("player.close").cx(), player.At("player.close").cy());
  EXPECT_EQ(player.Wait(), 0);
  EXPECT_FALSE(QDir(home + "/Language").exists());

  // The snapshot decodes at the frame's size.
  const QStringList shots = QDir(home + "/Pictures").entryList({"CaptureAt_*.jpg"}, QDir::Files);
  ASSERT_EQ(shots.size(), 1);
  ASSERT_EQ(RunCommand({"identify", "-format", "%m %w %h", (home + "/Pictures/" + shots[0]).toStdString()}, &out), 0)
      << out;
  EXPECT_EQ(out, "JPEG 640 480");
}

// Every file below `root` (hidden ones too), relative to it.
QStringList FilesBelow(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
  return files;
}

TEST(KvPlayerEndToEnd, KeepsNothingInAFreshHome) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string clip = dir.filePath("clip.avi").toStdString();
  ASSERT_NO_FATAL_FAILURE(
      MakeClip(clip, {"-t", "5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
  const QStringList roots = {dir.filePath("home"), dir.filePath("config"), dir.filePath("data"),
                             dir.filePath("cache")};
  for (const QString& root : roots) ASSERT_TRUE(QDir().mkpath(root));
  setenv("HOME", roots[0].toUtf8().constData(), 1);
  setenv("XDG_CONFIG_HOME", roots[1].toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", roots[2].toUtf8().constData(), 1);
  setenv("XDG_CACHE_HOME", roots[3].toUtf8().constData(), 1);
  unsetenv("KVPLAYER_HOME");
  setenv("PALOMER_TEST_PROBE", "1", 1);

  Player player;
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.WaitFor("shown player"));
  EXPECT_TRUE(QFile::exists(roots[2] + "/kvplayer/Language/Multi_eng.ini"));
  // A file opened through the dialog, then the dialog once more, cancelled.
  ASSERT_NO_FATAL_FAILURE(OpenThroughTheDialog(player, clip));
  ASSERT_TRUE(player.WaitFor("event state 0 3"));
  Click(player.At("player.open").cx(), player.At("player.open").cy());
  ASSERT_TRUE(player.WaitFor("shown open"));
  Shot("fresh_home_open_again");
  Xdo({"key", "Escape"});
  Click(player.At("player.close").cx(), player.At("player.close").cy());
  EXPECT_EQ(player.Wait(), 0);
  // The UI-text files were the only ones, and they went at exit.
  for (const QString& root : roots)
    EXPECT_EQ(FilesBelow(root).join(' ').toStdString(), "") << root.toStdString();
}

}  // namespace
}  // namespace kvplayer::test
