// The player program's processor time while it plays a 1080p25 H.264 AVI at
// normal speed on an X display, against `ffmpeg -threads 1 -i FILE -f null -`
// decoding the same file in the same run (and, for comparison, the same decode
// paced at the file's rate, -re). The file is made with ffmpeg at
// the start. The program is driven as a person drives it (the open button
// and the file's path typed into the file dialog, by xdotool); its test
// probe tells when it plays and when it reached the end. Runs under an X
// server of its own (bench/run.sh starts it under tests/support/xvfb-run.sh).
//
//   kvplayer_play_bench [seconds of video] [runs]     (default 20 and 3)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_verdict.h"
#include "support/fixtures.h"

namespace {

using namespace std::chrono_literals;
constexpr double kGoal = 1.5;

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs a command to its end; its exit status, and in `cpu` the processor
// time it took.
int RunCommand(const std::vector<std::string>& args, double* cpu = nullptr) {
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  bench::Child child;
  if (!child.Start(args, false)) return -1;
  const int status = child.Finish(false);
  getrusage(RUSAGE_CHILDREN, &after);
  if (cpu)
    *cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_stime);
  return status;
}

bool Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv) == 0;
}

bool Click(const Area& a) {
  return Xdo({"mousemove", std::to_string(a.x + a.w / 2), std::to_string(a.y + a.h / 2)}) && Xdo({"click", "1"});
}

// The player program with its probe: reads its lines, keeps the control
// rectangles it reports.
class Player {
 public:
  bool Start(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("KVPLAYER_HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("PALOMER_TEST_PROBE", "1", 1);
    return child_.Start({KVPLAYER_BIN}, false);
  }
  // Reads lines until one equals `line`.
  bool WaitFor(const std::string& line, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string got = child_.LineWithin(500ms);
      if (got == "event picture") pictures_ = true;
      if (got == line) return true;
      std::istringstream in(got);
      std::string word, name;
      in >> word >> name;
      if (word == "at") {
        Area a;
        in >> a.x >> a.y >> a.w >> a.h;
        areas_[name] = a;
      }
    }
    return false;
  }
  Area At(const std::string& name) const {
    const auto it = areas_.find(name);
    return it == areas_.end() ? Area{} : it->second;
  }
  double Cpu() const { return bench::ProcessCpuOf(child_.pid()); }
  // A picture reached the screen.
  bool Pictures() const { return pictures_; }
  void Stop() { child_.Finish(true); }

 private:
  bench::Child child_;
  std::map<std::string, Area> areas_;
  bool pictures_ = false;
};

// One play of the file from the open dialog to its end: the program's
// processor time meanwhile, -1 when it did not get there.
double PlayOnce(const std::string& file, const std::string& home, int seconds, std::string* why) {
  Player player;
  if (!player.Start(home) || !player.WaitFor("shown player", 60s)) {
    *why = "the player does not show";
    return -1;
  }
  if (!Click(player.At("player.open")) || !player.WaitFor("shown open", 30s) || !Click(player.At("open.name")) ||
      !Xdo({"type", "--delay", "5", file}) || !Xdo({"key", "Return"})) {
    *why = "the file does not open";
    player.Stop();
    return -1;
  }
  if (!player.WaitFor("event state 0 3", 30s)) {
    *why = "the file does not play";
    player.Stop();
    return -1;
  }
  const double cpu0 = player.Cpu();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ended = player.WaitFor("event state 0 4", std::chrono::seconds(seconds * 3 + 30));
  const double cpu = player.Cpu() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  player.Stop();
  if (!ended || !player.Pictures()) {
    *why = ended ? "no picture was shown" : "the file does not play to its end";
    return -1;
  }
  std::printf("  player: %.2f s of processor time over %.1f s of playing\n", cpu, wall);
  std::fflush(stdout);
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string measure = "kvplayer: 1080p25 playing CPU / ffmpeg -threads 1 decode CPU";
  if (!std::getenv("DISPLAY")) {
    bench::Failed(measure, "no X display");
    return 1;
  }
  const std::string dir = palomer::test::ScratchDir("kvplayer_play_bench");
  const std::string file = dir + "/1080p25.avi";
  const std::string home = dir + "/home";
  // A moving test picture, coded as a camera codes it: no B pictures, a
  // key picture every two seconds, 4 Mbit/s.
  if (RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=25", "-t", std::to_string(seconds), "-c:v", "libx264", "-preset",
                  "veryfast", "-bf", "0", "-g", "50", "-b:v", "4M", "-pix_fmt", "yuv420p", file}) != 0 ||
      RunCommand({"mkdir", "-p", home}) != 0) {
    bench::Failed(measure, "ffmpeg cannot make the file");
    return 1;
  }

  // ffmpeg paced at the file's rate (-re) shows what decoding in time, with
  // the waits between pictures, costs the same decoder: reported, no goal.
  std::vector<double> player_cpu, ffmpeg_cpu, paced_cpu, ratios;
  for (int run = 0; run < runs; ++run) {
    std::string why;
    const double player = PlayOnce(file, home, seconds, &why);
    if (player < 0) {
      bench::Failed(measure, why);
      bench::RemoveScratch(dir);
      return 1;
    }
    double ffmpeg = 0;
    if (RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", file, "-f", "null", "-"},
                   &ffmpeg) != 0 ||
        ffmpeg <= 0) {
      bench::Failed(measure, "ffmpeg cannot decode the file");
      bench::RemoveScratch(dir);
      return 1;
    }
    double paced = 0;
    if (RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-threads", "1", "-i", file, "-f", "null", "-"},
                   &paced) != 0)
      paced = 0;
    std::printf("  ffmpeg -threads 1: %.2f s; ratio %.2f; ffmpeg -re -threads 1: %.2f s\n", ffmpeg, player / ffmpeg,
                paced);
    std::fflush(stdout);
    player_cpu.push_back(player);
    ffmpeg_cpu.push_back(ffmpeg);
    if (paced > 0) paced_cpu.push_back(paced);
    ratios.push_back(player / ffmpeg);
  }
  bench::RemoveScratch(dir);
  std::printf("%d s of 1080p25 H.264, %d runs: player %.2f s, ffmpeg %.2f s (medians); ratios %.2f to %.2f\n", seconds,
              runs, bench::Median(player_cpu), bench::Median(ffmpeg_cpu),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  if (!paced_cpu.empty())
    std::printf("player / ffmpeg paced at the file's rate (-re): %.2f (medians; ffmpeg paced %.2f s)\n",
                bench::Median(player_cpu) / bench::Median(paced_cpu), bench::Median(paced_cpu));
  bench::Verdict(measure, bench::Median(player_cpu) / bench::Median(ffmpeg_cpu), bench::Goal::kAtMost, kGoal);
  return 0;
}
