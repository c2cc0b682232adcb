// Time to the first picture on screen: the program connecting to a simulated
// DVR, opening a channel in a live-view window of its main window, and the
// first picture decoded and handed to the window's surface; against ffmpeg
// (-probesize 32 -analyzeduration 0) reading the same elementary stream,
// served the same way from the same clip over loopback TCP, to its first
// decoded picture. Both are timed from the connection: the program from its
// connect call, ffmpeg from the moment our server accepts it. Rounds
// alternate; the figure is the ratio of the medians.
//
//   live_first_picture_bench [rounds]     (default 9; a release build)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_program.h"
#include "bench_verdict.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "core/main_window/main_window.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves the clip's access units at 25 per second to each connection, from
// the first (a key frame), and notes when it accepted the last one.
class RawH264Server {
 public:
  explicit RawH264Server(std::vector<mkstream::AccessUnit> units) : units_(std::move(units)) {}
  ~RawH264Server() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  int Start() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return -1;
    thread_ = std::thread([this] { Serve(); });
    return ntohs(a.sin_port);
  }
  Clock::time_point accepted() const { return Clock::time_point(Clock::duration(accepted_.load())); }

 private:
  void Serve() {
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      accepted_ = Clock::now().time_since_epoch().count();
      const auto start = Clock::now();
      for (std::size_t i = 0; i < units_.size() && !stop_; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        if (send(c, units_[i].bytes.data(), units_[i].bytes.size(), MSG_NOSIGNAL) < 0) break;
      }
      close(c);
    }
  }
  std::vector<mkstream::AccessUnit> units_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<Clock::rep> accepted_{0};
};

double FfmpegFirstPictureMs(RawH264Server& server, int port) {
  bench::Child ffmpeg;
  if (!ffmpeg.Start({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-probesize", "32", "-analyzeduration",
                     "0", "-f", "h264", "-i", "tcp://127.0.0.1:" + std::to_string(port), "-frames:v", "1", "-f",
                     "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"}))
    return -1;
  const auto before = Clock::now();
  const std::string first = ffmpeg.Line();  // returns with the picture's first bytes
  const auto shown = Clock::now();
  ffmpeg.Finish(true);
  if (first.empty() || server.accepted() < before - std::chrono::seconds(5)) return -1;
  return std::chrono::duration<double, std::milli>(shown - server.accepted()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  signal(SIGPIPE, SIG_IGN);
  const std::string measure = "first picture on screen (DVR) / ffmpeg";
  const std::string clip = palomer::test::Fixture("h264_704x576"), sound = palomer::test::Fixture("g711u_8k");
  auto media = dvrsim::LoadLiveMedia(clip, sound);
  if (!media) return 2;
  dvrsim::DvrSimConfig config;
  config.log_streams = false;
  config.live_source = dvrsim::MkstreamSourceFactory(media);
  dvrsim::DvrSim dvr(config);
  if (!dvr.Start()) return 2;
  RawH264Server raw(mkstream::ReadAccessUnits(clip));
  const int raw_port = raw.Start();
  if (raw_port <= 0) return 2;

  const std::string screen_dir = palomer::test::ScratchDir("first_picture_bench_screen");
  bench::UseOffscreenFullHdScreen(screen_dir + "/screen.json");
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  bench::BenchProgram program;
  if (!program.Open("first_picture_bench", 16)) return 3;
  CBrenvikDlg* main_window = &program.main();
  CDlgVideoOutput* window = main_window->VideoWindow(0);
  // Wakes the waiting loop now and then should no picture come.
  QTimer guard;
  guard.start(50);

  auto program_ms = [&]() -> double {
    const long before = window->Sink()->Delivered();
    const auto t0 = Clock::now();
    CDevice* session = main_window->Connector().OpenDvrDevice("127.0.0.1", dvr.port(), "admin", "admin", dvr.rpc_port());
    if (!session || window->StartDvrChannel(session, 0, 0, "admin", "admin") != 0) return -1;
    while (window->Sink()->Delivered() == before && Clock::now() - t0 < std::chrono::seconds(10))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto t1 = Clock::now();
    const bool shown = window->Sink()->Delivered() > before;
    window->ClearDvrWindow();
    delete session;
    QTest::qWait(100);
    return shown ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
  };

  std::vector<double> ours, theirs;
  program_ms(), FfmpegFirstPictureMs(raw, raw_port);  // warm-up
  for (int r = 0; r < rounds; ++r) {
    const double o = program_ms(), f = FfmpegFirstPictureMs(raw, raw_port);
    if (o < 0 || f < 0) {
      bench::Failed(measure, "a round showed no picture");
      return 1;
    }
    ours.push_back(o), theirs.push_back(f);
  }
  dvr.Stop();
  bench::RemoveScratch(screen_dir);
  std::printf("connect to first picture, medians of %d: program %.1f ms, ffmpeg %.1f ms\n", rounds,
              bench::Median(ours), bench::Median(theirs));
  bench::Verdict(measure, bench::Median(ours) / bench::Median(theirs), bench::Goal::kAtMost, 1.2);
  return 0;
}
