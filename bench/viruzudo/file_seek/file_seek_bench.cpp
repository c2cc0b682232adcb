// Seeking in a ten-minute recorded file (15000 D1 pictures, a key frame every
// 25): the time from a byte seek (QZ_DVR_MEDIA_PCSetPos) to the first picture
// shown from the new place, less the time plain libavcodec takes to decode
// one group of pictures (a key frame and the 24 after it) measured between
// the seeks of the same run. Each seek comes while the file plays, at a
// random moment of the picture rhythm. The figures are the 95th percentile
// and the largest of those differences.
//
//   viruzudo_file_seek_bench [seeks]     (default 60)
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_plain_decoder.h"
#include "bench_verdict.h"
#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/include/xj_viruzudo.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPictures = 15000;  // ten minutes at 25 per second
constexpr int kGroup = 25;

const std::vector<mkstream::AccessUnit>& Units() {
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_704x576"));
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
std::vector<uint8_t> Planes(const AVFrame& f) {
  std::vector<uint8_t> out;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? (f.width + 1) / 2 : f.width, h = p ? (f.height + 1) / 2 : f.height;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(), f.data[p] + y * f.linesize[p], f.data[p] + y * f.linesize[p] + w);
  }
  return out;
}

const HourFile& Hour() {
  static const HourFile file = [] {
    HourFile f;
    bench::PlainDecoder d;
    for (const auto& u : Units()) d.Decode(u.bytes, [&](const AVFrame& fr) { f.md5s.push_back(Md5(Planes(fr))); });
    std::vector<mkstream::AccessUnit> video;
    video.reserve(kPictures);
    while (video.size() < kPictures) video.insert(video.end(), Units().begin(), Units().end());
    video.resize(kPictures);
    mkstream::HeaderOptions h;
    mkstream::SetModel(h, 0x01000207);
    const mkstream::Stream s = mkstream::MakeRecordedFile(h, video, {}, {});
    f.path = palomer::test::ScratchDir("file_seek_bench") + "/ten_minutes.264";
    mkstream::WriteFile(f.path, s.bytes);
    f.size = static_cast<int64_t>(s.bytes.size());
    for (const auto& c : s.chunks)
      if (c.kind == mkstream::WrittenChunk::Kind::kKeyVideo)
        f.keys.emplace_back(static_cast<int64_t>(c.offset), c.access_unit % Units().size());
    return f;
  }();
  return file;
}

// Plain decoding of one group of pictures, milliseconds.
double GroupMs(bench::PlainDecoder& d) {
  const auto t0 = Clock::now();
  int pictures = 0;
  for (int i = 0; i < kGroup; ++i) pictures += d.Decode(Units()[static_cast<std::size_t>(i)].bytes);
  const std::chrono::duration<double, std::milli> t = Clock::now() - t0;
  return pictures == kGroup ? t.count() : -1;
}

// The sink's pictures, by MD5 and time.
struct Shown {
  std::mutex lock;
  std::condition_variable more;
  std::string last;
  Clock::time_point at;
  int count = 0;
};

// Seeks while the file plays, each timed to the first picture from the new
// place, a plain group decode between each two; false when a seek failed.
bool Measure(int seeks, std::vector<double>* seek_ms, std::vector<double>* group_ms) {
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
  bool ok = d && QZ_DVR_MEDIA_StartPlay(d, &window, 1, &channel, 1, 0) == 0;
  if (ok) {
    std::unique_lock<std::mutex> g(shown.lock);
    ok = shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.count > 0; });
  }
  bench::PlainDecoder plain;
  std::mt19937_64 random(1);
  for (int i = 0; ok && i < seeks; ++i) {
    const double group = GroupMs(plain);
    if (group < 0) ok = false;
    group_ms->push_back(group);
    const int64_t target = static_cast<int64_t>(random() % static_cast<uint64_t>(f.size - 4000000));
    const auto key = std::lower_bound(f.keys.begin(), f.keys.end(), std::make_pair(target, std::size_t{0}));
    const std::string& want = f.md5s[key->second];
    const auto t0 = Clock::now();
    QZ_DVR_MEDIA_PCSetPos(d, static_cast<int>(target), nullptr, 0, 0);
    std::unique_lock<std::mutex> g(shown.lock);
    if (!shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.last == want && shown.at > t0; })) {
      ok = false;
      break;
    }
    seek_ms->push_back(std::chrono::duration<double, std::milli>(shown.at - t0).count());
    // Playback goes on a few pictures, and the next seek comes at any moment
    // of the picture rhythm, as an operator's would (not timed).
    const int shown_at_seek = shown.count;
    shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.count >= shown_at_seek + 3; });
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  }
  if (d) QZ_DVR_MEDIA_CloseDecoder(d);
  platform::display::SinkRegistry::Get().Unregister(window);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int seeks = argc > 1 ? std::max(20, std::atoi(argv[1])) : 60;
  Hour();  // the file and the reference pictures before any timing
  std::vector<double> seek_ms, group_ms;
  const bool ok = Measure(seeks, &seek_ms, &group_ms);
  bench::RemoveScratch(std::filesystem::path(Hour().path).parent_path().string());
  if (!ok) {
    bench::Failed("byte seek less one group decode, p95", "a seek showed no picture");
    return 1;
  }
  const double group = bench::Median(group_ms);
  std::vector<double> over;
  for (double s : seek_ms) over.push_back(s - group);
  std::printf("%d byte seeks in 10 min of D1: seek to first picture median %.2f ms, one group decoded %.2f ms; "
              "seek less group: p95 %.2f ms, largest %.2f ms\n",
              seeks, bench::Median(seek_ms), group, bench::Percentile(over, 0.95),
              *std::max_element(over.begin(), over.end()));
  bench::Verdict("byte seek less one group decode, p95", bench::Percentile(over, 0.95), bench::Goal::kAtMost, 20,
                 " ms");
  return 0;
}
