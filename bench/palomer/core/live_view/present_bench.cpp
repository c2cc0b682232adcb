// Decode, convert and present: the processor time of one channel's pictures
// going through the program's real live path (the media library's live
// decoder and display, the live-view window's video sink, the surface
// painting on the offscreen platform) at the size of a cell of the 16-window
// layout, against plain libavcodec decoding the same access units on one
// thread. Repetitions alternate (plain, program, plain, ...) and the figure
// is the ratio of their medians, for D1 and 1080p.
//
//   live_present_bench [repetitions]     (default 5; a release build)
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_plain_decoder.h"
#include "bench_verdict.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/grid_layout.h"
#include "core/live_view/video_surface_sink.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "ui/video_static.h"
#include "xj_viruzudo.h"

namespace {

using Units = std::vector<mkstream::AccessUnit>;
constexpr uint32_t kCameraModel = 0x01000508, kCameraType = 0x16310001;

double PlainDecodeOnThisThread(const Units& units);

// Plain libavcodec, one thread: every unit in, every picture out, one unit
// each 40 ms as the stream brings them (a live picture is decoded when it
// comes, after the thread slept, not in a hot loop).
double PlainDecodeSeconds(const Units& units) {
  double cpu = 0;
  std::thread([&] { cpu = PlainDecodeOnThisThread(units); }).join();
  return cpu;
}

double PlainDecodeOnThisThread(const Units& units) {
  const double t0 = bench::ThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  int pictures = 0;
  {
    bench::PlainDecoder d;  // its opening and closing are counted too
    for (std::size_t i = 0; i < units.size(); ++i) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
      pictures += d.Decode(units[i].bytes);
    }
  }
  const double t = bench::ThreadCpuSeconds() - t0;
  return pictures == static_cast<int>(units.size()) ? t : -1;
}

// The program's path: a live camera decoder playing into the sink of a
// surface the size of a 16-layout cell. The units go in as fast as the
// player shows them (never more than a few ahead, so none is dropped); the
// figure is the whole process's processor time over the run, the window
// thread's delivery and painting included.
double ProgramSeconds(const Units& units, CVideoStatic& surface, palomer::VideoSurfaceSink& sink) {
  void* decoder = QZ_DVR_MEDIA_OpenDecoder(kCameraModel, kCameraType, 1, 0);
  if (!decoder) return -1;
  QZ_MEDIA_WINDOW window = sink.Window();
  int channel = 0;
  if (QZ_DVR_MEDIA_StartPlay(decoder, &window, 1, &channel, 1, 2) != 0) return -1;
  const long presented0 = sink.Presented(), shown0 = surface.PicturesShown();
  const double t0 = bench::ProcessCpuSeconds();
  uint64_t ts = 1700000000000000;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (std::size_t i = 0; i < units.size(); ++i, ts += 40000) {
    QZ_IPCAM_MEDIA_InputDataToDecoder(decoder, 1, reinterpret_cast<const char*>(units[i].bytes.data()),
                                      static_cast<int>(units[i].bytes.size()), static_cast<uint32_t>(ts),
                                      static_cast<uint32_t>(ts >> 32));
    // Blocks until an event comes: a delivery, or the guard timer.
    while (sink.Presented() - presented0 + 4 < static_cast<long>(i) && std::chrono::steady_clock::now() < limit)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  while (sink.Presented() - presented0 < static_cast<long>(units.size()) && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  const double t = bench::ProcessCpuSeconds() - t0;
  QZ_DVR_MEDIA_StopPlay(decoder, 0);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
  QCoreApplication::processEvents();
  const long presented = sink.Presented() - presented0, shown = surface.PicturesShown() - shown0;
  if (presented < static_cast<long>(units.size())) {
    std::fprintf(stderr, "only %ld of %zu pictures presented\n", presented, units.size());
    return -1;
  }
  if (shown < presented / 2) {
    std::fprintf(stderr, "only %ld of %ld pictures reached the surface\n", shown, presented);
    return -1;
  }
  return t;
}

void Measure(const char* label, const std::string& fixture, int repetitions, CVideoStatic& surface,
             palomer::VideoSurfaceSink& sink) {
  const Units units = mkstream::ReadAccessUnits(palomer::test::Fixture(fixture));
  const std::string measure = std::string("decode+convert+present ") + label + " / plain decode";
  if (units.empty()) return bench::Failed(measure, "no fixture");
  std::vector<double> plain, program;
  ProgramSeconds(units, surface, sink);  // warm-up
  for (int r = 0; r < repetitions; ++r) {
    const double p = PlainDecodeSeconds(units), q = ProgramSeconds(units, surface, sink);
    if (p <= 0 || q <= 0) return bench::Failed(measure, "a run failed");
    plain.push_back(p), program.push_back(q);
  }
  const double mp = bench::Median(plain), mq = bench::Median(program);
  std::printf("%s (%zu pictures into %d x %d): plain %.2f ms/picture, program %.2f ms/picture (medians of %d)\n",
              label, units.size(), surface.width(), surface.height(), 1e3 * mp / units.size(),
              1e3 * mq / units.size(), repetitions);
  bench::Verdict(measure, mq / mp, bench::Goal::kAtMost, 1.15);
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  // A window of the 16-window layout on a 1920 x 1080 screen, less its
  // border and title band.
  const QRect cell = palomer::PlaceGrid(16, 0, palomer::VideoArea(1920, 1080, false)).front();
  QWidget top;
  top.resize(cell.size());
  auto* surface = new CVideoStatic(&top);
  surface->setGeometry(1, CDlgVideoOutput::kTitleBand, cell.width() - 2, cell.height() - CDlgVideoOutput::kTitleBand - 1);
  top.show();
  if (!QTest::qWaitForWindowExposed(&top)) return 2;
  palomer::VideoSurfaceSink sink(surface);
  if (!sink.Window()) return 2;
  // Wakes the waiting loops now and then should the player stall.
  QTimer guard;
  guard.start(50);
  Measure("D1", "h264_704x576", repetitions, *surface, sink);
  Measure("1080p", "h264_1920x1080", repetitions, *surface, sink);
  return 0;
}
