#include "jw_net/live_client/stream_session.h"

#include "jw_net/live_client/live_socket.h"

namespace jwnet::live {
namespace {

constexpr int kStreamNumberQuestionMaxTimeoutMs = 10000;

}  // namespace

StreamSession::StreamSession(const LiveLogin& login, int channel, int kind, LiveEvents* events)
    : login_(login), channel_(channel), kind_(kind), stream_number_(StreamNumberOf(channel, kind)),
      events_(events) {}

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
  if (LiveConnect(login_.address, port, &control_fd_) != 0) {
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
  options.events = events_;
  // Sound and pictures come from the camera we are talking to.
  options.udp_source = PeerAddress(control_fd_);
  options.rtsp_answers = login_.stream_protocol == kProtocolRtsp;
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

}  // namespace jwnet::live
