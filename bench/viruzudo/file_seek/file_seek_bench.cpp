// Seeking in a one-hour recorded file (90000 pictures of 352 x 288, a key
// frame every 25): the time from a byte seek (QZ_DVR_MEDIA_PCSetPos) to the
// first picture shown from the new place, against the time plain libavcodec
// takes to decode one group of pictures (a key frame and the 24 after it) in
// the same run. Each seek comes while the file plays, at a random moment of
// the picture rhythm. The summary prints the ratio seek / group.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/include/xj_viruzudo.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPictures = 90000;  // one hour at 25 per second
constexpr int kGroup = 25;

const std::vector<mkstream::AccessUnit>& Units() {
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  return units;
}

std::string Md5(const std::vector<uint8_t>& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", d[i]);
    hex += two;
  }
  return hex;
}

struct HourFile {
  std::string path;
  std::vector<std::pair<int64_t, std::size_t>> keys;  // offset, picture index in the fixture
  int64_t size = 0;
  std::vector<std::string> md5s;  // of the fixture's pictures, by libavcodec
};

// Tight Y, U, V planes of a decoded frame.
std::vector<uint8_t> Planes(const AVFrame* f) {
  std::vector<uint8_t> out;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? (f->width + 1) / 2 : f->width, h = p ? (f->height + 1) / 2 : f->height;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(), f->data[p] + y * f->linesize[p], f->data[p] + y * f->linesize[p] + w);
  }
  return out;
}

// One H.264 decoder of libavcodec, single-threaded as the players' are.
struct PlainDecoder {
  AVCodecContext* c = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  PlainDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
  }
  ~PlainDecoder() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
  }
  template <typename Each>
  void Decode(const mkstream::AccessUnit& u, Each&& each) {
    av_new_packet(pkt, static_cast<int>(u.bytes.size()));
    std::memcpy(pkt->data, u.bytes.data(), u.bytes.size());
    avcodec_send_packet(c, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(c, frame) == 0) {
      each(frame);
      av_frame_unref(frame);
    }
  }
};

const HourFile& Hour() {
  static const HourFile file = [] {
    HourFile f;
    PlainDecoder d;
    for (const auto& u : Units()) d.Decode(u, [&](const AVFrame* fr) { f.md5s.push_back(Md5(Planes(fr))); });
    std::vector<mkstream::AccessUnit> video;
    video.reserve(kPictures);
    while (video.size() < kPictures) video.insert(video.end(), Units().begin(), Units().end());
    video.resize(kPictures);
    mkstream::HeaderOptions h;
    mkstream::SetModel(h, 0x01000207);
    const mkstream::Stream s = mkstream::MakeRecordedFile(h, video, {}, {});
    f.path = palomer::test::ScratchDir("file_seek_bench") + "/hour.264";
    mkstream::WriteFile(f.path, s.bytes);
    f.size = static_cast<int64_t>(s.bytes.size());
    for (const auto& c : s.chunks)
      if (c.kind == mkstream::WrittenChunk::Kind::kKeyVideo)
        f.keys.emplace_back(static_cast<int64_t>(c.offset), c.access_unit % Units().size());
    return f;
  }();
  return file;
}

double g_group_ms = 0, g_seek_ms = 0;

void BM_DecodeOneGroupPlain(benchmark::State& state) {
  PlainDecoder d;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kGroup; ++i)
      d.Decode(Units()[static_cast<std::size_t>(i)],
               [](const AVFrame* f) { benchmark::DoNotOptimize(f->data[0][0]); });
    const std::chrono::duration<double> t = Clock::now() - t0;
    state.SetIterationTime(t.count());
    g_group_ms += t.count() * 1000 / static_cast<double>(state.max_iterations);
  }
}

// The sink's pictures, by MD5 and time.
struct Shown {
  std::mutex lock;
  std::condition_variable more;
  std::string last;
  Clock::time_point at;
  int count = 0;
};

void BM_SeekToFirstPicture(benchmark::State& state) {
  const HourFile& f = Hour();
  auto sink = std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 1);
  Shown shown;
  sink->SetObserver([&](const platform::display::Picture& p) {
    const std::string m = Md5(platform::display::MemorySink::TightPlanes(p));
    std::lock_guard<std::mutex> g(shown.lock);
    shown.last = m;
    shown.at = Clock::now();
    ++shown.count;
    shown.more.notify_all();
  });
  QZ_MEDIA_WINDOW window = platform::display::SinkRegistry::Get().Register(sink);
  void* d = QZ_DVR_MEDIA_OpenFileDecoderRP3(f.path.c_str(), nullptr, 0);
  const int channel = 0;
  if (!d || QZ_DVR_MEDIA_StartPlay(d, &window, 1, &channel, 1, 0) != 0) {
    state.SkipWithError("the file does not play");
    return;
  }
  {
    std::unique_lock<std::mutex> g(shown.lock);
    shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.count > 0; });
  }
  std::mt19937_64 random(1);
  for (auto _ : state) {
    const int64_t target = static_cast<int64_t>(random() % static_cast<uint64_t>(f.size - 1000000));
    const auto key = std::lower_bound(f.keys.begin(), f.keys.end(), std::make_pair(target, std::size_t{0}));
    const std::string& want = f.md5s[key->second];
    const auto t0 = Clock::now();
    QZ_DVR_MEDIA_PCSetPos(d, static_cast<int>(target), nullptr, 0, 0);
    std::unique_lock<std::mutex> g(shown.lock);
    if (!shown.more.wait_for(g, std::chrono::seconds(10),
                             [&] { return shown.last == want && shown.at > t0; })) {
      state.SkipWithError("no picture after the seek");
      break;
    }
    const std::chrono::duration<double> t = shown.at - t0;
    state.SetIterationTime(t.count());
    g_seek_ms += t.count() * 1000 / static_cast<double>(state.max_iterations);
    // Playback goes on a few pictures, and the next seek comes at any moment
    // of the picture rhythm, as an operator's would (not timed).
    const int shown_at_seek = shown.count;
    shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.count >= shown_at_seek + 3; });
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  }
  QZ_DVR_MEDIA_CloseDecoder(d);
  platform::display::SinkRegistry::Get().Unregister(window);
}

BENCHMARK(BM_DecodeOneGroupPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SeekToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Hour();  // the file and the reference pictures before any timing
  benchmark::RunSpecifiedBenchmarks();
  if (g_group_ms > 0 && g_seek_ms > 0)
    std::printf("seek to first picture %.2f ms, one group of pictures decoded %.2f ms: ratio %.2f\n",
                g_seek_ms, g_group_ms, g_seek_ms / g_group_ms);
  benchmark::Shutdown();
  return 0;
}
