// The set-up of stream protocol 0: RTSP tunnelled through HTTP. A GET
// connection carries the camera's answers and then the stream; a POST
// connection carries the RTSP requests, Base64-encoded. Both are tied
// together by a session cookie. Keep-alives and TEARDOWN go the same way.
#include <openssl/rand.h>

#include "jw_net/live_client/base64.h"
#include "jw_net/live_client/stream_session.h"
#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/rtsp_answer.h"
#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

constexpr const char* kPath = "/axis-media/media.amp?videocodec=h264";
constexpr std::size_t kMaxEncodedRequest = 1024;

// A cookie nobody else can guess or hit by chance: 16 random hex digits.
std::string SessionCookie() {
  unsigned char bytes[8] = {};
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string cookie;
  for (unsigned char b : bytes) {
    cookie += kHex[b >> 4];
    cookie += kHex[b & 15];
  }
  return cookie;
}

std::string HttpGet(const std::string& agent, const std::string& host, const std::string& cookie,
                    const std::string& authorization) {
  std::string r = std::string("GET ") + kPath + " HTTP/1.1\r\n";
  if (!cookie.empty()) r += "x-sessioncookie: " + cookie + "\r\n";
  r += "User-Agent: " + agent + "\r\nHost: " + host + "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";
  r += authorization;
  r += "\r\n";
  return r;
}

// Sends a probe on a connection of its own and gives the answer's status:
// the status, -12 when the connection cannot be made, -13 when no answer
// came, -23 when its first line cannot be read.
int Probe(const std::string& address, uint16_t port, int connect_timeout_ms,
          const std::string& authorization) {
  int fd = -1;
  if (LiveConnect(address, port, connect_timeout_ms, &fd) != 0) return kStatusConnectFailed;
  const std::string request = HttpGet("HttpClient", address, "", authorization);
  int status = kStatusExchangeFailed;
  if (LiveSendAll(fd, request.data(), request.size()) == 0) {
    ReplyReader reader(fd);
    std::string answer;
    if (reader.Read(ReplyShape::kRtsp, &answer) == ReplyStatus::kOk) {
      const auto code = StatusCode(answer);
      status = code ? *code : -23;
    }
  }
  CloseSocket(&fd);
  return status;
}

}  // namespace

int StreamSession::SetupTunnel(int flags) {
  started_ = true;
  // The tunnel opens connections of its own.
  CloseSocket(&control_fd_);
  const std::string credential = BasicCredential(login_.user, login_.password);
  const std::string& host = login_.address;

  std::string authorization;
  int status = Probe(host, login_.port, login_.connect_timeout_ms, authorization);
  if (status == 401) {
    authorization = "Authorization: " + credential + "\r\n";
    status = Probe(host, login_.port, login_.connect_timeout_ms, authorization);
    if (status == kStatusConnectFailed || status == kStatusExchangeFailed) return status;
    if (status != 200) return kStatusFail;
  } else if (status == kStatusConnectFailed || status == kStatusExchangeFailed) {
    return status;
  }

  const std::string cookie = SessionCookie();
  if (cookie.empty()) return kStatusFail;
  if (LiveConnect(host, login_.port, login_.connect_timeout_ms, &control_fd_) != 0)
    return kStatusConnectFailed;
  const std::string get = HttpGet("Axis AMC", host, cookie, authorization);
  if (LiveSendAll(control_fd_, get.data(), get.size()) != 0) return kStatusExchangeFailed;
  ReplyReader reader(control_fd_);
  std::string answer;
  if (reader.Read(ReplyShape::kRtsp, &answer) != ReplyStatus::kOk) return kStatusExchangeFailed;
  if (!AnswerIsOk(answer)) return kStatusFail;

  if (LiveConnect(host, login_.port, login_.connect_timeout_ms, &post_fd_) != 0) return kStatusConnectFailed;
  const std::string post = std::string("POST ") + kPath + " HTTP/1.1\r\n" +
                           "Content-Type: application/x-rtsp-tunnelled\r\n" + "x-sessioncookie: " + cookie +
                           "\r\n" + "Content-Length: 32767\r\n" + "User-Agent: Axis AMC\r\nHost: " + host +
                           "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n" + authorization + "\r\n";
  if (LiveSendAll(post_fd_, post.data(), post.size()) != 0) return kStatusFail;

  const auto exchange = [&](const std::string& request, int cseq) {
    const std::string encoded = Base64Encode(request);
    if (encoded.size() > kMaxEncodedRequest) return kStatusFail;
    if (LiveSendAll(post_fd_, encoded.data(), encoded.size()) != 0) return kStatusFail;
    if (ReadRtspAnswer(reader, cseq, &answer) != ReplyStatus::kOk) return kStatusFail;
    return AnswerIsOk(answer) ? 0 : kStatusFail;
  };
  const std::string url = "rtsp://" + host + kPath;
  const std::string tail = "User-Agent: Axis AMC\r\n" + authorization;

  if (exchange("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + tail + "Accept: application/sdp\r\n\r\n", 1) != 0) {
    return kStatusFail;
  }
  // The video track from the description's control attributes, else the
  // camera maker's track address.
  const DescribedStream described = DescribeTracks(answer, url);
  std::string track = "rtsp://" + host + "/axis-media/media.amp/trackID=1?videocodec=h264";
  for (const DescribedTrack& t : described.tracks) {
    if (t.kind == "video") {
      track = t.url;
      break;
    }
  }
  const bool udp = login_.transport == 1;
  if (udp && !TakeUdpPortBlock(&ports_)) return kStatusFail;
  const std::string transport =
      udp ? "RTP/AVP;unicast;client_port=" + std::to_string(ports_.base) + "-" + std::to_string(ports_.base + 1)
          : std::string("RTP/AVP/TCP;unicast;interleaved=0-1");
  if (exchange("SETUP " + track + " RTSP/1.0\r\nCSeq: 2\r\n" + tail + "Blocksize: 65535\r\nTransport: " +
                   transport + "\r\n\r\n",
               2) != 0) {
    return kStatusFail;
  }
  const auto value = HeaderValue(answer, "Session");
  const auto id = value ? SessionIdentifier(*value) : std::nullopt;
  if (!id) return kStatusFail;
  session_id_ = *id;
  const std::optional<uint32_t> session_timeout = SessionTimeout(*value);
  teardown_due_ = true;

  const std::string play_url = described.aggregate.empty() ? url : described.aggregate;
  session_url_ = play_url;
  session_headers_ = tail + "Session: " + session_id_ + "\r\n";
  cseq_ = 4;  // the next request's number, also for a TEARDOWN after a failure
  if (exchange("PLAY " + play_url + " RTSP/1.0\r\nCSeq: 3\r\n" + tail + "Session: " + session_id_ + "\r\n\r\n",
               3) != 0) {
    return kStatusFail;
  }
  login_.packing = 3;
  info_.video_codec = 4;
  kinds_ = flags;
  if (const int s = StartReceivers(udp, false, control_fd_, reader.TakeLeftover()); s != 0) return s;
  // The tunnel sends no OPTIONS: its keep-alive is OPTIONS.
  StartKeepAlive(udp, session_timeout);
  return 0;
}

}  // namespace jwnet::live
