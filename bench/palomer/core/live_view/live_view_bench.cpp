// The program's live grid against ffmpeg decoding the same streams:
//   - 16 D1 channels in the 16-window layout and 64 D1 channels in the
//     64-window layout (simulated DVRs of 16 channels each, served by this
//     parent process so their work is not counted), each channel received,
//     decoded, converted and painted by its live-view window;
//   - the baseline, one ffmpeg process decoding as many copies of the same
//     704 x 576 clip at their real rate, one thread per stream.
// Rounds alternate (program, ffmpeg, program, ...). Each side's processor
// time comes from the kernel's accounting (/proc/<pid>/stat) over the same
// kind of window after the same warm-up; the figure is the median of the
// pairs' ratios. Memory: the program's proportional set size
// (/proc/self/smaps_rollup) with 1, 4, 8 and 16 channels playing, and the
// slope of a line through them, per channel.
//
//   live_view_bench [seconds] [pairs] [16|64]   (default 10 s, 3 pairs, both; a release build)
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_program.h"
#include "bench_verdict.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "mkstream_source.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace {

constexpr int kChannelsPerDvr = 16;
constexpr int kWarmUpSeconds = 4;
constexpr int kRampSettleSeconds = 3;
constexpr double kFramesPerSecond = 25;

long SmapsPssKb() {
  std::ifstream in("/proc/self/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return -1;
}

// Runs the program's event loop for `ms`, as its own loop would run.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Child: the program with its main window, the DVRs given as port pairs and
// `channels` live-view windows in the layout of that many. Prints
// "pss <channels> <kB>" while ramping up (with --ramp), then "ready", then
// after the warm-up and after the window "mark <presented> <shown>".
int RunProgram(int channels, bool ramp, int seconds, const std::vector<std::pair<int, int>>& dvrs) {
  int argc = 1;
  char name[] = "live_view_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  bench::BenchProgram program;
  if (!program.Open("live_view_bench", channels)) return 3;
  CBrenvikDlg* main = &program.main();

  std::vector<CDevice*> devices;
  for (const auto& [port, rpc] : dvrs) {
    CDevice* dvr = main->Sessions().Connector().OpenDvrDevice("127.0.0.1", port, "admin", "admin", rpc);
    if (!dvr || dvr->GetChannelCount() != kChannelsPerDvr) return 4;
    devices.push_back(dvr);
  }
  int started = 0;
  auto start_up_to = [&](int n) {
    for (; started < n; ++started) {
      CDlgVideoOutput* w = main->Grid().VideoWindow(started);
      w->SetCaption(QStringLiteral("DVR_Ch%1").arg(started + 1, 2, 10, QLatin1Char('0')));
      if (w->StartChannel(devices[started / kChannelsPerDvr], started % kChannelsPerDvr, 0, "admin", "admin") != 0)
        return false;
    }
    return true;
  };
  if (ramp) {
    for (int n : {1, 4, 8, 16}) {
      if (n > channels) break;
      if (!start_up_to(n)) return 5;
      Pump(kRampSettleSeconds * 1000);
      std::printf("pss %d %ld\n", n, SmapsPssKb());
      std::fflush(stdout);
    }
  }
  if (!start_up_to(channels)) return 5;
  std::printf("ready\n");
  std::fflush(stdout);
  auto mark = [&] {
    long presented = 0, shown = 0;
    for (int ch = 0; ch < channels; ++ch) {
      presented += main->Grid().VideoWindow(ch)->Sink()->Presented();
      shown += main->Grid().VideoWindow(ch)->Sink()->Delivered();
    }
    std::printf("mark %ld %ld\n", presented, shown);
    std::fflush(stdout);
  };
  Pump(kWarmUpSeconds * 1000);
  mark();
  Pump(seconds * 1000);
  mark();
  for (int ch = 0; ch < channels; ++ch) main->Grid().VideoWindow(ch)->ClearWindow();
  return 0;
}

struct Round {
  bool ok = false;
  double load = 0;           // processor seconds per second over the window
  double pictures_rate = 0;  // pictures presented per second per channel (program)
  double shown_rate = 0;
  std::vector<std::pair<int, long>> pss;
};

Round ProgramRound(const std::string& self, int channels, bool ramp, int seconds,
                   const std::vector<std::pair<int, int>>& dvrs) {
  Round r;
  std::vector<std::string> args = {self, "--program", std::to_string(channels), ramp ? "1" : "0",
                                   std::to_string(seconds)};
  for (const auto& [port, rpc] : dvrs) args.insert(args.end(), {std::to_string(port), std::to_string(rpc)});
  bench::Child child;
  if (!child.Start(args)) return r;
  double cpu0 = 0, t0 = 0;
  long presented0 = 0, shown0 = 0;
  int marks = 0;
  for (std::string line; !(line = child.Line()).empty();) {
    int n = 0;
    long kb = 0, presented = 0, shown = 0;
    if (std::sscanf(line.c_str(), "pss %d %ld", &n, &kb) == 2) {
      r.pss.emplace_back(n, kb);
    } else if (std::sscanf(line.c_str(), "mark %ld %ld", &presented, &shown) == 2) {
      const double cpu = bench::ProcessCpuOf(child.pid());
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      if (marks++ == 0) {
        cpu0 = cpu, t0 = t, presented0 = presented, shown0 = shown;
      } else {
        const double wall = t - t0;
        r.load = (cpu - cpu0) / wall;
        r.pictures_rate = static_cast<double>(presented - presented0) / wall / channels;
        r.shown_rate = static_cast<double>(shown - shown0) / wall / channels;
      }
    }
  }
  const int status = child.Finish(false);
  r.ok = status == 0 && marks == 2;
  if (!r.ok) std::fprintf(stderr, "the program's round failed (status %d)\n", status);
  return r;
}

Round FfmpegRound(const std::string& clip, int channels, int seconds) {
  Round r;
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
  const int total = kWarmUpSeconds + seconds + 30;
  for (int i = 0; i < channels; ++i)
    args.insert(args.end(), {"-threads", "1", "-re", "-stream_loop", "-1", "-t", std::to_string(total), "-i", clip});
  for (int i = 0; i < channels; ++i)
    args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-threads", "1", "-f", "null", "-"});
  bench::Child child;
  if (!child.Start(args)) return r;
  std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
  const double cpu0 = bench::ProcessCpuOf(child.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = bench::ProcessCpuOf(child.pid());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.ok = cpu0 >= 0 && cpu1 >= 0 && child.Running();
  child.Finish(true);
  r.load = (cpu1 - cpu0) / wall;
  return r;
}

// Least-squares slope of kB against channels, in MB (10^6 bytes) per channel.
double SlopeMb(const std::vector<std::pair<int, long>>& points) {
  if (points.size() < 2) return -1;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [n, kb] : points) sx += n, sy += kb, sxx += double(n) * n, sxy += double(n) * kb;
  const double k = static_cast<double>(points.size());
  const double slope_kb = (k * sxy - sx * sy) / (k * sxx - sx * sx);
  return slope_kb * 1024 / 1e6;
}

void Grid(const std::string& self, const std::string& clip, std::shared_ptr<dvrsim::LiveMedia> media, int channels,
          int seconds, int pairs) {
  const std::string measure = std::to_string(channels) + " D1 grid CPU / ffmpeg";
  std::vector<std::unique_ptr<dvrsim::DvrSim>> sims;
  std::vector<std::pair<int, int>> dvrs;
  for (int i = 0; i < channels / kChannelsPerDvr; ++i) {
    dvrsim::DvrSimConfig config;
    config.channels = kChannelsPerDvr;
    config.type = 150;
    config.sub_type = 20;  // opens with stream-type code 0x02079614: 16 channels
    config.log_streams = false;
    config.live_source = dvrsim::MkstreamSourceFactory(media);
    sims.push_back(std::make_unique<dvrsim::DvrSim>(config));
    if (!sims.back()->Start()) return bench::Failed(measure, "simulator did not start");
    dvrs.emplace_back(sims.back()->port(), sims.back()->rpc_port());
  }
  const bool ramp = channels == 16;
  std::vector<double> ratios, slopes;
  double min_rate = 1e9, min_shown = 1e9;
  for (int pair = 0; pair < pairs; ++pair) {
    const Round p = ProgramRound(self, channels, ramp, seconds, dvrs);
    const Round f = FfmpegRound(clip, channels, seconds);
    if (!p.ok || !f.ok || f.load <= 0) return bench::Failed(measure, "a round failed");
    std::printf("  pair %d: program %.3f CPU s/s (%.1f pictures/s per channel presented, %.1f shown), ffmpeg %.3f, "
                "ratio %.3f\n",
                pair + 1, p.load, p.pictures_rate, p.shown_rate, f.load, p.load / f.load);
    std::fflush(stdout);
    ratios.push_back(p.load / f.load);
    min_rate = std::min(min_rate, p.pictures_rate);
    min_shown = std::min(min_shown, p.shown_rate);
    if (ramp) {
      for (const auto& [n, kb] : p.pss) std::printf("    PSS with %2d channels: %.1f MB\n", n, kb * 1024 / 1e6);
      slopes.push_back(SlopeMb(p.pss));
    }
  }
  for (auto& s : sims) s->Stop();
  // The program must have shown the streams, not skipped them.
  if (min_rate < 0.95 * kFramesPerSecond)
    return bench::Failed(measure, "only " + std::to_string(min_rate) + " pictures/s per channel presented");
  // ... and painted at least half of them (the newest wins when the window's
  // thread is busy, so some may be skipped).
  if (min_shown < 0.5 * kFramesPerSecond)
    return bench::Failed(measure, "only " + std::to_string(min_shown) + " pictures/s per channel shown");
  bench::Verdict(measure, bench::Median(ratios), bench::Goal::kAtMost, 1.25);
  if (ramp) bench::Verdict("memory per channel (PSS slope)", bench::Median(slopes), bench::Goal::kAtMost, 8.0, " MB");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "--program") == 0) {
    std::vector<std::pair<int, int>> dvrs;
    for (int i = 5; i + 1 < argc; i += 2) dvrs.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    return RunProgram(std::atoi(argv[2]), std::atoi(argv[3]) != 0, std::atoi(argv[4]), dvrs);
  }
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 10;
  const int pairs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 3;
  const int only = argc > 3 ? std::atoi(argv[3]) : 0;
  signal(SIGPIPE, SIG_IGN);

  const std::string clip = palomer::test::Fixture("h264_704x576");
  const std::string sound = palomer::test::Fixture("g711u_8k");
  if (clip.empty() || sound.empty()) return 2;
  auto media = dvrsim::LoadLiveMedia(clip, sound);
  if (!media) return 2;
  media->model_code = 0x01000207;
  media->stream_type_code = 0x02079614;  // 16 channels
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 2;

  // The raw clip in a container ffmpeg can loop (its own demuxer cannot seek
  // back in a raw H.264 file).
  const std::string scratch = palomer::test::ScratchDir("live_view_bench_clip");
  bench::UseOffscreenFullHdScreen(scratch + "/screen.json");
  const std::string looped = scratch + "/clip.mkv";
  if (palomer::test::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-r", "25",
                                       "-i", clip, "-c", "copy", looped}) != 0)
    return 2;
  std::printf("D1 channels (704 x 576, 25 fps), windows of %d s after %d s, %d pairs\n", seconds, kWarmUpSeconds,
              pairs);
  if (only == 0 || only == 16) Grid(self, looped, media, 16, seconds, pairs);
  if (only == 0 || only == 64) Grid(self, looped, media, 64, seconds, pairs);
  bench::RemoveScratch(scratch);
  return 0;
}
