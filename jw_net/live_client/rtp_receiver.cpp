#include "jw_net/live_client/rtp_receiver.h"

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "jw_net/live_client/interleaved_framer.h"
#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/rtp_packet.h"

namespace jwnet::live {
namespace {

constexpr int kNoTimeoutWaitMs = 3000;
constexpr int kTcpTimeoutsToLose = 3;
constexpr std::size_t kDatagramBuffer = 65536;
constexpr int kH264PayloadType = 96;

// How long the flow has gone without a whole frame. A flow is given as
// long without one as it is given in silence (`waits` receive time-outs);
// one without a time-out is given for ever.
class FrameDrought {
 public:
  FrameDrought(int timeout_ms, int waits)
      : limit_(std::chrono::milliseconds(int64_t{timeout_ms} * waits)), unlimited_(timeout_ms < 0) {}
  void OnFrame() { last_ = Clock::now(); }
  bool Over() const { return !unlimited_ && Clock::now() - last_ > limit_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::duration limit_;
  bool unlimited_;
  Clock::time_point last_ = Clock::now();
};

}  // namespace

RtpReceiver::RtpReceiver(Mode mode, int fd, const Options& options) : mode_(mode), fd_(fd), options_(options) {}

std::unique_ptr<RtpReceiver> RtpReceiver::CreateTcp(int fd, std::vector<uint8_t> initial, const Options& options) {
  if (fd < 0 || options.events == nullptr) return nullptr;
  std::unique_ptr<RtpReceiver> r(new RtpReceiver(Mode::kTcp, fd, options));
  r->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r->wake_fd_ < 0) return nullptr;
  r->initial_ = std::move(initial);
  SetLargestReceiveBuffer(fd);
  return r;
}

std::unique_ptr<RtpReceiver> RtpReceiver::CreateUdp(int bound_fd, const Options& options) {
  if (bound_fd < 0) return nullptr;
  if (options.events == nullptr) {
    close(bound_fd);
    return nullptr;
  }
  std::unique_ptr<RtpReceiver> r(new RtpReceiver(Mode::kUdp, bound_fd, options));
  r->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r->wake_fd_ < 0) return nullptr;  // the destructor closes the socket
  SetLargestReceiveBuffer(bound_fd);
  return r;
}

RtpReceiver::~RtpReceiver() {
  Stop();
  if (mode_ == Mode::kUdp) CloseSocket(&fd_);
  CloseSocket(&wake_fd_);
}

int RtpReceiver::Start() {
  running_ = true;
  try {
    thread_ = std::thread(&RtpReceiver::Run, this);
  } catch (const std::system_error&) {
    running_ = false;
    return kThreadStartFailed;
  }
  return 0;
}

void RtpReceiver::Stop() {
  running_ = false;
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
}

void RtpReceiver::Run() {
  const bool lost = mode_ == Mode::kTcp ? !RunTcp() : !RunUdp();
  // A stop request that arrives while the stream breaks counts as a stop.
  if (lost && running_) {
    if (mode_ == Mode::kTcp) shutdown(fd_, SHUT_RDWR);
    options_.events->OnLost();
    options_.events->OnNotify(kNotifyLost, true, nullptr);
  } else {
    options_.events->OnNotify(kNotifyStopped, true, nullptr);
  }
}

bool RtpReceiver::Deliver(const uint8_t* data, std::size_t size) {
  RtpPacket packet;
  if (ParseRtp(data, size, &packet) != RtpParse::kOk) return false;
  const int type = FrameTypeOfPayload(packet.payload_type);
  if (type == kFrameVideo && packet.payload_type == kH264PayloadType) {
    bool whole = false;
    h264_.Push(packet, [this, &whole](const uint8_t* frame, std::size_t n, uint32_t ts) {
      whole = true;
      options_.events->OnData(kFrameVideo, frame, n, ts, options_.info);
    });
    return whole;
  }
  if (type == kFrameVideo || type == kFrameAudio) {
    options_.events->OnData(type, packet.payload, packet.payload_size, packet.timestamp, options_.info);
    return true;
  }
  options_.events->OnMessage(type, packet.payload, packet.payload_size, packet.timestamp);
  return !options_.frames_expected;
}

bool RtpReceiver::RunTcp() {
  InterleavedFramer framer(options_.packing, InterleavedFramer::kBufferSize, options_.rtsp_answers);
  if (!framer.valid()) return false;
  const int wait_ms = options_.receive_timeout_ms < 0 ? kNoTimeoutWaitMs : options_.receive_timeout_ms;
  FrameDrought drought(options_.receive_timeout_ms, kTcpTimeoutsToLose);
  const InterleavedFramer::PacketSink sink = [this, &drought](const uint8_t* p, std::size_t n) {
    if (Deliver(p, n)) drought.OnFrame();
  };
  if (!framer.Append(initial_, sink)) return false;
  initial_.clear();
  initial_.shrink_to_fit();
  int timeouts = 0;
  while (running_) {
    if (drought.Over()) return false;
    const int ready = WaitReadable(fd_, wake_fd_, wait_ms);
    if (ready == 2) break;
    if (ready < 0) return false;
    if (ready == 0) {
      if (options_.receive_timeout_ms >= 0 && ++timeouts >= kTcpTimeoutsToLose) return false;
      continue;
    }
    const std::span<uint8_t> space = framer.Space();
    ssize_t n;
    do {
      n = recv(fd_, space.data(), space.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    timeouts = 0;
    if (!framer.Commit(static_cast<std::size_t>(n), sink)) return false;
  }
  return true;
}

bool RtpReceiver::RunUdp() {
  std::vector<uint8_t> buffer(kDatagramBuffer);
  const int wait_ms = options_.receive_timeout_ms < 0 ? kNoTimeoutWaitMs : options_.receive_timeout_ms;
  FrameDrought drought(options_.receive_timeout_ms, 1);
  while (running_) {
    if (drought.Over()) return false;
    const int ready = WaitReadable(fd_, wake_fd_, wait_ms);
    if (ready == 2) break;
    if (ready < 0) return false;
    if (ready == 0) {
      if (options_.receive_timeout_ms >= 0) return false;
      continue;
    }
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    ssize_t n;
    do {
      n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      // A port-unreachable report of an earlier send is not a failure of the flow.
      if (errno == ECONNREFUSED) continue;
      return false;
    }
    if (options_.udp_source != 0 && from.sin_addr.s_addr != options_.udp_source) continue;
    if (Deliver(buffer.data(), static_cast<std::size_t>(n))) drought.OnFrame();
  }
  return true;
}

}  // namespace jwnet::live
