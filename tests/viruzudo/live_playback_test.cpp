// Live decoding through the exports, as the program uses them: streams from
// the stream generator fed to a live decoder, pictures shown in a memory
// sink, and compared with what ffmpeg decodes from the same elementary
// stream; snapshots against the table conversion and ImageMagick; the
// on-screen text in the sink's pictures; stopping from a player's own
// callbacks; and many channels started and stopped while data flows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "media_reference.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/bitmap_fonts.h"
#include "viruzudo/deferred_release.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/snapshot.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using platform::display::MemorySink;
using platform::display::Picture;
using platform::display::PixelFormat;
using platform::display::SinkRegistry;

constexpr uint32_t kDvrModel = 0x01000207, kDvrType = 0x02079602;
constexpr uint32_t kCameraModel = 0x01000508, kCameraType = 0x16310001;

const std::vector<mkstream::AccessUnit>& Units(const std::string& fixture) {
  static std::mutex lock;
  static std::map<std::string, std::vector<mkstream::AccessUnit>> cache;
  std::lock_guard<std::mutex> g(lock);
  auto& u = cache[fixture];
  if (u.empty()) u = mkstream::ReadAccessUnits(palomer::test::Fixture(fixture));
  return u;
}

// A memory sink registered for the test's life, keeping the MD5 of every
// picture's planes.
struct Window {
  std::shared_ptr<MemorySink> sink;
  QZ_MEDIA_WINDOW handle = nullptr;
  std::mutex lock;
  std::vector<std::string> md5s;
  explicit Window(unsigned caps = platform::display::kTakesYuy2, bool hash = true, std::size_t keep = 2) {
    sink = std::make_shared<MemorySink>(caps, keep);
    if (hash)
      sink->SetObserver([this](const Picture& p) {
        const std::string m = test::PlanesMd5(p);
        std::lock_guard<std::mutex> g(lock);
        md5s.push_back(m);
      });
    handle = SinkRegistry::Get().Register(sink);
  }
  ~Window() { SinkRegistry::Get().Unregister(handle); }
};

struct Decoder {
  void* d = nullptr;
  Decoder(uint32_t model, uint32_t type, int audio_option = 0) {
    d = QZ_DVR_MEDIA_OpenDecoder(model, type, 1, audio_option);
  }
  ~Decoder() { QZ_DVR_MEDIA_CloseDecoder(d); }
  int Start(QZ_MEDIA_WINDOW window, int mode, int channel = 0) {
    return QZ_DVR_MEDIA_StartPlay(d, &window, 1, &channel, 1, mode);
  }
};

// Feeds a DVR stream as raw bytes in pieces, keeping at most `ahead` pictures
// queued beyond what the sink has shown: normal speed, nothing dropped.
void FeedDvrStream(void* d, const mkstream::Stream& s, MemorySink& sink, int ahead = 8) {
  std::size_t at = 0, chunk = 0;
  int complete = 0;
  const auto video = s.Video();
  while (at < s.bytes.size()) {
    const std::size_t n = std::min<std::size_t>(3000, s.bytes.size() - at);
    ASSERT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, reinterpret_cast<const char*>(s.bytes.data() + at),
                                              static_cast<int>(n)),
              0);
    at += n;
    while (chunk < video.size() && video[chunk]->offset + video[chunk]->size <= at) ++chunk, ++complete;
    ASSERT_TRUE(sink.WaitFor(complete - ahead, 30s)) << "player stalled at " << sink.count();
  }
}

void FeedCameraFrames(void* d, const std::vector<mkstream::AccessUnit>& units, MemorySink& sink, int ahead = 8) {
  uint64_t ts = 1700000000000000;
  for (std::size_t i = 0; i < units.size(); ++i, ts += 40000) {
    const auto& u = units[i];
    ASSERT_EQ(QZ_IPCAM_MEDIA_InputDataToDecoder(d, 1, reinterpret_cast<const char*>(u.bytes.data()),
                                                static_cast<int>(u.bytes.size()), static_cast<uint32_t>(ts),
                                                static_cast<uint32_t>(ts >> 32)),
              0);
    ASSERT_TRUE(sink.WaitFor(static_cast<int>(i) + 1 - ahead, 30s)) << "player stalled at " << sink.count();
  }
}

struct ExactCase {
  const char* fixture;
  bool camera;
  int mode;
  unsigned caps;
};

class ExactDecoding : public ::testing::TestWithParam<ExactCase> {};

// Live decoding is exact: every picture reaches the sink, and its planes hash
// to what
// ffmpeg decodes from the same elementary stream.
TEST_P(ExactDecoding, PlanesMatchFfmpegFrameByFrame) {
  const ExactCase c = GetParam();
  const auto& units = Units(c.fixture);
  ASSERT_EQ(units.size(), 100u);
  const auto reference = test::FfmpegFrameMd5s(palomer::test::Fixture(c.fixture));
  ASSERT_EQ(reference.size(), 100u);

  Window window(c.caps);
  Decoder dec(c.camera ? kCameraModel : kDvrModel, c.camera ? kCameraType : kDvrType);
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle, c.mode), 0);
  if (c.camera) {
    FeedCameraFrames(dec.d, units, *window.sink);
  } else {
    mkstream::StreamOptions o;
    FeedDvrStream(dec.d, mkstream::MakeLiveStream(units, {}, o), *window.sink);
  }
  ASSERT_TRUE(window.sink->WaitFor(100, 60s)) << window.sink->count();
  EXPECT_EQ(QZ_DVR_MEDIA_StopPlay(dec.d, 0), 0);
  std::lock_guard<std::mutex> g(window.lock);
  ASSERT_EQ(window.md5s.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(window.md5s[i], reference[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ExactDecoding,
    ::testing::Values(ExactCase{"h264_352x288", false, 0, platform::display::kTakesRgb565},
                      ExactCase{"h264_704x576", false, 1, 0},
                      ExactCase{"h264_704x576", true, 2, platform::display::kTakesYuy2},
                      ExactCase{"h264_1920x1080", false, 0, platform::display::kTakesYuy2},
                      ExactCase{"h264_704x576", false, 2,
                                platform::display::kTakesYuy2 | platform::display::kTakesYuv420},
                      ExactCase{"h264_350x288", true, 3, 0}),
    [](const auto& info) {
      return std::string(info.param.camera ? "Camera" : "Dvr") + "_" + info.param.fixture + "_mode" +
             std::to_string(info.param.mode) + "_caps" + std::to_string(info.param.caps);
    });

class Snapshot : public ::testing::TestWithParam<const char*> {};

// Snapshots hold the picture shown: the BMP of a snapshot equals the table
// conversion of the
// picture ffmpeg decodes, and ImageMagick reads it with the right size.
TEST_P(Snapshot, BmpEqualsReferenceConversion) {
  const std::string fixture = GetParam();
  const auto& units = Units(fixture);
  constexpr int kFrames = 12;
  Window window(platform::display::kTakesYuy2, false);
  Decoder dec(kCameraModel, kCameraType);
  unsigned w = 1, h = 1;
  std::vector<uint8_t> rgb(1920 * 1080 * 3);
  EXPECT_EQ(QZ_DVR_MEDIA_CaptureVideoImage(dec.d, 0, rgb.data(), &w, &h, 1), QZ_MEDIA_E_FAILED) << "no player";
  EXPECT_EQ(w, 0u);
  ASSERT_EQ(dec.Start(window.handle, 2), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_CaptureVideoImage(dec.d, 0, rgb.data(), &w, &h, 1), QZ_MEDIA_E_FAILED) << "no picture";
  FeedCameraFrames(dec.d, {units.begin(), units.begin() + kFrames}, *window.sink);
  ASSERT_TRUE(window.sink->WaitFor(kFrames, 30s));

  // A buffer one byte short is refused with the picture's size.
  const int width = window.sink->Recent().back().width, height = window.sink->Recent().back().height;
  EXPECT_EQ(QZ_DVR_MEDIA_CaptureVideoImageEx(dec.d, 16, rgb.data(), static_cast<unsigned long>(width) * height * 3 - 1,
                                             &w, &h, 1),
            QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(w, static_cast<unsigned>(width));
  ASSERT_EQ(QZ_DVR_MEDIA_CaptureVideoImage(dec.d, 5, rgb.data(), &w, &h, 1), 0);
  ASSERT_EQ(w, static_cast<unsigned>(width));
  ASSERT_EQ(h, static_cast<unsigned>(height));

  const auto planes = test::FfmpegFramePlanes(palomer::test::Fixture(fixture), kFrames - 1);
  const auto reference = test::ReferenceBgrBottomUp(planes, width, height);
  ASSERT_FALSE(reference.empty());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), rgb.begin())) << "snapshot differs from reference";

  const std::string path = palomer::test::ScratchDir("snapshot") + "/shot.bmp";
  ASSERT_EQ(QZ_DVR_MEDIA_Save2BMPFile(path.c_str(), rgb.data(), width, height), 0);
  const auto file = palomer::test::ReadFileBytes(path);
  const std::size_t row = BmpRowBytes(width);
  ASSERT_EQ(file.size(), kBmpHeadersBytes + row * height);
  for (int y = 0; y < height; ++y)
    ASSERT_EQ(std::memcmp(file.data() + kBmpHeadersBytes + row * y, reference.data() + std::size_t(width) * 3 * y,
                          std::size_t(width) * 3),
              0)
        << "BMP row " << y;
  EXPECT_EQ(test::IdentifySize(path), std::to_string(width) + " " + std::to_string(height));

  // Top-down without the flip.
  ASSERT_EQ(QZ_DVR_MEDIA_CaptureVideoImage(dec.d, 0, rgb.data(), &w, &h, 0), 0);
  EXPECT_EQ(std::memcmp(rgb.data(), reference.data() + std::size_t(width) * 3 * (height - 1), std::size_t(width) * 3),
            0);
}

INSTANTIATE_TEST_SUITE_P(Widths, Snapshot,
                         ::testing::Values("h264_352x288", "h264_704x576", "h264_1920x1080", "h264_350x288"));

TEST(Snapshot, BmpFileErrors) {
  const uint8_t px[12] = {};
  EXPECT_EQ(QZ_DVR_MEDIA_Save2BMPFile("/nonexistent-folder/x.bmp", px, 2, 2), QZ_MEDIA_E_FILE_OPEN);
  EXPECT_EQ(QZ_DVR_MEDIA_Save2BMPFile(nullptr, px, 2, 2), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_Save2BMPFile("/tmp/x.bmp", px, 0, 2), QZ_MEDIA_E_BAD_ARGUMENT);
}

// On-screen text is drawn where it belongs: the text's glyphs appear at their
// place in the sink's
// picture, light over the dark test picture, and nothing else changes.
TEST(OnScreenText, GlyphPixelsInTheSinkPicture) {
  constexpr unsigned kPlanar = platform::display::kTakesYuy2 | platform::display::kTakesYuv420;
  for (const unsigned caps : {platform::display::kTakesYuy2, 0u, kPlanar}) {
    SCOPED_TRACE(caps);
    Window window(caps, false);
    Decoder dec(kCameraModel, kCameraType);
    ASSERT_EQ(dec.Start(window.handle, 2), 0);
    const unsigned char text[] = "A\xB0\xA1";
    ASSERT_EQ(QZ_DVR_MEDIA_SetOsd(dec.d, 0, 1, text, 0, 7), 0);
    const auto& units = Units("h264_704x576");
    FeedCameraFrames(dec.d, {units.begin(), units.begin() + 3}, *window.sink);
    ASSERT_TRUE(window.sink->WaitFor(3, 30s));
    const auto shot = window.sink->Recent().back();
    const int w = shot.width, h = shot.height;
    EXPECT_EQ(shot.format, caps == kPlanar ? PixelFormat::kYuv420 : caps ? PixelFormat::kYuy2 : PixelFormat::kBgr24BottomUp);
    // The planes as decoded: a planar sink's picture has the text drawn in,
    // the others carry them untouched.
    const auto decoded = test::FfmpegFramePlanes(palomer::test::Fixture("h264_704x576"), 2);
    ASSERT_EQ(decoded.size(), shot.planes.size());
    if (caps != kPlanar) {
      EXPECT_EQ(decoded, shot.planes);
    }
    // What each pixel is without text: the table conversion of the planes.
    const auto clean = test::ReferenceBgrBottomUp(decoded, w, h);
    auto luma_at = [&](int x, int y) { return decoded[std::size_t(y) * w + x]; };
    int on = 0, off_checked = 0;
    int x0 = 5;
    const int y0 = 5;
    struct G {
      const uint8_t* bits;
      int width;
    };
    const G glyphs[] = {{kAsciiFontData + 'A' * 16, 8}, {kHanziFontData + 45120, 16}};
    for (const G& g : glyphs) {
      for (int row = 0; row < 16; ++row)
        for (int col = 0; col < g.width; ++col) {
          const bool set = g.bits[row * (g.width / 8) + col / 8] & (0x80 >> (col % 8));
          const int x = x0 + col, y = y0 + row;
          if (caps != 0) {
            const uint8_t y_byte =
                caps == kPlanar ? shot.planes[std::size_t(y) * w + x] : shot.pixels[std::size_t(y) * w * 2 + 2 * x];
            if (set) {
              EXPECT_TRUE(y_byte == 0xF0 || y_byte == 0x10) << x << "," << y;
              ++on;
            } else if (x % 2 == 0 && col + 1 < g.width && !(g.bits[row * (g.width / 8) + (col + 1) / 8] &
                                                             (0x80 >> ((col + 1) % 8)))) {
              EXPECT_EQ(y_byte, luma_at(x, y)) << x << "," << y;
              ++off_checked;
            }
          } else {
            const uint8_t* px = &shot.pixels[(std::size_t(h - 1 - y) * w + x) * 3];
            const uint8_t* ref = &clean[(std::size_t(h - 1 - y) * w + x) * 3];
            if (set) {
              EXPECT_TRUE((px[0] == 255 || px[0] == 0) && px[0] == px[1] && px[1] == px[2])
                  << x << "," << y << " " << int(px[0]);
              ++on;
            } else {
              EXPECT_EQ(std::memcmp(px, ref, 3), 0) << x << "," << y;
              ++off_checked;
            }
          }
        }
      x0 += g.width;
    }
    EXPECT_GT(on, 40);
    EXPECT_GT(off_checked, 40);
    // Show-info 1 hides the text.
    EXPECT_EQ(QZ_DVR_MEDIA_SetOsd(dec.d, 0, 1, reinterpret_cast<const unsigned char*>("01234567890123456789012345678901234567890123456789x"), 0, 0),
              QZ_MEDIA_E_BAD_ARGUMENT);
  }
}

// A sink that stops its own player from inside its present call, and one
// that changes the text (taking the decoder's locks) while another thread
// stops the channel: neither waits on itself.
TEST(StoppingFromCallbacks, StopInsideThePlayersOwnCallbackIsDeferred) {
  struct Ctx {
    void* decoder = nullptr;
    std::atomic<int> presents{0};
    std::atomic<int> stop_result{1};
  } ctx;
  QZ_DVR_MEDIA_VIDEO_SINK_S sink{};
  sink.capabilities = QZ_MEDIA_SINK_TAKES_YUY2;
  sink.present = [](void* user, const QZ_DVR_MEDIA_PICTURE_S*) {
    auto* c = static_cast<Ctx*>(user);
    if (c->presents++ == 1) c->stop_result = QZ_DVR_MEDIA_StopPlay(c->decoder, 0);
  };
  QZ_MEDIA_WINDOW window = QZ_DVR_MEDIA_RegisterVideoSink(&sink, &ctx);
  ASSERT_NE(window, nullptr);
  Decoder dec(kCameraModel, kCameraType);
  ctx.decoder = dec.d;
  ASSERT_EQ(dec.Start(window, 2), 0);
  const auto& units = Units("h264_352x288");
  for (int i = 0; i < 10; ++i)
    QZ_IPCAM_MEDIA_InputDataToDecoder(dec.d, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                      static_cast<int>(units[i].bytes.size()), 40000 * i, 0);
  for (int i = 0; i < 2000 && ctx.stop_result != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ctx.stop_result.load(), 0);
  WaitForDeferredReleases();
  EXPECT_EQ(ctx.presents.load(), 2) << "the player ended after its callback returned";
  EXPECT_EQ(QZ_DVR_MEDIA_UnregisterVideoSink(window), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_UnregisterVideoSink(window), QZ_MEDIA_E_BAD_ARGUMENT);
}

TEST(StoppingFromCallbacks, CallbackUsingTheDecoderWhileAnotherThreadStops) {
  struct Ctx {
    void* decoder = nullptr;
    std::atomic<int> presents{0};
  } ctx;
  QZ_DVR_MEDIA_VIDEO_SINK_S sink{};
  sink.present = [](void* user, const QZ_DVR_MEDIA_PICTURE_S*) {
    auto* c = static_cast<Ctx*>(user);
    ++c->presents;
    std::this_thread::sleep_for(20ms);
    QZ_DVR_MEDIA_SetOsd(c->decoder, 0, 1, reinterpret_cast<const unsigned char*>("x"), 0, 0);
  };
  QZ_MEDIA_WINDOW window = QZ_DVR_MEDIA_RegisterVideoSink(&sink, &ctx);
  const auto& units = Units("h264_352x288");
  for (int round = 0; round < 5; ++round) {
    Decoder dec(kCameraModel, kCameraType);
    ctx.decoder = dec.d;
    ctx.presents = 0;
    ASSERT_EQ(dec.Start(window, 2), 0);
    for (int i = 0; i < 5; ++i)
      QZ_IPCAM_MEDIA_InputDataToDecoder(dec.d, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                        static_cast<int>(units[i].bytes.size()), 40000 * i, 0);
    for (int i = 0; i < 500 && ctx.presents == 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(QZ_DVR_MEDIA_StopPlay(dec.d, 0), 0);
  }
  QZ_DVR_MEDIA_UnregisterVideoSink(window);
}

// Starting and stopping channels under load leaves nothing behind and keeps
// the live pace: 16 decoders, each channel started and stopped 200 times (four
// threads at it, four decoders each) while another thread feeds them all;
// every start and stop succeeds, nothing left behind (AddressSanitizer).
// A live camera channel's pictures keep their rest after each picture and
// their time stamps' pace whether the next unit is already queued, comes
// during the rest, or comes after it; none waits longer than its time.
TEST(LivePacing, RestAfterAPictureAndTheNextOnesTime) {
  using Clock = std::chrono::steady_clock;
  const auto& units = Units("h264_352x288");
  ASSERT_GE(units.size(), 13u);
  std::mutex lock;
  std::vector<Clock::time_point> shown;
  Window w(platform::display::kTakesYuy2, /*hash=*/false);
  w.sink->SetObserver([&](const Picture&) {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(Clock::now());
  });
  Decoder d(kCameraModel, kCameraType);
  ASSERT_EQ(d.Start(w.handle, 2), 0);
  uint64_t ts = 1700000000000000;
  auto feed = [&](std::size_t i, uint64_t step_us) {
    ts += step_us;
    ASSERT_EQ(QZ_IPCAM_MEDIA_InputDataToDecoder(d.d, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                                static_cast<int>(units[i].bytes.size()),
                                                static_cast<uint32_t>(ts), static_cast<uint32_t>(ts >> 32)),
              0);
  };
  auto at = [&](int n) {
    EXPECT_TRUE(w.sink->WaitFor(n, 5s)) << "picture " << n << " never came";
    std::lock_guard<std::mutex> g(lock);
    return shown.size() >= static_cast<std::size_t>(n) ? shown[n - 1] : Clock::time_point{};
  };
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  // Time stamps 5 ms apart: each picture is due before the rest ends.
  feed(0, 0);
  for (int i = 1; i < 3; ++i) at(i), feed(i, 5000);
  // Each unit fed as soon as the last picture is shown comes during the
  // rest, and waits for its end.
  for (int i = 3; i < 6; ++i) {
    const auto last = at(i);
    feed(i, 5000);
    EXPECT_GE(ms(at(i + 1) - last), 18.0) << "picture " << i + 1;
  }
  // Fed well after the rest, due at once: shown without waiting.
  std::this_thread::sleep_for(60ms);
  const auto fed = Clock::now();
  feed(6, 5000);
  EXPECT_LT(ms(at(7) - fed), 1000.0);
  // Queued together: 5 ms apart each waits out the rest; 40 ms apart each
  // waits for its time.
  for (int i = 7; i < 10; ++i) feed(i, 5000);
  for (int i = 10; i < 13; ++i) feed(i, 40000);
  for (int n = 8; n <= 10; ++n) EXPECT_GE(ms(at(n) - at(n - 1)), 18.0) << "picture " << n;
  // A picture's time counts from a little (up to 9 ms) before the one
  // before it was shown, and that one from the rest after picture 9: the
  // last three together are due at least 113 ms after picture 9, however
  // late a busy machine shows any of them; after the rest alone they would
  // come about 80 ms after it.
  EXPECT_GE(ms(at(13) - at(9)), 110.0) << "pictures 11 to 13 waited for the rest, not for their times";
  QZ_DVR_MEDIA_StopPlay(d.d, 0);
}

TEST(Stress, SixteenChannelsStartedAndStoppedWhileFed) {
  constexpr int kHandles = 16, kRounds = 200, kThreads = 4;
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  const auto& units = Units("h264_352x288");
  const std::vector<int16_t> pcm(8000, 100);
  const auto s = mkstream::MakeLiveStream({units.begin(), units.begin() + 26}, pcm, o);
  std::vector<std::unique_ptr<Decoder>> decoders;
  for (int i = 0; i < kHandles; ++i) decoders.push_back(std::make_unique<Decoder>(kDvrModel, kDvrType));
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    // Each decoder gets 2000 bytes every 2 ms: some ten times a live stream's rate.
    std::size_t at = 0;
    while (!done) {
      const std::size_t n = std::min<std::size_t>(2000, s.bytes.size() - at);
      for (auto& d : decoders)
        QZ_DVR_MEDIA_InputDataToDecoder(d->d, 0, reinterpret_cast<const char*>(s.bytes.data() + at),
                                        static_cast<int>(n));
      at = (at + n) % s.bytes.size();
      std::this_thread::sleep_for(2ms);
    }
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> controllers;
  for (int t = 0; t < kThreads; ++t)
    controllers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = t; i < kHandles; i += kThreads) {
          if (decoders[i]->Start(reinterpret_cast<QZ_MEDIA_WINDOW>(0x77), round % 4) != 0) ++failures;
          if (round % 7 == 0) QZ_DVR_MEDIA_OpenSound(decoders[i]->d, 0);
        }
        std::this_thread::sleep_for(round % 10 == 0 ? 30ms : 1ms);
        for (int i = t; i < kHandles; i += kThreads)
          if (QZ_DVR_MEDIA_StopPlay(decoders[i]->d, 0) != 0) ++failures;
      }
    });
  for (auto& c : controllers) c.join();
  done = true;
  feeder.join();
  EXPECT_EQ(failures.load(), 0);
  decoders.clear();
  WaitForDeferredReleases();
}

}  // namespace
}  // namespace viruzudo
