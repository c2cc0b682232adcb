// What live playback costs, measured in the same run as a baseline:
//   - per frame, decode + convert + present (the player's work for one
//     picture: the H.264 wrapper, the display's conversion for a sink that
//     takes YUY2 or 24-bit pixels, a sink that takes the picture) against plain
//     libavcodec decoding of the same access units, for D1 and 1080p;
//     the ratio is printed, and from it the D1 channels at 25 frames per
//     second one core sustains;
//   - resident memory per playing channel (16 D1 channels playing);
//   - CPU time of 16 started channels given no data, over one second.
// Build it in a release configuration for figures that mean anything.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "display/sink_registry.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/video_decoder.h"
#include "viruzudo/video_display.h"

namespace {

using Units = std::vector<mkstream::AccessUnit>;

const Units& UnitsOf(const std::string& fixture) {
  static std::map<std::string, Units> cache;
  auto& u = cache[fixture];
  if (u.empty()) u = mkstream::ReadAccessUnits(palomer::test::Fixture(fixture));
  return u;
}

// A sink that takes each picture and reads one byte of each row, as a window
// that copies it would touch it.
class TouchingSink : public platform::display::VideoSink {
 public:
  explicit TouchingSink(unsigned caps) : caps_(caps) {}
  unsigned Capabilities() const override { return caps_; }
  void Present(const platform::display::Picture& p) override {
    for (int y = 0; y < p.height; ++y) sum_ += p.pixels[p.stride * y];
  }
  unsigned long sum_ = 0;

 private:
  unsigned caps_;
};

// Plain libavcodec: one single-threaded H.264 decoder, every unit in, every
// picture out.
void PlainDecode(benchmark::State& state, const std::string& fixture) {
  const Units& units = UnitsOf(fixture);
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& u : units) {
      av_new_packet(pkt, static_cast<int>(u.bytes.size()));
      std::copy(u.bytes.begin(), u.bytes.end(), pkt->data);
      avcodec_send_packet(c, pkt);
      av_packet_unref(pkt);
      while (avcodec_receive_frame(c, frame) == 0) {
        benchmark::DoNotOptimize(frame->data[0][0]);
        av_frame_unref(frame);
      }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * units.size()));
}

// The player's work per picture: the decoder wrapper, the display's
// conversion and the sink.
void DecodeConvertPresent(benchmark::State& state, const std::string& fixture, unsigned caps) {
  const Units& units = UnitsOf(fixture);
  auto sink = std::make_shared<TouchingSink>(caps);
  void* window = platform::display::SinkRegistry::Get().Register(sink);
  for (auto _ : state) {
    auto decoder = viruzudo::CreateVideoDecoder(0, viruzudo::VideoDecoder::kCodecH264, 255, 255, 4);
    viruzudo::VideoDisplay display;
    int shown_w = 0, shown_h = 0;
    for (const auto& u : units) {
      const viruzudo::PlanarPicture* p =
          viruzudo::DecodeVideo(decoder.get(), u.bytes.data(), static_cast<int>(u.bytes.size()), nullptr, nullptr);
      if (!p) continue;
      if (p->width != shown_w || p->height != shown_h) {
        display.SetPictureSize(window, p->width, p->height);
        shown_w = p->width, shown_h = p->height;
      }
      display.Present(*p);
    }
  }
  platform::display::SinkRegistry::Get().Unregister(window);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * units.size()));
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// 16 D1 channels playing through the exports (no window), fed in real time
// for two seconds: resident memory per channel.
void MemoryPerChannel(benchmark::State& state) {
  constexpr int kChannels = 16;
  const Units& units = UnitsOf("h264_704x576");
  mkstream::StreamOptions o;
  const auto stream = mkstream::MakeLiveStream(units, {}, o);
  for (auto _ : state) {
    const long before = ResidentKiB();
    std::vector<void*> decoders;
    const int channel = 0;
    QZ_MEDIA_WINDOW none = nullptr;
    for (int i = 0; i < kChannels; ++i) {
      decoders.push_back(QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 1, 0));
      QZ_DVR_MEDIA_StartPlay(decoders.back(), &none, 1, &channel, 1, 0);
    }
    const std::size_t per_tick = stream.bytes.size() / 100;  // 4 s of stream in 100 ticks of 20 ms
    for (std::size_t at = 0; at < stream.bytes.size() / 2; at += per_tick) {
      for (void* d : decoders)
        QZ_DVR_MEDIA_InputDataToDecoder(d, 0, reinterpret_cast<const char*>(stream.bytes.data() + at),
                                        static_cast<int>(std::min(per_tick, stream.bytes.size() - at)));
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    state.counters["KiB_per_channel"] = static_cast<double>(ResidentKiB() - before) / kChannels;
    for (void* d : decoders) QZ_DVR_MEDIA_CloseDecoder(d);
  }
}

// 16 channels started and given nothing: CPU time over one second.
void IdleChannels(benchmark::State& state) {
  constexpr int kChannels = 16;
  for (auto _ : state) {
    std::vector<void*> decoders;
    const int channel = 0;
    QZ_MEDIA_WINDOW none = nullptr;
    for (int i = 0; i < kChannels; ++i) {
      decoders.push_back(QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 1, 0));
      QZ_DVR_MEDIA_StartPlay(decoders.back(), &none, 1, &channel, 1, i % 4);
    }
    const double cpu0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.counters["cpu_percent_per_idle_channel"] = 100.0 * cpu / kChannels;
    for (void* d : decoders) QZ_DVR_MEDIA_CloseDecoder(d);
  }
}

// Times of the pairs, kept to print the ratios after the run.
std::map<std::string, double> seconds_per_frame;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions, the median stands for the benchmark.
    for (const auto& r : runs) {
      const auto it = r.counters.find("items_per_second");
      if (it == r.counters.end() || it->second.value <= 0) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        seconds_per_frame[name] = 1.0 / it->second.value;
      else if (r.run_type == Run::RT_Iteration && !seconds_per_frame.count(name + "#median"))
        seconds_per_frame[name] = 1.0 / it->second.value;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") seconds_per_frame[name + "#median"] = 0;
    }
  }
};

}  // namespace

BENCHMARK_CAPTURE(PlainDecode, d1, std::string("h264_704x576"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeConvertPresent, d1_yuy2, std::string("h264_704x576"), platform::display::kTakesYuy2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeConvertPresent, d1_rgb24, std::string("h264_704x576"), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainDecode, hd, std::string("h264_1920x1080"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeConvertPresent, hd_yuy2, std::string("h264_1920x1080"), platform::display::kTakesYuy2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeConvertPresent, hd_rgb24, std::string("h264_1920x1080"), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryPerChannel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleChannels)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [](const char* ours, const char* base) {
    const auto o = seconds_per_frame.find(ours), b = seconds_per_frame.find(base);
    if (o == seconds_per_frame.end() || b == seconds_per_frame.end()) return;
    std::printf("%-40s %6.3f ms/frame  plain %6.3f ms/frame  ratio %.3f\n", ours, o->second * 1e3, b->second * 1e3,
                o->second / b->second);
  };
  ratio("DecodeConvertPresent/d1_yuy2", "PlainDecode/d1");
  ratio("DecodeConvertPresent/d1_rgb24", "PlainDecode/d1");
  ratio("DecodeConvertPresent/hd_yuy2", "PlainDecode/hd");
  ratio("DecodeConvertPresent/hd_rgb24", "PlainDecode/hd");
  const auto d1 = seconds_per_frame.find("DecodeConvertPresent/d1_yuy2");
  if (d1 != seconds_per_frame.end())
    std::printf("D1 channels at 25 fps one core sustains: %.1f\n", 1.0 / (25.0 * d1->second));
  benchmark::Shutdown();
  return 0;
}
