// The live-view windows' video sink: pictures presented on other threads
// reach the surface scaled to its size on the window's thread, the newest
// wins when the window's thread is busy, nothing is converted for a hidden
// or minimised surface, and a stopped or closed channel leaves the surface
// black. Also through the media library: a real player's pictures reach the
// surface, and the picture shown matches ffmpeg's decode of the same frame
// scaled to the surface's size by swscale.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/live_view/video_surface_sink.h"
#include "mkstream.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/video_static.h"
#include "xj_viruzudo.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;
using platform::display::Picture;
using platform::display::PixelFormat;

// A packed YUY2 picture of one colour.
struct Yuy2 {
  int width, height;
  std::vector<uint8_t> bytes;
  Yuy2(int w, int h, uint8_t y, uint8_t u, uint8_t v) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 2) {
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
      bytes[i] = y;
      bytes[i + 1] = u;
      bytes[i + 2] = y;
      bytes[i + 3] = v;
    }
  }
  Picture picture() {
    Picture p;
    p.format = PixelFormat::kYuy2;
    p.width = width;
    p.height = height;
    p.pixels = bytes.data();
    p.stride = width * 2;
    return p;
  }
};

Yuy2 Red(int w = 352, int h = 288) { return Yuy2(w, h, 81, 90, 240); }
Yuy2 Blue(int w = 352, int h = 288) { return Yuy2(w, h, 41, 240, 110); }

bool Near(QRgb got, int r, int g, int b) {
  return std::abs(qRed(got) - r) < 16 && std::abs(qGreen(got) - g) < 16 && std::abs(qBlue(got) - b) < 16;
}

// Waits, running the window's thread, until `done` holds.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(5);
  }
  return true;
}

// The colour the surface shows in its middle.
QRgb Middle(CVideoStatic& surface) {
  const QImage shot = surface.grab().toImage();
  return shot.pixel(shot.width() / 2, shot.height() / 2);
}

// Samples of the surface, every 7th pixel both ways, that are not dark.
int LitSamples(CVideoStatic& surface) {
  const QImage shot = surface.grab().toImage();
  int lit = 0;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7)
      if (qGray(shot.pixel(x, y)) > 40) ++lit;
  return lit;
}

class LiveViewSink : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_.resize(160, 120);
    surface_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface_));
    sink_ = std::make_unique<VideoSurfaceSink>(&surface_);
  }
  void PresentOnAnotherThread(Yuy2 picture, int times = 1) {
    std::thread([&] {
      for (int i = 0; i < times; ++i) sink_->Present(picture.picture());
    }).join();
  }
  CVideoStatic surface_;
  std::unique_ptr<VideoSurfaceSink> sink_;
};

TEST_F(LiveViewSink, RegistersWithTheMediaLibraryAndUnregistersWhenGone) {
  QZ_MEDIA_WINDOW window = sink_->Window();
  ASSERT_NE(window, nullptr);
  sink_.reset();
  EXPECT_NE(QZ_DVR_MEDIA_UnregisterVideoSink(window), 0) << "the handle names no sink any more";
}

TEST_F(LiveViewSink, PictureFromAnotherThreadIsShownAtTheSurfaceSize) {
  EXPECT_TRUE(Near(Middle(surface_), 0, 0, 0));
  PresentOnAnotherThread(Red());
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
  EXPECT_EQ(sink_->Presented(), 1);
  EXPECT_EQ(sink_->Delivered(), 1);
  const QRgb middle = Middle(surface_);
  EXPECT_TRUE(Near(middle, 255, 0, 0)) << std::hex << middle;
  // A new size: the next picture is made for it.
  surface_.resize(300, 200);
  QTest::qWait(20);
  PresentOnAnotherThread(Blue());
  ASSERT_TRUE(WaitFor([&] { return sink_->Delivered() == 2; }));
  const QImage shot = surface_.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(300, 200));
  EXPECT_TRUE(Near(shot.pixel(5, 5), 0, 0, 255));
  EXPECT_TRUE(Near(shot.pixel(295, 195), 0, 0, 255));
}

TEST_F(LiveViewSink, ABusyWindowThreadGetsOnlyTheNewestPicture) {
  // The window's thread does not run while 40 pictures come; the last is blue.
  std::thread([&] {
    Yuy2 red = Red(), blue = Blue();
    for (int i = 0; i < 39; ++i) sink_->Present(red.picture());
    sink_->Present(blue.picture());
  }).join();
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
  QTest::qWait(50);
  EXPECT_EQ(sink_->Presented(), 40);
  EXPECT_EQ(sink_->Delivered(), 1);
  EXPECT_TRUE(Near(Middle(surface_), 0, 0, 255));
}

TEST_F(LiveViewSink, NothingIsConvertedForAHiddenSurface) {
  surface_.hide();
  QTest::qWait(20);
  PresentOnAnotherThread(Red(), 5);
  QTest::qWait(100);
  EXPECT_EQ(sink_->Presented(), 5);
  EXPECT_EQ(sink_->Delivered(), 0);
  EXPECT_FALSE(surface_.HasPicture());
  surface_.show();
  QTest::qWait(20);
  // Minimised, the surface stays visible to Qt but nobody can see it.
  surface_.setWindowState(Qt::WindowMinimized);
  QTest::qWait(20);
  PresentOnAnotherThread(Red(), 3);
  QTest::qWait(100);
  EXPECT_EQ(sink_->Delivered(), 0);
  surface_.setWindowState(Qt::WindowNoState);
  QTest::qWait(20);
  PresentOnAnotherThread(Red());
  EXPECT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
}

// A picture handed again unchanged (a paused player's) is not converted
// again while the surface holds it at its size; after a resize, a hide and
// show, or a clear, it is.
TEST_F(LiveViewSink, APictureHandedAgainIsConvertedOnlyWhenTheSurfaceNeedsIt) {
  auto again = [](Yuy2 picture) {
    Picture p = picture.picture();
    p.repeated = true;
    return p;
  };
  Yuy2 red = Red();
  auto present = [&](const Picture& p) { std::thread([&] { sink_->Present(p); }).join(); };
  present(red.picture());
  ASSERT_TRUE(WaitFor([&] { return sink_->Delivered() == 1; }));
  for (int i = 0; i < 3; ++i) present(again(red));
  QTest::qWait(50);
  EXPECT_EQ(sink_->Presented(), 4);
  EXPECT_EQ(sink_->Converted(), 1);

  surface_.resize(300, 200);
  QTest::qWait(20);
  present(again(red));
  ASSERT_TRUE(WaitFor([&] { return sink_->Delivered() == 2; }));
  EXPECT_EQ(sink_->Converted(), 2);
  EXPECT_EQ(surface_.grab().toImage().size(), QSize(300, 200));
  EXPECT_TRUE(Near(Middle(surface_), 255, 0, 0));

  surface_.hide();
  QTest::qWait(20);
  present(again(red));
  surface_.show();
  QTest::qWait(20);
  present(again(red));
  ASSERT_TRUE(WaitFor([&] { return sink_->Delivered() == 3; })) << "shown again after being hidden";

  std::thread([&] { sink_->Clear(); }).join();
  ASSERT_TRUE(WaitFor([&] { return !surface_.HasPicture(); }));
  present(again(red));
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); })) << "shown again after a clear";
  EXPECT_EQ(sink_->Converted(), 4);
}

// A paused file player presents its picture only when something asks for
// it: resizing the surface asks, and the picture comes at the new size.
TEST_F(LiveViewSink, APausedPlayersPictureComesAgainWhenTheSurfaceIsResized) {
  const auto units = mkstream::ReadAccessUnits(test::Fixture("h264_352x288"));
  mkstream::HeaderOptions header;
  ASSERT_TRUE(mkstream::SetModel(header, 0x01000207));
  const std::string path = test::ScratchDir("live_view_sink") + "/paused.264";
  ASSERT_TRUE(mkstream::WriteFile(path, mkstream::MakeRecordedFile(header, units, {}, {}).bytes));
  void* decoder = QZ_DVR_MEDIA_OpenFileDecoderRP3(path.c_str(), nullptr, 0);
  ASSERT_NE(decoder, nullptr);
  QZ_MEDIA_WINDOW window = sink_->Window();
  int channel = 0;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(decoder, &window, 1, &channel, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return sink_->Delivered() >= 3; }, 30s));
  ASSERT_EQ(QZ_DVR_MEDIA_PCPause(decoder, 1), 0);
  // Paused, the player shows its picture once more, handed again unchanged:
  // presented without a conversion.
  ASSERT_TRUE(WaitFor([&] { return sink_->Presented() > sink_->Converted(); }, 30s));
  const long converted = sink_->Converted(), shown = surface_.PicturesShown();
  surface_.resize(240, 180);
  ASSERT_TRUE(WaitFor([&] { return surface_.PicturesShown() > shown; }, 30s)) << "no picture after the resize";
  EXPECT_GT(sink_->Converted(), converted);
  EXPECT_GT(LitSamples(surface_), 20) << "the picture is not black";
  EXPECT_EQ(QZ_DVR_MEDIA_RefreshVideoSink(nullptr), QZ_MEDIA_E_BAD_ARGUMENT);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
}

TEST_F(LiveViewSink, ClearAndResetLeaveTheSurfaceBlack) {
  PresentOnAnotherThread(Red());
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
  // The player stops: its clear reaches the surface.
  std::thread([&] { sink_->Clear(); }).join();
  ASSERT_TRUE(WaitFor([&] { return !surface_.HasPicture(); }));
  EXPECT_TRUE(Near(Middle(surface_), 0, 0, 0));
  // A picture presented after the clear is shown.
  PresentOnAnotherThread(Blue());
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
  // The window closes its channel while a picture waits for delivery: the
  // waiting picture never comes back.
  PresentOnAnotherThread(Red());
  sink_->Reset();
  EXPECT_FALSE(surface_.HasPicture());
  QTest::qWait(50);
  EXPECT_FALSE(surface_.HasPicture());
}

TEST_F(LiveViewSink, ABadPictureIsDropped) {
  Yuy2 red = Red();
  Picture p = red.picture();
  p.stride = 10;  // shorter than a row
  sink_->Present(p);
  p = red.picture();
  p.pixels = nullptr;
  sink_->Present(p);
  QTest::qWait(50);
  EXPECT_EQ(sink_->Delivered(), 0);
}

TEST_F(LiveViewSink, BottomUpRowsAreTurnedRightWayUp) {
  // Top half red, bottom half blue, given as bottom-up B, G, R rows.
  const int w = 64, h = 64;
  std::vector<uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    const bool top = row >= h / 2;  // rows in memory go from the bottom up
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &bgr[(static_cast<std::size_t>(row) * w + x) * 3];
      px[0] = top ? 0 : 255;
      px[1] = 0;
      px[2] = top ? 255 : 0;
    }
  }
  Picture p;
  p.format = PixelFormat::kBgr24BottomUp;
  p.width = w;
  p.height = h;
  p.pixels = bgr.data();
  p.stride = w * 3;
  std::thread([&] { sink_->Present(p); }).join();
  ASSERT_TRUE(WaitFor([&] { return surface_.HasPicture(); }));
  const QImage shot = surface_.grab().toImage();
  EXPECT_TRUE(Near(shot.pixel(80, 10), 255, 0, 0));
  EXPECT_TRUE(Near(shot.pixel(80, 110), 0, 0, 255));
}

// A camera decoder of the media library playing into the sink's window.
TEST_F(LiveViewSink, ARealPlayersPicturesReachTheSurface) {
  const auto units = mkstream::ReadAccessUnits(test::Fixture("h264_352x288"));
  ASSERT_GE(units.size(), 50u);
  void* decoder = QZ_DVR_MEDIA_OpenDecoder(0x01000508, 0x16310001, 1, 0);
  ASSERT_NE(decoder, nullptr);
  QZ_MEDIA_WINDOW window = sink_->Window();
  int channel = 0;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(decoder, &window, 1, &channel, 1, 2), 0);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    uint64_t ts = 1700000000000000;
    for (std::size_t i = 0; i < 50 && !stop; ++i, ts += 40000) {
      QZ_IPCAM_MEDIA_InputDataToDecoder(decoder, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                        static_cast<int>(units[i].bytes.size()), static_cast<uint32_t>(ts),
                                        static_cast<uint32_t>(ts >> 32));
      std::this_thread::sleep_for(10ms);
    }
  });
  const bool shown = WaitFor([&] { return sink_->Delivered() >= 3; }, 30s);
  stop = true;
  feeder.join();
  EXPECT_TRUE(shown) << "presented " << sink_->Presented();
  EXPECT_GT(LitSamples(surface_), 20) << "the picture is not black";
  QZ_DVR_MEDIA_StopPlay(decoder, 0);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
}

// The picture shown for a live D1 channel, against ffmpeg decoding the same
// frame and scaling it to the surface's size with swscale: the one-pass
// conversion of the decoded planes loses nothing a viewer could see.
TEST_F(LiveViewSink, ShownPictureMatchesFfmpegsScaledDecode) {
  constexpr int kLast = 12;  // the frame left on the surface
  const std::string clip = test::Fixture("h264_704x576");
  const auto units = mkstream::ReadAccessUnits(clip);
  ASSERT_GT(units.size(), std::size_t{kLast});
  surface_.resize(429, 206);  // a window of the 16-window layout
  QTest::qWait(20);
  void* decoder = QZ_DVR_MEDIA_OpenDecoder(0x01000508, 0x16310001, 1, 0);
  ASSERT_NE(decoder, nullptr);
  QZ_MEDIA_WINDOW window = sink_->Window();
  int channel = 0;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(decoder, &window, 1, &channel, 1, 2), 0);
  uint64_t ts = 1700000000000000;
  for (int i = 0; i <= kLast; ++i, ts += 40000) {
    QZ_IPCAM_MEDIA_InputDataToDecoder(decoder, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                      static_cast<int>(units[i].bytes.size()), static_cast<uint32_t>(ts),
                                      static_cast<uint32_t>(ts >> 32));
    ASSERT_TRUE(WaitFor([&] { return sink_->Presented() >= i - 2; }, 30s)) << "the player stalled at " << i;
  }
  ASSERT_TRUE(WaitFor([&] { return sink_->Presented() == kLast + 1; }, 30s)) << sink_->Presented();
  // The last picture converted and handed to the surface.
  ASSERT_TRUE(WaitFor([&] { return sink_->Converted() == kLast + 1 && !sink_->DeliveryPending(); }, 30s))
      << sink_->Converted();
  const QImage shown = surface_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QZ_DVR_MEDIA_StopPlay(decoder, 0);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
  ASSERT_EQ(shown.size(), QSize(429, 206));

  const std::string reference = test::ScratchDir("sink_psnr") + "/frame.bgra";
  std::string output;
  ASSERT_EQ(test::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-vf",
                              "select=eq(n\\," + std::to_string(kLast) + "),scale=429:206:flags=bilinear",
                              "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo", reference},
                             &output),
            0)
      << output;
  const auto bytes = test::ReadFileBytes(reference);
  ASSERT_EQ(bytes.size(), std::size_t{429} * 206 * 4);
  double squares = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const uchar* row = shown.constScanLine(y);
    const unsigned char* want = bytes.data() + std::size_t(y) * 429 * 4;
    for (int x = 0; x < 429 * 4; ++x) {
      if (x % 4 == 3) continue;  // alpha
      const double d = double(row[x]) - double(want[x]);
      squares += d * d;
    }
  }
  const double mse = squares / (429.0 * 206 * 3);
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  std::printf("shown picture against ffmpeg's scaled decode: %.2f dB\n", psnr);
  RecordProperty("psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 40.0) << "mean square error " << mse;
}

}  // namespace
}  // namespace palomer
