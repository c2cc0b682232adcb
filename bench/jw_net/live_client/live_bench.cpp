// Receive CPU per stream of our RTSP/TCP client against
//   ffmpeg -rtsp_transport tcp -i URL -c copy -f null -
// on the same stream in the same run, and the time from a stream start to
// its first frame against ffmpeg's time to its first packet. Both sides run
// as processes of their own and are measured the same way (CPU from the
// kernel's accounting of the finished process, time from spawn to exit).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_verdict.h"
#include "jw_net/live_client/stream_session.h"
#include "support/fixtures.h"
#include "support/netns.h"
#include "support/rtsp_peer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class CountingEvents : public jwnet::live::LiveEvents {
 public:
  void OnData(int type, const uint8_t*, std::size_t size, uint32_t, const jwnet::live::LiveMediaInfo&) override {
    if (type == 1) {
      frames.fetch_add(1);
      bytes.fetch_add(size);
    }
  }
  void OnMessage(int, const uint8_t*, std::size_t, uint32_t) override {}
  void OnLost() override { lost = true; }
  void OnNotify(int, bool, const jwnet::live::LiveMediaInfo*) override {}
  std::atomic<long> frames{0};
  std::atomic<long> bytes{0};
  std::atomic<bool> lost{false};
};

jwnet::live::LiveLogin RtspLogin() {
  jwnet::live::LiveLogin l;
  l.address = "127.0.0.1";
  l.port = 554;
  l.user = "admin";
  l.password = "admin";
  l.stream_protocol = jwnet::live::kProtocolRtsp;
  l.transport = 0;
  return l;
}

// Child: `streams` sessions of channel 0 sub-stream (/12). Prints "first"
// once every session has its first video frame, then after `seconds` more
// "end" and the frames each session received since its first.
int ChildStream(int streams, int seconds) {
  std::vector<std::unique_ptr<CountingEvents>> events;
  std::vector<std::unique_ptr<jwnet::live::StreamSession>> sessions;
  for (int i = 0; i < streams; ++i) {
    events.push_back(std::make_unique<CountingEvents>());
    sessions.push_back(std::make_unique<jwnet::live::StreamSession>(RtspLogin(), 0, 1, events.back().get()));
    if (sessions.back()->Start(1, nullptr) != 0) return 2;
  }
  const auto limit = Clock::now() + std::chrono::seconds(30);
  auto all_started = [&] {
    for (auto& e : events)
      if (e->frames == 0) return false;
    return true;
  };
  while (!all_started()) {
    if (Clock::now() > limit) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<long> first;
  for (auto& e : events) first.push_back(e->frames);
  std::printf("first\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::string end = "end";
  for (std::size_t i = 0; i < events.size(); ++i) {
    end += ' ';
    end += std::to_string(events[i]->frames - first[i]);
  }
  std::printf("%s\n", end.c_str());
  std::fflush(stdout);
  for (auto& s : sessions) s->Close();
  return 0;
}

// Child: one session until its first video frame.
int ChildFirst() {
  CountingEvents events;
  jwnet::live::StreamSession s(RtspLogin(), 0, 1, &events);
  if (s.Start(1, nullptr) != 0) return 2;
  while (events.frames == 0 && !events.lost) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return events.frames > 0 ? 0 : 3;
}

struct Run {
  double cpu_s = 0;   // user + system of all the processes
  double wall_s = 0;  // spawn of the first to exit of the last
  bool ok = true;
};

// Runs the commands at once and waits for all of them.
Run RunAll(const std::vector<std::vector<std::string>>& commands) {
  Run run;
  const auto start = Clock::now();
  std::vector<pid_t> pids;
  for (const auto& c : commands) {
    std::vector<char*> argv;
    for (const auto& a : c) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
  }
  for (pid_t pid : pids) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu_s += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  run.ok = run.ok && pids.size() == commands.size();
  return run;
}

struct Received {
  bool ok = false;
  double cpu_s = 0;                // from the first frame on
  std::vector<long> frames;        // per stream, from its first frame on
};

// Ours: one process with every stream; processor time from the moment all
// have their first frame to `seconds` later.
Received Ours(const std::string& exe, int streams, int seconds) {
  Received r;
  bench::Child child;
  if (!child.Start({exe, "--child-stream", std::to_string(streams), std::to_string(seconds)})) return r;
  double cpu0 = -1;
  for (std::string line; !(line = child.Line()).empty();) {
    if (line.rfind("first", 0) == 0) {
      cpu0 = bench::ProcessCpuOf(child.pid());
    } else if (line.rfind("end", 0) == 0) {
      r.cpu_s = bench::ProcessCpuOf(child.pid()) - cpu0;
      std::istringstream in(line.substr(3));
      for (long f; in >> f;) r.frames.push_back(f);
    }
  }
  r.ok = child.Finish(false) == 0 && cpu0 >= 0 && static_cast<int>(r.frames.size()) == streams;
  return r;
}

// ffmpeg: one process per stream, copying to nothing; its progress report
// (every 0.1 s) tells when its first frame came, and its processor time is
// taken from there to `seconds` later.
Received Ffmpeg(const std::string& url, int streams, int seconds) {
  Received r;
  std::vector<std::thread> threads;
  std::vector<double> cpu(static_cast<std::size_t>(streams), -1);
  r.frames.assign(static_cast<std::size_t>(streams), -1);
  for (int i = 0; i < streams; ++i) {
    threads.emplace_back([&, i] {
      bench::Child child;
      if (!child.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url, "-c", "copy",
                        "-f", "null", "-", "-progress", "pipe:1", "-stats_period", "0.1"}))
        return;
      double cpu0 = -1;
      long frames0 = 0;
      Clock::time_point t0;
      for (std::string line; !(line = child.Line()).empty();) {
        long frames = 0;
        if (std::sscanf(line.c_str(), "frame=%ld", &frames) != 1 || frames <= 0) continue;
        if (cpu0 < 0) {
          cpu0 = bench::ProcessCpuOf(child.pid());
          frames0 = frames;
          t0 = Clock::now();
        } else if (Clock::now() - t0 >= std::chrono::seconds(seconds)) {
          cpu[static_cast<std::size_t>(i)] = bench::ProcessCpuOf(child.pid()) - cpu0;
          r.frames[static_cast<std::size_t>(i)] = frames - frames0;
          break;
        }
      }
      child.Finish(true);
    });
  }
  for (auto& t : threads) t.join();
  r.ok = true;
  for (int i = 0; i < streams; ++i) {
    r.ok = r.ok && cpu[static_cast<std::size_t>(i)] >= 0;
    r.cpu_s += cpu[static_cast<std::size_t>(i)];
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child-stream") == 0) return ChildStream(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc >= 2 && std::strcmp(argv[1], "--child-first") == 0) return ChildFirst();

  int streams = 8;
  int seconds = 20;
  int rounds = 7;
  std::string fixture = "h264_1920x1080";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--streams") == 0) streams = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fixture") == 0) fixture = argv[i + 1];
  }
  std::string why;
  if (!palomer::test::InPrivateNetns(&why)) {
    std::fprintf(stderr, "run me through tests/support/netns-run.sh (RTSP needs port 554): %s\n", why.c_str());
    return 1;
  }
  palomer::test::RtspPeer peer;
  palomer::test::RtspPeer::Options options;
  options.port = 554;
  options.camera_mounts = true;
  options.file = palomer::test::Fixture(fixture);
  if (!peer.Start(options)) {
    std::fprintf(stderr, "the RTSP peer did not start\n");
    return 1;
  }
  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  if (readlink(self.c_str(), exe, sizeof exe - 1) <= 0) return 1;
  const std::string url = "rtsp://127.0.0.1:554/12";

  // Receive cost: both sides at once, so they share the machine's state.
  const std::string measure = "RTSP receive CPU / ffmpeg";
  Received ffmpeg_side;
  std::thread ffmpeg_thread([&] { ffmpeg_side = Ffmpeg(url, streams, seconds); });
  const Received ours = Ours(exe, streams, seconds);
  ffmpeg_thread.join();
  if (!ours.ok || !ffmpeg_side.ok) {
    bench::Failed(measure, "a receiving process failed");
  } else {
    // Each stream must have been received whole: at least 95 % of the
    // pictures sent at 25 per second.
    const long expected = 25L * seconds;
    long least = expected;
    for (long f : ours.frames) least = std::min(least, f);
    const double ours_cpu = ours.cpu_s / streams / seconds * 1000;
    const double ffmpeg_cpu = ffmpeg_side.cpu_s / streams / seconds * 1000;
    std::printf("receive CPU per stream (RTSP/TCP, %s at 25 fps, %d streams, %d s from the first frame):\n",
                fixture.c_str(), streams, seconds);
    std::printf("  ours %.2f ms/s (fewest frames of a stream %ld of %ld), ffmpeg -c copy %.2f ms/s\n", ours_cpu, least,
                expected, ffmpeg_cpu);
    if (least < expected * 95 / 100)
      bench::Failed(measure, "a stream lost frames: " + std::to_string(least) + " of " + std::to_string(expected));
    else
      bench::Verdict(measure, ours_cpu / ffmpeg_cpu, bench::Goal::kAtMost, 1.0);
  }

  // Start-up: process spawn to first frame (ours) and to first packet (ffmpeg).
  std::vector<double> ours_first;
  std::vector<double> ffmpeg_first;
  for (int r = 0; r < rounds; ++r) {
    const Run o = RunAll({{exe, "--child-first"}});
    const Run f = RunAll({{"ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url,
                           "-frames:v", "1", "-c", "copy", "-f", "null", "-"}});
    if (o.ok) ours_first.push_back(o.wall_s * 1000);
    if (f.ok) ffmpeg_first.push_back(f.wall_s * 1000);
  }
  const double o = bench::Median(ours_first);
  const double f = bench::Median(ffmpeg_first);
  std::printf("time to the first frame (median of %d, process spawn to exit):\n", rounds);
  std::printf("  ours %.1f ms, ffmpeg %.1f ms, ratio %.3f\n", o, f, f > 0 ? o / f : 0);
  return 0;
}
