#include "jw_net/live_client/stream_session.h"

#include <sys/socket.h>

#include <chrono>

#include "jw_net/live_client/base64.h"
#include "jw_net/live_client/live_socket.h"

namespace jwnet::live {
namespace {

constexpr int kStreamNumberQuestionMaxTimeoutMs = 10000;
// How long a stop waits for the camera to answer its TEARDOWN.
constexpr int kTeardownWaitMs = 1000;
constexpr std::size_t kDrainChunk = 16384;

}  // namespace

StreamSession::StreamSession(const LiveLogin& login, int channel, int kind, LiveEvents* events)
    : login_(login), channel_(channel), kind_(kind), stream_number_(StreamNumberOf(channel, kind)),
      events_(events), gate_(events) {}

StreamSession::~StreamSession() { Close(); }

int StreamSession::StreamNumberOf(int channel, int kind) { return channel * 10 + kind + 11; }

int StreamSession::Start(int flags, const StreamNumberQuestion& ask_stream_number) {
  events_->OnNotify(kNotifyConnecting, true, nullptr);
  if ((flags & (kFlagVideo | kFlagAudio)) == 0 && login_.receive_timeout_ms <= kStreamNumberQuestionMaxTimeoutMs) {
    if (ask_stream_number) {
      if (const auto number = ask_stream_number(); number && *number <= INT32_MAX) {
        stream_number_ = static_cast<int>(*number);
      }
    }
    login_.receive_timeout_ms = -1;
  }
  const int status = Open(flags);
  if (status == 0) {
    events_->OnNotify(kNotifyStarted, true, &info_);
    gate_.Open();
    return 0;
  }
  Close();
  if (status == kStatusConnectFailed && control_connect_failed_) {
    events_->OnNotify(kNotifyFailed, false, nullptr);
  } else {
    events_->OnNotify(kNotifyFailed, true, nullptr);
  }
  return status;
}

int StreamSession::Open(int flags) {
  uint16_t port;
  switch (login_.stream_protocol) {
    case kProtocolTunnel:
    case kProtocolHttp:
      port = login_.port;
      break;
    case kProtocolRtsp:
      port = kRtspPort;
      break;
    default:
      return kStatusBadProtocol;
  }
  if (LiveConnect(login_.address, port, login_.connect_timeout_ms, &control_fd_) != 0) {
    control_connect_failed_ = true;
    return kStatusConnectFailed;
  }
  switch (login_.stream_protocol) {
    case kProtocolTunnel:
      return SetupTunnel(flags);
    case kProtocolRtsp:
      return SetupRtsp(flags);
    default:
      return SetupHttp(flags);
  }
}

void StreamSession::Close() {
  // Receivers held at the gate must be able to end; after a failed set-up
  // what they reported goes out before the failure.
  gate_.Open();
  keep_alive_.Stop();
  // Receivers first: they read the connections closed below.
  video_.reset();
  audio_.reset();
  if (teardown_due_) TearDown();
  ReleaseUdpPortBlock(&ports_);
  CloseSocket(&control_fd_);
  CloseSocket(&post_fd_);
}

RtpReceiver::Options StreamSession::ReceiverOptions(int packing) const {
  RtpReceiver::Options options;
  options.packing = packing;
  options.receive_timeout_ms = login_.receive_timeout_ms;
  options.info = info_;
  options.events = &gate_;
  // Sound and pictures come from the camera we are talking to.
  options.udp_source = PeerAddress(control_fd_);
  options.rtsp_answers = login_.stream_protocol == kProtocolRtsp || login_.stream_protocol == kProtocolTunnel;
  options.frames_expected = (kinds_ & (kFlagVideo | kFlagAudio)) != 0;
  return options;
}

int StreamSession::StartReceivers(bool udp, bool second_flow, int tcp_fd, std::vector<uint8_t> leftover) {
  if (udp) {
    // Audio on the second pair first, then video, each skipped when its
    // socket is missing.
    if (second_flow && ports_.audio_fd >= 0) {
      audio_ = RtpReceiver::CreateUdp(ports_.audio_fd, ReceiverOptions(1));
      ports_.audio_fd = -1;
      if (audio_) {
        if (const int s = audio_->Start(); s != 0) return s;
      }
    }
    if (ports_.video_fd >= 0) {
      video_ = RtpReceiver::CreateUdp(ports_.video_fd, ReceiverOptions(1));
      ports_.video_fd = -1;
      if (video_) {
        if (const int s = video_->Start(); s != 0) return s;
      }
    }
    ReleaseUdpPortBlock(&ports_);
    return 0;
  }
  ReleaseUdpPortBlock(&ports_);
  video_ = RtpReceiver::CreateTcp(tcp_fd, std::move(leftover), ReceiverOptions(login_.packing));
  if (!video_) return 0;
  return video_->Start();
}

std::string StreamSession::SessionRequest(const char* method) {
  return std::string(method) + " " + session_url_ + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_++) + "\r\n" +
         session_headers_ + "\r\n";
}

bool StreamSession::SendSessionRequest(const char* method) {
  const std::string request = SessionRequest(method);
  if (login_.stream_protocol != kProtocolTunnel) {
    return LiveSendAll(control_fd_, request.data(), request.size()) == 0;
  }
  // The tunnel's requests travel Base64-encoded on its POST connection.
  const std::string encoded = Base64Encode(request);
  return LiveSendAll(post_fd_, encoded.data(), encoded.size()) == 0;
}

void StreamSession::StartKeepAlive(bool udp, std::optional<uint32_t> session_timeout) {
  // A session without keep-alives still streams until the camera lets it expire.
  keep_alive_.Start(KeepAliveInterval(session_timeout), [this] { return SendSessionRequest(keep_alive_method_); },
                    udp ? control_fd_ : -1);
}

void StreamSession::TearDown() {
  teardown_due_ = false;
  const int answers_fd = control_fd_;
  if (answers_fd < 0) return;
  const int cseq = cseq_;
  if (!SendSessionRequest("TEARDOWN")) return;
  // Nothing follows the request. Until its answer comes (or the camera
  // closes) what the camera still sends is read off, so that the close that
  // follows does not reset the connection under a request it has not read.
  shutdown(login_.stream_protocol == kProtocolTunnel ? post_fd_ : control_fd_, SHUT_WR);
  const std::string answered = "\nCSeq: " + std::to_string(cseq) + "\r\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTeardownWaitMs);
  std::string seen;
  std::vector<char> chunk(kDrainChunk);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::size_t got = 0;
    if (left.count() <= 0 ||
        LiveRecvOnce(answers_fd, chunk.data(), chunk.size(), &got, static_cast<int>(left.count())) != 0) {
      return;
    }
    // Only the end of what came is kept: enough to find the answer's CSeq line.
    seen.append(chunk.data(), got);
    if (seen.find(answered) != std::string::npos) return;
    if (seen.size() > answered.size()) seen.erase(0, seen.size() - answered.size());
  }
}

}  // namespace jwnet::live
