// The program's live path with 16 D1 channels in the 16-window layout
// against ffmpeg decoding the same 16 streams, in the same run.
//
// The program side runs as a child process of its own: the main window, the
// device connection to a simulated DVR with 16 channels (served by this
// parent process, so the simulator's work is not counted), and the 16
// live-view windows, each receiving, decoding, scaling and painting its
// channel. After a warm-up the child measures its own processor time and
// resident memory over the run. The baseline is one ffmpeg process decoding
// the same 704 x 576 clip 16 times at its real rate (one decoding thread per
// stream, as the program's decoders use), measured by the kernel's
// accounting of the finished process.
//
//   live_view_bench [seconds]      (default 20; a release build measures best)
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app.h"
#include "core/base/data_folder.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "core/main_window/main_window.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "mkstream_source.h"
#include "support/fixtures.h"
#include "ui/message_box.h"

extern char** environ;

namespace {

constexpr int kChannels = 16;
constexpr int kWarmUpSeconds = 4;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double CpuSeconds(const rusage& u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0 && line.size() > std::strlen(key) && line[std::strlen(key)] == ':')
      return std::strtol(line.c_str() + std::strlen(key) + 1, nullptr, 10);
  return -1;
}

// Child: the program's live path for `seconds`; prints
// "cpu_s wall_s rss_before_kb rss_after_kb pictures_presented pictures_shown".
int RunProgram(int port, int rpc_port, int seconds) {
  int argc = 1;
  char name[] = "live_view_bench";
  char* argv[] = {name, nullptr};
  setenv("PALOMER_LANGUAGE", "0", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  palomer::ui::SetMessageBoxHook([](const palomer::ui::MessageRequest&) { return int(palomer::ui::kIdNo); });

  const std::string dir = palomer::test::ScratchDir("live_view_bench");
  CBrenvikApp::Folders folders{PALOMER_LANG_DIR, dir + "/data/", dir + "/config/"};
  if (!palomer::EnterDataFolder(folders.data, nullptr)) return 3;
  auto program = std::make_unique<CBrenvikApp>(folders);
  program->OpenDatabase();
  program->CurrentUser().AUTH = 0x3FF;
  std::strcpy(program->CurrentUser().USERNAME, "Admin");
  auto main = std::make_unique<CBrenvikDlg>(*program);
  main->LoadLocalPaths();
  main->OnInitDialog();
  main->OnLayout16();
  QTest::qWait(200);

  CDevice* dvr = main->Connector().OpenDvrDevice("127.0.0.1", port, "admin", "admin", rpc_port);
  if (!dvr || dvr->GetChannelCount() != kChannels) return 4;
  const long rss_before = StatusKb("VmRSS");
  for (int ch = 0; ch < kChannels; ++ch) {
    CDlgVideoOutput* w = main->VideoWindow(ch);
    w->SetCaption(QStringLiteral("DVR_Ch%1").arg(ch + 1, 2, 10, QLatin1Char('0')));
    if (w->StartDvrChannel(dvr, ch, 0, "admin", "admin") != 0) return 5;
  }
  QTest::qWait(kWarmUpSeconds * 1000);

  long presented0 = 0, shown0 = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    presented0 += main->VideoWindow(ch)->Sink()->Presented();
    shown0 += main->VideoWindow(ch)->Sink()->Delivered();
  }
  rusage start{};
  getrusage(RUSAGE_SELF, &start);
  const auto t0 = std::chrono::steady_clock::now();
  QTest::qWait(seconds * 1000);
  rusage end{};
  getrusage(RUSAGE_SELF, &end);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long rss_after = StatusKb("VmRSS");
  long presented = 0, shown = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    presented += main->VideoWindow(ch)->Sink()->Presented();
    shown += main->VideoWindow(ch)->Sink()->Delivered();
  }
  std::printf("%.3f %.3f %ld %ld %ld %ld\n", CpuSeconds(end) - CpuSeconds(start), wall, rss_before, rss_after,
              presented - presented0, shown - shown0);
  std::fflush(stdout);
  for (int ch = 0; ch < kChannels; ++ch) main->VideoWindow(ch)->ClearDvrWindow();
  main->OnClose();
  main.reset();
  program.reset();
  return 0;
}

struct ProcessRun {
  int status = -1;
  double cpu_s = 0;
  double wall_s = 0;
  long max_rss_kb = 0;
  std::string output;
};

ProcessRun Spawn(const std::vector<std::string>& args) {
  ProcessRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.cpu_s = CpuSeconds(usage);
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--program") == 0)
    return RunProgram(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  signal(SIGPIPE, SIG_IGN);

  const std::string clip = palomer::test::Fixture("h264_704x576");
  const std::string sound = palomer::test::Fixture("g711u_8k");
  if (clip.empty() || sound.empty()) return 2;
  auto media = dvrsim::LoadLiveMedia(clip, sound);
  if (!media) return 2;
  media->model_code = 0x01000207;
  media->stream_type_code = 0x02079614;  // 16 channels
  dvrsim::DvrSimConfig config;
  config.channels = kChannels;
  config.type = 150;
  config.sub_type = 20;  // opens with stream-type code 0x02079614: 16 channels
  config.log_streams = false;
  config.live_source = dvrsim::MkstreamSourceFactory(media);
  dvrsim::DvrSim dvr(config);
  if (!dvr.Start()) return 2;

  std::printf("16 D1 channels (704 x 576, 25 fps) for %d s\n", seconds);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 2;
  const ProcessRun program = Spawn({self, "--program", std::to_string(dvr.port()), std::to_string(dvr.rpc_port()),
                                    std::to_string(seconds)});
  double cpu = 0, wall = 0;
  long rss_before = 0, rss_after = 0, presented = 0, shown = 0;
  if (program.status != 0 || std::sscanf(program.output.c_str(), "%lf %lf %ld %ld %ld %ld", &cpu, &wall, &rss_before,
                                         &rss_after, &presented, &shown) != 6) {
    std::fprintf(stderr, "the program's run failed (status %d): %s\n", program.status, program.output.c_str());
    return 1;
  }
  dvr.Stop();

  // The raw clip in a container ffmpeg can loop (its own demuxer cannot
  // seek back in a raw H.264 file).
  const std::string looped = palomer::test::ScratchDir("live_view_bench_clip") + "/clip.mkv";
  if (Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-r", "25", "-i", clip, "-c", "copy",
             looped})
          .status != 0)
    return 2;
  std::vector<std::string> ffmpeg = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
  for (int i = 0; i < kChannels; ++i) {
    ffmpeg.insert(ffmpeg.end(), {"-threads", "1", "-re", "-stream_loop", "-1", "-t", std::to_string(seconds), "-i",
                                 looped});
  }
  for (int i = 0; i < kChannels; ++i)
    ffmpeg.insert(ffmpeg.end(), {"-map", std::to_string(i) + ":v", "-threads", "1", "-f", "null", "-"});
  const ProcessRun baseline = Spawn(ffmpeg);
  if (baseline.status != 0) {
    std::fprintf(stderr, "ffmpeg failed (status %d)\n", baseline.status);
    return 1;
  }

  const double program_load = cpu / wall;
  const double ffmpeg_load = baseline.cpu_s / baseline.wall_s;
  std::printf("program: %.3f CPU s per s (%.0f%% of one core), %.1f pictures/s per channel presented, %.1f shown\n",
              program_load, 100 * program_load, presented / wall / kChannels, shown / wall / kChannels);
  std::printf("program: resident %ld MB before the channels, %ld MB while playing (+%ld MB)\n", rss_before / 1024,
              rss_after / 1024, (rss_after - rss_before) / 1024);
  std::printf("ffmpeg:  %.3f CPU s per s (%.0f%% of one core) over %.1f s, %ld MB resident at most\n",
              ffmpeg_load, 100 * ffmpeg_load, baseline.wall_s, baseline.max_rss_kb / 1024);
  std::printf("ratio program / ffmpeg: CPU %.2f, memory of the live path %.2f (whole program %.2f)\n",
              program_load / ffmpeg_load, static_cast<double>(rss_after - rss_before) / baseline.max_rss_kb,
              static_cast<double>(rss_after) / baseline.max_rss_kb);
  return 0;
}
