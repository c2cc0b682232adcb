// Throughput of the DVR stream recorder against a plain sequential write of
// the same bytes, measured in the same run; prints the ratio of their times.
//
// The stream: 10 s of 25 frames per second with 1080p-like frame sizes
// (a 200 KB key frame every 25 frames, 30 KB between) and G.711 audio,
// fed in blocks of 8000 bytes as the network library delivers them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "avi/avi_stream_writer.h"
#include "mkstream.h"

namespace {

constexpr size_t kBlock = 8000;

const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> bytes = [] {
    std::mt19937 rng(7);
    std::vector<mkstream::AccessUnit> units;
    for (int i = 0; i < 250; ++i) {
      mkstream::AccessUnit u;
      u.key = i % 25 == 0;
      u.bytes.resize(u.key ? 200000 : 30000);
      for (auto& b : u.bytes) b = static_cast<uint8_t>(rng() | 0x80);  // never a start code
      const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(u.key ? 0x65 : 0x41)};
      std::copy(std::begin(head), std::end(head), u.bytes.begin());
      units.push_back(std::move(u));
    }
    std::vector<int16_t> pcm(8000 * 10);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 4000);
    mkstream::HeaderOptions h;
    mkstream::SetModel(h, 0x01000608);
    h.channels = {mkstream::ChannelRecord{1, 25, 1}};
    mkstream::StreamOptions o;
    o.audio = mkstream::AudioCoding::kG711A;
    o.width = 1920, o.height = 1080;
    return mkstream::MakeRecordedFile(h, units, pcm, o).bytes;
  }();
  return bytes;
}

std::string ScratchPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + "." + std::to_string(::getpid());
}

void PlainWrite(benchmark::State& state) {
  const auto& s = Stream();
  const std::string path = ScratchPath("plain.bin");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < s.size(); at += kBlock) {
      std::fwrite(s.data() + at, 1, std::min(kBlock, s.size() - at), f);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  std::remove(path.c_str());
}

void StreamWriter(benchmark::State& state) {
  const auto& s = Stream();
  const std::string path = ScratchPath("recording.avi");
  for (auto _ : state) {
    palomer::core::avi::AviStreamWriter w(path, 0);
    w.SetStreamType(0x0501961C);
    for (size_t at = 0; at < s.size(); at += kBlock) w.Write(s.data() + at, std::min(kBlock, s.size() - at));
    if (!w.Close() || w.record().video_frames != 250) state.SkipWithError("recording incomplete");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  std::remove(path.c_str());
}

// Keeps each benchmark's time per iteration to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("PlainWrite", PlainWrite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AviStreamWriter", StreamWriter)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.times["PlainWrite"];
  const double writer = reporter.times["AviStreamWriter"];
  if (plain > 0 && writer > 0) {
    std::printf("AviStreamWriter / plain write time: %.2f (%zu stream bytes)\n", writer / plain, Stream().size());
  }
  benchmark::Shutdown();
  return 0;
}
