// A live stream's whole set-up and reception against a stand-in camera that
// sends the input: RTSP on port 554 (OPTIONS, DESCRIBE, SETUP, PLAY), the
// RTSP-over-HTTP tunnel with its probes, or the device's HTTP live request,
// then the interleaved RTP stream until the camera closes. The target runs
// in a network namespace of its own, so the camera can take port 554 on
// the loopback interface there.
//   byte 0: the stream protocol (0 tunnel, 1 RTSP, 2 HTTP live) and the
//   stream flags; the rest: what the camera sends, one piece per
//   connection in the order they are made, pieces parted by kPartition.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "jw_net/live_client/live_events.h"
#include "jw_net/live_client/stream_session.h"

using namespace jwnet::live;

namespace {

constexpr std::string_view kPartition = "\n--next-connection--\n";

// This process's own network namespace with its loopback interface up;
// false when it cannot have one (the stand-in then serves only the
// login's port, on the shared loopback).
bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &r) == 0);
  if (s >= 0) close(s);
  return up;
}

int Listen(uint16_t port, uint16_t* bound) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return fd;
}

// Serves each connection in turn: the next piece, then the end of its
// sending side, then reads until the client closes.
class StandInCamera {
 public:
  StandInCamera() {
    own_network_ = OwnNetwork();
    uint16_t ignored = 0;
    if (own_network_) rtsp_ = Listen(kRtspPort, &ignored);
    login_ = Listen(0, &port_);
    if (login_ < 0) __builtin_trap();
    std::thread([this] { Serve(); }).detach();
  }
  bool serves_rtsp() const { return rtsp_ >= 0; }
  uint16_t port() const { return port_; }

  void SetPieces(std::deque<std::vector<uint8_t>> pieces) {
    std::lock_guard lock(mutex_);
    pieces_ = std::move(pieces);
  }
  // Waits until every connection made so far has been served and closed.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::seconds(5), [this] { return idle_now_; });
  }

 private:
  void Serve() {
    for (;;) {
      pollfd p[2] = {{login_, POLLIN, 0}, {rtsp_, POLLIN, 0}};
      if (poll(p, rtsp_ >= 0 ? 2 : 1, 0) <= 0) {
        {
          std::lock_guard lock(mutex_);
          idle_now_ = true;
        }
        idle_.notify_all();
        poll(p, rtsp_ >= 0 ? 2 : 1, -1);
      }
      {
        std::lock_guard lock(mutex_);
        idle_now_ = false;
      }
      for (const pollfd& one : p) {
        if ((one.revents & POLLIN) == 0) continue;
        const int fd = accept4(one.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) Answer(fd);
      }
    }
  }

  void Answer(int fd) {
    std::vector<uint8_t> piece;
    {
      std::lock_guard lock(mutex_);
      if (!pieces_.empty()) {
        piece = std::move(pieces_.front());
        pieces_.pop_front();
      }
    }
    std::size_t sent = 0;
    uint8_t sink[4096];
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!shut && sent == piece.size()) {
        shutdown(fd, SHUT_WR);
        shut = true;
      }
      pollfd w{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
      if (poll(&w, 1, 100) <= 0) continue;
      if ((w.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      }
      if (!shut && (w.revents & POLLOUT) != 0) {
        const ssize_t n = send(fd, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      }
    }
    close(fd);
  }

  bool own_network_ = false;
  int rtsp_ = -1;
  int login_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool idle_now_ = true;
  std::deque<std::vector<uint8_t>> pieces_;
};

StandInCamera& Camera() {
  static auto* camera = new StandInCamera;
  return *camera;
}

class Events final : public LiveEvents {
 public:
  void OnData(int type, const uint8_t* data, std::size_t size, uint32_t, const LiveMediaInfo&) override {
    if (type != 1 && type != 2) __builtin_trap();
    Touch(data, size);
  }
  void OnMessage(int, const uint8_t* data, std::size_t size, uint32_t) override { Touch(data, size); }
  void OnLost() override { Ended(); }
  void OnNotify(int state, bool, const LiveMediaInfo*) override {
    if (state == kNotifyStopped || state == kNotifyLost) Ended();
  }
  void WaitEnded() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(3), [this] { return ended_; });
  }

 private:
  void Touch(const uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    sink_ = sink_ + sum;
  }
  void Ended() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  volatile unsigned sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  StandInCamera& camera = Camera();
  const int protocol = (data[0] & 3) % 3;
  const int flags = (data[0] >> 2) & 3;
  if (protocol == kProtocolRtsp && !camera.serves_rtsp()) return 0;

  std::deque<std::vector<uint8_t>> pieces;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0;;) {
    const std::size_t end = rest.find(kPartition, at);
    const std::string_view piece = rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    pieces.emplace_back(piece.begin(), piece.end());
    if (end == std::string_view::npos) break;
    at = end + kPartition.size();
  }
  camera.SetPieces(std::move(pieces));

  LiveLogin login;
  login.address = "127.0.0.1";
  login.port = camera.port();
  login.user = "admin";
  login.password = "fuzz";
  login.stream_protocol = protocol;
  login.transport = 0;
  login.receive_timeout_ms = 300;
  Events events;
  {
    StreamSession session(login, 0, 0, &events);
    if (session.Start(flags == 0 ? kFlagVideo : flags, nullptr) == 0) events.WaitEnded();
    session.Close();
  }
  camera.WaitIdle();
  return 0;
}
