// Time to the first picture on screen: the program opening a channel in a
// live-view window of its main window, timed to the first picture decoded
// and handed to the window's surface; against ffmpeg (-probesize 32
// -analyzeduration 0) timed to its first decoded picture on the same stream.
// Rounds alternate (program, ffmpeg, program, ...); the figure is the ratio
// of the medians. Two rows:
//
// DVR: the program's clock runs from its connect call to the simulated DVR
//   (connection, login, channel open, the stream's first frame, decoding,
//   conversion, the surface). ffmpeg reads the same clip's access units,
//   served at 25 a second from the first (a key frame) over loopback TCP as
//   the simulator serves the program; its clock runs from the moment our
//   server accepts its connection (its own process start, before it
//   connects, does not count) to the first bytes of its decoded picture on
//   its standard output. Each access unit goes out followed at once by the
//   delimiter that opens the next, so ffmpeg's parser knows a picture is
//   whole when it arrives, as the DVR's framing tells the program; without
//   it ffmpeg would wait one picture interval for the next one's start.
//
// RTSP: an IP camera channel whose live stream comes from GStreamer's RTSP
//   server (the D1 clip, each client its own stream from a key frame;
//   interleaved over the RTSP connection), the camera's commands from the
//   camera simulator. The program's clock runs from its login to the camera
//   (commands), through the RTSP exchange, to the first picture on the
//   surface. ffmpeg (-rtsp_transport tcp) asks for the same address; its
//   clock runs from the moment its RTSP connection is accepted to the first
//   bytes of its decoded picture. Both sides reach the server through the
//   same relay on port 554 (the port the camera library uses; hence a
//   private network namespace: run through tests/support/netns-run.sh),
//   which notes the accept.
//
// ffmpeg decodes with one thread (-threads 1), as the program's channel
// does: with its default frame threads it hands out its first picture only
// once as many later ones are in flight as it has threads (about a third
// of a second at 25 a second on eight cores), a delay of its own choosing
// that says nothing about reaching the first picture.
//
//   live_first_picture_bench [rounds]     (default 9; a release build)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_program.h"
#include "bench_verdict.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "ipc_sim.h"
#include "jw_net.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "support/fixtures.h"
#include "support/netns.h"
#include "support/rtsp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRtspPort = 554;

// When a server accepted its last connection.
class AcceptTime {
 public:
  void Note() { at_ = Clock::now().time_since_epoch().count(); }
  Clock::time_point Get() const { return Clock::time_point(Clock::duration(at_.load())); }

 private:
  std::atomic<Clock::rep> at_{0};
};

// A socket listening on 127.0.0.1:port (0: an ephemeral one); -1 on failure.
int Listen(int port, int* bound) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t n = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return fd;
}

// Serves the clip's access units at 25 per second to each connection, from
// the first (a key frame), each followed by an access unit delimiter.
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
    int port = -1;
    fd_ = Listen(0, &port);
    if (fd_ < 0) return -1;
    thread_ = std::thread([this] { Serve(); });
    return port;
  }
  Clock::time_point accepted() const { return accepted_.Get(); }

 private:
  void Serve() {
    static const uint8_t kDelimiter[] = {0, 0, 0, 1, 9, 0xF0};
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      accepted_.Note();
      const auto start = Clock::now();
      for (std::size_t i = 0; i < units_.size() && !stop_; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        std::vector<uint8_t> bytes = units_[i].bytes;
        bytes.insert(bytes.end(), std::begin(kDelimiter), std::end(kDelimiter));
        if (send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
      }
      close(c);
    }
  }
  std::vector<mkstream::AccessUnit> units_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  AcceptTime accepted_;
};

// Passes each connection to 127.0.0.1:`port` on to 127.0.0.1:`to_port` and
// back, byte for byte and without delay.
class TcpRelay {
 public:
  explicit TcpRelay(int to_port) : to_port_(to_port) {}
  ~TcpRelay() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& p : pumps_) p.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Start(int port) {
    int bound = 0;
    fd_ = Listen(port, &bound);
    if (fd_ < 0) return false;
    acceptor_ = std::thread([this] { Accept(); });
    return true;
  }
  Clock::time_point accepted() const { return accepted_.Get(); }

 private:
  void Accept() {
    while (!stop_) {
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      accepted_.Note();
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(to_port_));
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(client);
        if (server >= 0) close(server);
        continue;
      }
      const int one = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      pumps_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }
  void Pump(int a, int b) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
      if (poll(p, 2, 100) <= 0) continue;
      bool open = true;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(p[i].fd, buffer.data(), buffer.size(), 0);
        open = n > 0 && send(p[1 - i].fd, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
      }
      if (!open) break;
    }
    close(a);
    close(b);
  }
  int to_port_;
  int fd_ = -1;
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
  std::atomic<bool> stop_{false};
  AcceptTime accepted_;
};

// ffmpeg reading `input` (its input options and -i), single-threaded, to
// its first decoded picture: milliseconds from `accepted()` (the accept of
// its connection) to the picture's first bytes; -1 when none came.
double FfmpegFirstPictureMs(const std::vector<std::string>& input, const std::function<Clock::time_point()>& accepted) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-probesize", "32",
                                   "-analyzeduration", "0", "-threads", "1"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"});
  bench::Child ffmpeg;
  const auto before = Clock::now();
  if (!ffmpeg.Start(args)) return -1;
  const std::string first = ffmpeg.Line();  // returns with the picture's first bytes
  const auto shown = Clock::now();
  ffmpeg.Finish(true);
  if (first.empty() || accepted() < before) return -1;
  return std::chrono::duration<double, std::milli>(shown - accepted()).count();
}

// Waits on the event loop until the window's surface has had a picture
// after `before`, at most `limit`; when it had one, the time it came.
bool WaitForPicture(CDlgVideoOutput* window, long before, std::chrono::seconds limit, Clock::time_point* at) {
  const auto end = Clock::now() + limit;
  while (window->Sink()->Delivered() == before && Clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  *at = Clock::now();
  return window->Sink()->Delivered() > before;
}

// Alternating rounds after one of each to warm up; prints the medians and
// the verdict line. False when a round showed no picture.
bool Compare(const std::string& measure, int rounds, const std::function<double()>& program,
             const std::function<double()>& ffmpeg) {
  program(), ffmpeg();
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    const double o = program(), f = ffmpeg();
    if (o < 0 || f < 0) {
      bench::Failed(measure, o < 0 ? "a round of the program showed no picture" : "a round of ffmpeg decoded no picture");
      return false;
    }
    ours.push_back(o), theirs.push_back(f);
  }
  std::printf("%s: medians of %d: program %.1f ms (%.1f-%.1f), ffmpeg %.1f ms (%.1f-%.1f)\n", measure.c_str(), rounds,
              bench::Median(ours), *std::min_element(ours.begin(), ours.end()),
              *std::max_element(ours.begin(), ours.end()), bench::Median(theirs),
              *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
  bench::Verdict(measure, bench::Median(ours) / bench::Median(theirs), bench::Goal::kAtMost, 1.2);
  return true;
}

int NoNotify(void*, int, void*, const JW_NET_MEDIA_INFO_S*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  signal(SIGPIPE, SIG_IGN);
  const std::string dvr_measure = "first picture on screen (DVR) / ffmpeg";
  const std::string rtsp_measure = "first picture on screen (RTSP) / ffmpeg";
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
  CDlgVideoOutput* window = main_window->Grid().VideoWindow(0);
  // Wakes the waiting loop now and then should no picture come.
  QTimer guard;
  guard.start(50);

  auto program_dvr = [&]() -> double {
    const long before = window->Sink()->Delivered();
    const auto t0 = Clock::now();
    CDevice* session = main_window->Sessions().Connector().OpenDvrDevice("127.0.0.1", dvr.port(), "admin", "admin", dvr.rpc_port());
    if (!session || window->StartChannel(session, 0, 0, "admin", "admin") != 0) return -1;
    Clock::time_point t1;
    const bool shown = WaitForPicture(window, before, std::chrono::seconds(10), &t1);
    window->ClearWindow();
    delete session;
    QTest::qWait(100);
    return shown ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
  };
  auto ffmpeg_dvr = [&] {
    return FfmpegFirstPictureMs({"-f", "h264", "-i", "tcp://127.0.0.1:" + std::to_string(raw_port)},
                                [&] { return raw.accepted(); });
  };
  const bool dvr_ok = Compare(dvr_measure, rounds, program_dvr, ffmpeg_dvr);
  dvr.Stop();

  bool rtsp_ok = false;
  std::string why;
  if (!palomer::test::InPrivateNetns(&why)) {
    bench::Failed(rtsp_measure, "needs port 554: run through tests/support/netns-run.sh");
  } else {
    palomer::test::RtspPeer server;
    palomer::test::RtspPeer::Options options;
    options.file = clip;
    options.camera_mounts = true;
    ipcsim::IpcSim camera;
    std::unique_ptr<TcpRelay> relay;
    if (!server.Start(options) || !camera.Start()) {
      bench::Failed(rtsp_measure, "the RTSP server or the camera simulator did not start");
    } else if (relay = std::make_unique<TcpRelay>(server.port()); !relay->Start(kRtspPort)) {
      bench::Failed(rtsp_measure, "port 554 is taken");
    } else {
      JW_NET_Init();
      auto program_rtsp = [&]() -> double {
        const long before = window->Sink()->Delivered();
        const auto t0 = Clock::now();
        unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
        JW_NET_LOGIN login = nullptr;
        if (JW_NET_Login(&login, "admin", "admin", "127.0.0.1", camera.port(), JW_NET_MODE_DIRECT, JW_NET_PROTO_RTSP,
                         0, 0, 2000, NoNotify, reply, nullptr) != 0)
          return -1;
        auto session = std::make_unique<CDeviceIpcam>(login, "127.0.0.1", camera.port());
        session->SetStreamProtocol(JW_NET_PROTO_RTSP);
        session->SetCredentials("admin", "admin");
        session->SetLoginRights(reply);
        Clock::time_point t1;
        // Stream choice 1: the camera's second stream, which the server
        // serves from the clip.
        const bool shown = window->StartChannel(session.get(), 0, 1, "admin", "admin") == 0 &&
                           WaitForPicture(window, before, std::chrono::seconds(20), &t1);
        window->ClearWindow();
        session.reset();
        JW_NET_Logout(login);
        QTest::qWait(100);
        return shown ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
      };
      auto ffmpeg_rtsp = [&] {
        return FfmpegFirstPictureMs({"-rtsp_transport", "tcp", "-i", "rtsp://127.0.0.1:554/12"},
                                    [&] { return relay->accepted(); });
      };
      rtsp_ok = Compare(rtsp_measure, rounds, program_rtsp, ffmpeg_rtsp);
    }
  }
  bench::RemoveScratch(screen_dir);
  return dvr_ok && rtsp_ok ? 0 : 1;
}
