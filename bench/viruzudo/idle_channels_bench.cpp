// Players that have nothing to do must cost nothing: 64 live channels started
// and given no data, and 64 file players paused on a picture they showed
// (they wait, and show it again only when asked), both those read by a thread
// of their own and those paced by a timer, each over a few seconds of
// the process's processor time. A decoder thread that spins or wakes without
// work shows here.
//
//   viruzudo_idle_bench [seconds]    (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_verdict.h"
#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "xj_viruzudo.h"

namespace {

constexpr int kChannels = 64;
constexpr QZ_MEDIA_WINDOW kNoWindow = nullptr;

double IdleLoad(int seconds) {
  const double cpu0 = bench::ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (bench::ProcessCpuSeconds() - cpu0) / seconds;
}

// The load of 64 file players of `model` paused in the middle of a
// recording; below 0 when one did not start.
double PausedFileLoad(uint32_t model, int seconds) {
  const int channel = 0;
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  mkstream::HeaderOptions h;
  mkstream::SetModel(h, model);
  const std::string dir = palomer::test::ScratchDir("idle_channels_bench");
  const std::string path = dir + "/recording.264";
  mkstream::WriteFile(path, mkstream::MakeRecordedFile(h, units, {}, {}).bytes);
  // A file player needs a window to play into: a memory sink each, which
  // keeps no pictures. Each is paused once it has shown a picture, so the
  // paused players have a picture to show again.
  std::vector<void*> files;
  std::vector<QZ_MEDIA_WINDOW> windows;
  std::vector<std::shared_ptr<platform::display::MemorySink>> sinks;
  bool started = true;
  for (int i = 0; i < kChannels && started; ++i) {
    files.push_back(QZ_DVR_MEDIA_OpenFileDecoderRP3(path.c_str(), nullptr, 0));
    sinks.push_back(std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 0));
    QZ_MEDIA_WINDOW window = platform::display::SinkRegistry::Get().Register(sinks.back());
    windows.push_back(window);
    started = files.back() && QZ_DVR_MEDIA_StartPlay(files.back(), &window, 1, &channel, 1, 0) == 0 &&
              sinks.back()->WaitFor(1, std::chrono::seconds(30));
    if (files.back()) QZ_DVR_MEDIA_PCPause(files.back(), 1);
  }
  double load = -1;
  if (started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int presented = 0, repeated = 0;
    for (const auto& s : sinks) presented -= s->count(), repeated -= s->repeats();
    load = IdleLoad(seconds);
    for (const auto& s : sinks) presented += s->count(), repeated += s->repeats();
    std::printf("paused players of model %08x: %d pictures presented, %d of them repeated unchanged\n", model,
                presented, repeated);
  }
  for (void* d : files)
    if (d) QZ_DVR_MEDIA_CloseDecoder(d);
  for (QZ_MEDIA_WINDOW w : windows) platform::display::SinkRegistry::Get().Unregister(w);
  bench::RemoveScratch(dir);
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int channel = 0;

  // Live channels waiting for data.
  std::vector<void*> live;
  for (int i = 0; i < kChannels; ++i) {
    live.push_back(QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 1, 0));
    QZ_MEDIA_WINDOW window = kNoWindow;
    if (!live.back() || QZ_DVR_MEDIA_StartPlay(live.back(), &window, 1, &channel, 1, i % 4) != 0) {
      bench::Failed("64 idle live channels, CPU", "a channel did not start");
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double live_load = IdleLoad(seconds);
  for (void* d : live) QZ_DVR_MEDIA_CloseDecoder(d);

  // File players of both pacings: read by a thread of their own, and fed on
  // the ticks of a timer.
  const double read_load = PausedFileLoad(0x01000207, seconds);
  const double tick_load = PausedFileLoad(0x01000104, seconds);
  if (read_load < 0 || tick_load < 0) {
    bench::Failed("64 paused file players, CPU", "a player did not start");
    return 1;
  }

  // Nothing to do: together under 1 % of one core.
  bench::Verdict("64 idle live channels, CPU", 100 * live_load, bench::Goal::kAtMost, 1.0, " % core");
  bench::Verdict("64 paused file players, CPU", 100 * read_load, bench::Goal::kAtMost, 1.0, " % core");
  bench::Verdict("64 paused timer-paced file players, CPU", 100 * tick_load, bench::Goal::kAtMost, 1.0,
                 " % core");
  return 0;
}
