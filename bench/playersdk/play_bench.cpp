// CPU time of the player engine playing a 1080p25 H.264 AVI at normal speed
// into a memory sink, against `ffmpeg -threads 1 -i FILE -f null -` decoding
// the same file at the same time (one decoding thread each). Prints both CPU
// times and their ratio; the goal is at most 1.2. Build it in a release
// configuration for figures that mean anything.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "recording_files/avi_frame_writer.h"
#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "kvplayer_sdk.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

std::string MakeAvi() {
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_1920x1080"));
  const std::string path = palomer::test::ScratchDir("play_bench") + "/1080p.avi";
  palomer::recording_files::AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 1080, 1920, 0, 25};
  const int32_t audio[9] = {6, 8000, 8, 64000, 1, 1, 0, 0, 0};
  w.SetFormat(video, audio);
  for (const auto& u : units) w.WriteFrame(1, u.bytes.data(), static_cast<int>(u.bytes.size()));
  w.Close();
  return path;
}

// Starts ffmpeg on the file; its pid.
pid_t StartFfmpeg(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", path.c_str(), "-f", "null",
           "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

int main() {
  const std::string path = MakeAvi();
  auto sink = std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 0);
  void* window = platform::display::SinkRegistry::Get().Register(sink);
  uint32_t h = 0;
  QZ_PLAYER_Initialize(&h);
  QZ_PLAYER_SetDrawWnd(h, window);
  if (QZ_PLAYER_OpenFile(h, path.c_str()) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const pid_t ffmpeg = StartFfmpeg(path);
  QZ_PLAYER_Play(h, 1);
  uint32_t state = 0;
  while (QZ_PLAYER_GetState(h, 0, &state) == 0 && state != QZ_PLAYER_STATE_STOPPED)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  getrusage(RUSAGE_SELF, &after);
  int status = 0;
  rusage child{};
  wait4(ffmpeg, &status, 0, &child);
  QZ_PLAYER_Uninitialize(h);
  const double engine = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                        Seconds(before.ru_stime);
  const double baseline = Seconds(child.ru_utime) + Seconds(child.ru_stime);
  std::printf("pictures shown      %d\n", sink->count());
  std::printf("engine CPU          %.3f s\n", engine);
  std::printf("ffmpeg -threads 1   %.3f s\n", baseline);
  std::printf("ratio               %.2f (goal <= 1.2)\n", baseline > 0 ? engine / baseline : 0.0);
  return 0;
}
