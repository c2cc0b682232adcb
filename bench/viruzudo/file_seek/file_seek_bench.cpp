// Seeking in a ten-minute recorded file (15024 D1 pictures, a key frame
// every 25), two rows, each seek timed from the call to the first picture
// shown from the new place, less the time plain libavcodec takes to decode
// one group of pictures (a key frame and the 24 after it: an open, warm
// decoder on this thread, the same access units each time, nothing else
// done; the second of two decodes in a row), measured before each seek of
// the same row. The figures are the 95th
// percentile and the largest of those differences.
//   byte seeks (QZ_DVR_MEDIA_PCSetPos kind 0) to random offsets of a file of
//     0x01000207: playback goes on from the first key frame at or after the
//     offset.
//   time seeks (kind 2, a six-byte clock time) to random seconds, each chosen
//     so that its place in the file falls inside a group, past its key frame.
//     Only models 0x01000201, 0x01000202 and 0x01000204 seek by clock time,
//     and the library leaves their stream bytes unparsed (it cuts only the
//     H.264 group's streams into chunks), so a file of theirs shows no
//     picture. A time seek is therefore timed as its two halves, one after
//     the other within the same clock: the clock-time seek on the file under
//     an old 0x01000202 header (start and end seconds; the player goes back
//     to the key frame before the second's place), then a byte seek of the
//     playing 0x01000207 file to that key frame, to its picture on screen.
//     The two files hold the same chunks at the same offsets; they run
//     600.96 s, the old header's end second 600 s after its start, so the
//     seconds fall at every depth of their groups.
// Each seek comes while the file plays, at a random moment of the picture
// rhythm. The clock stops when the sink is handed the picture (before the
// benchmark's own checksum of it). A seek whose first picture cannot be told
// from the one the old place would have shown next is not counted.
//
//   viruzudo_file_seek_bench [seeks]     (default 60 of each kind)
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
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

// The fixture's pictures by MD5, as libavcodec decodes them.
const std::vector<std::string>& PictureMd5s() {
  static const std::vector<std::string> md5s = [] {
    std::vector<std::string> out;
    bench::PlainDecoder d;
    for (const auto& u : Units()) d.Decode(u.bytes, [&](const AVFrame& fr) { out.push_back(Md5(Planes(fr))); });
    return out;
  }();
  return md5s;
}

// A recorded file of the fixture's pictures over and over, and where its
// video chunks are.
struct RecordedFile {
  std::string dir, path;
  int64_t size = 0;
  struct Chunk {
    int64_t offset, end;
    std::size_t picture;  // index in the fixture
    bool key;
  };
  std::vector<Chunk> video;
  std::vector<std::size_t> keys;  // indexes into `video`

  // The key chunk before `offset` (its index into `video`), as the file
  // player finds it going back; -1 when none.
  int KeyBefore(int64_t offset) const {
    int found = -1;
    for (std::size_t k : keys)
      if (video[k].offset < offset) found = static_cast<int>(k);
    return found;
  }
  // The first key chunk at or after `offset`; -1 when none.
  int KeyFrom(int64_t offset) const {
    for (std::size_t k : keys)
      if (video[k].offset >= offset) return static_cast<int>(k);
    return -1;
  }
};

RecordedFile MakeFile(const std::string& name, const mkstream::HeaderOptions& header, std::size_t pictures) {
  RecordedFile f;
  std::vector<mkstream::AccessUnit> video;
  video.reserve(pictures);
  while (video.size() < pictures) video.insert(video.end(), Units().begin(), Units().end());
  video.resize(pictures);
  const mkstream::Stream s = mkstream::MakeRecordedFile(header, video, {}, {});
  f.dir = palomer::test::ScratchDir("file_seek_bench_" + name);
  f.path = f.dir + "/" + name + ".264";
  mkstream::WriteFile(f.path, s.bytes);
  f.size = static_cast<int64_t>(s.bytes.size());
  for (const auto& c : s.chunks) {
    if (c.kind == mkstream::WrittenChunk::Kind::kAudio) continue;
    const bool key = c.kind == mkstream::WrittenChunk::Kind::kKeyVideo;
    if (key) f.keys.push_back(f.video.size());
    f.video.push_back({static_cast<int64_t>(c.offset), static_cast<int64_t>(c.offset + c.size),
                       c.access_unit % Units().size(), key});
  }
  return f;
}

// Plain decoding of one group of pictures, milliseconds.
double GroupMs(bench::PlainDecoder& d) {
  const auto t0 = Clock::now();
  int pictures = 0;
  for (int i = 0; i < kGroup; ++i) pictures += d.Decode(Units()[static_cast<std::size_t>(i)].bytes);
  const std::chrono::duration<double, std::milli> t = Clock::now() - t0;
  return pictures == kGroup ? t.count() : -1;
}

// The sink's pictures: the last two by MD5, and when the last came.
struct Shown {
  std::mutex lock;
  std::condition_variable more;
  std::string last, before_last;
  Clock::time_point at;
  int count = 0;
};

// One seek: the call, and the fixture picture the new place starts with.
struct Seek {
  std::function<int(void* decoder)> call;
  std::size_t first_picture = 0;
};

struct Figures {
  std::vector<double> seek_ms, group_ms;
  int not_counted = 0;
};

// `seeks` seeks made by `next` while the file plays, each timed to the first
// picture from the new place, a plain group decode before each; false when
// a seek failed or showed nothing.
bool Measure(const RecordedFile& f, int seeks, const std::function<Seek(std::mt19937_64&)>& next, Figures* out) {
  const auto& md5s = PictureMd5s();
  auto sink = std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 1);
  Shown shown;
  sink->SetObserver([&](const platform::display::Picture& p) {
    const auto at = Clock::now();
    const std::string m = Md5(platform::display::MemorySink::TightPlanes(p));
    std::lock_guard<std::mutex> g(shown.lock);
    shown.before_last = std::move(shown.last);
    shown.last = m;
    shown.at = at;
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
    // Timed the second time: the first wakes the processor and its caches
    // after the wait (and, once, sets up the decoder's buffers), which would
    // otherwise count in the baseline only.
    GroupMs(plain);
    const double group = GroupMs(plain);
    if (group < 0) ok = false;
    out->group_ms.push_back(group);
    const Seek seek = next(random);
    const std::string& want = md5s[seek.first_picture];
    const std::string& want_before = md5s[(seek.first_picture + md5s.size() - 1) % md5s.size()];
    const auto t0 = Clock::now();
    if (seek.call(d) != 0) {
      ok = false;
      break;
    }
    std::unique_lock<std::mutex> g(shown.lock);
    if (!shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.last == want && shown.at > t0; })) {
      ok = false;
      break;
    }
    // The picture the old place would have shown next anyway is no proof.
    if (shown.before_last == want_before)
      ++out->not_counted;
    else
      out->seek_ms.push_back(std::chrono::duration<double, std::milli>(shown.at - t0).count());
    // Playback goes on a few pictures, and the next seek comes at any moment
    // of the picture rhythm, as an operator's would (not timed).
    const int shown_at_seek = shown.count;
    shown.more.wait_for(g, std::chrono::seconds(10), [&] { return shown.count >= shown_at_seek + 3; });
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
  }
  if (d) QZ_DVR_MEDIA_CloseDecoder(d);
  platform::display::SinkRegistry::Get().Unregister(window);
  return ok && !out->seek_ms.empty();
}

// Prints the row and its verdict line.
void Report(const std::string& measure, const std::string& what, const Figures& f) {
  const double group = bench::Median(f.group_ms);
  std::vector<double> over;
  for (double s : f.seek_ms) over.push_back(s - group);
  std::printf("%s: %zu counted (%d not): seek to first picture median %.2f ms, p95 %.2f ms; one group decoded "
              "%.2f ms (median; %.2f-%.2f); seek less group: p95 %.2f ms, largest %.2f ms\n",
              what.c_str(), f.seek_ms.size(), f.not_counted, bench::Median(f.seek_ms),
              bench::Percentile(f.seek_ms, 0.95), group, *std::min_element(f.group_ms.begin(), f.group_ms.end()),
              *std::max_element(f.group_ms.begin(), f.group_ms.end()), bench::Percentile(over, 0.95),
              *std::max_element(over.begin(), over.end()));
  bench::Verdict(measure, bench::Percentile(over, 0.95), bench::Goal::kAtMost, 20, " ms");
}

constexpr std::size_t kPictures = 15024;
constexpr int kSeconds = 600;  // from the old header's start second to its end second

// The file the player plays (0x01000207), and the same chunks under an old
// header of 0x01000202 running from 2024-03-15 10:00:00 to 10:10:00.
struct Files {
  RecordedFile played, timed;
};

Files MakeFiles() {
  mkstream::HeaderOptions played;
  mkstream::SetModel(played, 0x01000207);
  mkstream::HeaderOptions timed;
  timed.layout = mkstream::HeaderLayout::kOld;
  mkstream::SetModel(timed, 0x01000202);
  timed.start = {24, 3, 15, 10, 0, 0};
  timed.end = {24, 3, 15, 10, kSeconds / 60, 0};
  timed.channels = {{1, 0, 0}};
  return {MakeFile("played", played, kPictures), MakeFile("timed", timed, kPictures)};
}

bool ByteSeeks(const RecordedFile& f, int seeks) {
  const std::string measure = "byte seek less one group decode, p95";
  Figures figures;
  const bool ok = Measure(
      f, seeks,
      [&](std::mt19937_64& random) {
        const int64_t target = static_cast<int64_t>(random() % static_cast<uint64_t>(f.size - 4000000));
        const int key = f.KeyFrom(target);
        return Seek{[target](void* d) { return QZ_DVR_MEDIA_PCSetPos(d, static_cast<int>(target), nullptr, 0, 0); },
                    f.video[static_cast<std::size_t>(key)].picture};
      },
      &figures);
  if (!ok) {
    bench::Failed(measure, "a seek showed no picture");
    return false;
  }
  Report(measure, std::to_string(figures.seek_ms.size() + figures.not_counted) + " byte seeks in 10 min of D1",
         figures);
  return true;
}

bool TimeSeeks(const Files& files, int seeks) {
  const std::string measure = "time seek less one group decode, p95";
  const RecordedFile& f = files.played;
  void* timed = QZ_DVR_MEDIA_OpenFileDecoderRP3(files.timed.path.c_str(), nullptr, 0);
  if (!timed || files.timed.size != f.size) {
    if (timed) QZ_DVR_MEDIA_CloseDecoder(timed);
    bench::Failed(measure, "the file of 0x01000202 did not open");
    return false;
  }
  std::vector<double> depth;  // pictures into the group
  Figures figures;
  const bool ok = Measure(
      f, seeks,
      [&](std::mt19937_64& random) {
        for (;;) {
          // Not the first seconds: before the first key frame nothing is
          // gone back to.
          const int second = 2 + static_cast<int>(random() % (kSeconds - 3));
          const auto place = static_cast<int64_t>(static_cast<double>(second) / kSeconds * static_cast<double>(f.size));
          const int key = f.KeyBefore(place);
          if (key < 0 || place < f.video[static_cast<std::size_t>(key)].end) continue;  // not past the key frame
          std::size_t within = static_cast<std::size_t>(key);
          while (within + 1 < f.video.size() && f.video[within + 1].offset <= place) ++within;
          depth.push_back(static_cast<double>(within - static_cast<std::size_t>(key)));
          const std::array<uint8_t, 6> time6 = {24, 3, 15, 10, static_cast<uint8_t>(second / 60),
                                                static_cast<uint8_t>(second % 60)};
          const int64_t landing = f.video[static_cast<std::size_t>(key)].offset;
          return Seek{[timed, time6, landing](void* d) {
                        const int by_time = QZ_DVR_MEDIA_PCSetPos(timed, 0, time6.data(), 2, 0);
                        return by_time != 0 ? by_time
                                            : QZ_DVR_MEDIA_PCSetPos(d, static_cast<int>(landing), nullptr, 0, 0);
                      },
                      f.video[static_cast<std::size_t>(key)].picture};
        }
      },
      &figures);
  QZ_DVR_MEDIA_CloseDecoder(timed);
  if (!ok) {
    bench::Failed(measure, "a seek failed or showed no picture");
    return false;
  }
  std::printf("time seeks: their places lay %.0f to %.0f pictures into their groups (median %.0f)\n",
              *std::min_element(depth.begin(), depth.end()), *std::max_element(depth.begin(), depth.end()),
              bench::Median(depth));
  Report(measure, std::to_string(figures.seek_ms.size() + figures.not_counted) + " time seeks in 10 min of D1",
         figures);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seeks = argc > 1 ? std::max(20, std::atoi(argv[1])) : 60;
  PictureMd5s();  // the reference pictures before any timing
  const Files files = MakeFiles();
  const bool bytes = ByteSeeks(files.played, seeks);
  const bool times = TimeSeeks(files, seeks);
  bench::RemoveScratch(files.played.dir);
  bench::RemoveScratch(files.timed.dir);
  return bytes && times ? 0 : 1;
}
