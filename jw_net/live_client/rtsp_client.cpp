// The set-up of stream protocol 1: RTSP on port 554 of the camera. OPTIONS,
// DESCRIBE, one SETUP per track (at most two), PLAY; the RTP data then
// arrives interleaved on the control connection or on UDP ports. While the
// stream runs the session is kept alive at half its time-out (GET_PARAMETER
// when the camera offers it, else OPTIONS); TEARDOWN ends it.
#include <sys/socket.h>

#include <cctype>
#include <chrono>

#include "jw_net/live_client/base64.h"
#include "jw_net/live_client/stream_session.h"
#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/rtsp_answer.h"
#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

constexpr const char* kUserAgent = "User-Agent: VZPlayer-1.00.00.081112\r\n";
// How long a stop waits for the camera to take its TEARDOWN.
constexpr int kTeardownWaitMs = 1000;
constexpr std::size_t kDrainChunk = 16384;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sends `request` and reads the answer numbered `cseq`; the answer must
// carry status 200. 0 or -1.
int Exchange(int fd, ReplyReader& reader, const std::string& request, int cseq, std::string* answer) {
  if (LiveSendAll(fd, request.data(), request.size()) != 0) return kStatusFail;
  if (ReadRtspAnswer(reader, cseq, answer) != ReplyStatus::kOk) return kStatusFail;
  return AnswerIsOk(*answer) ? 0 : kStatusFail;
}

}  // namespace

int StreamSession::SetupRtsp(int flags) {
  started_ = true;
  const std::string authorization = "Authorization: " + BasicCredential(login_.user, login_.password) + "\r\n";
  const std::string url = "rtsp://" + login_.address + ":" + std::to_string(kRtspPort) + "/" +
                          std::to_string(stream_number_);
  const bool udp = login_.transport == 1;
  if (udp && !TakeUdpPortBlock(&ports_)) return kStatusFail;
  ReplyReader reader(control_fd_);
  std::string answer;

  // OPTIONS: an answer that does not come is no reason to stop.
  const std::string options = "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + kUserAgent + "\r\n";
  if (LiveSendAll(control_fd_, options.data(), options.size()) != 0) return kStatusFail;
  if (ReadRtspAnswer(reader, 1, &answer) == ReplyStatus::kOk) {
    const auto offered = HeaderValue(answer, "Public");
    if (offered && ContainsNoCase(*offered, "GET_PARAMETER")) keep_alive_method_ = "GET_PARAMETER";
  }

  const std::string describe = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n" +
                               authorization + kUserAgent + "\r\n";
  if (Exchange(control_fd_, reader, describe, 2, &answer) != 0) return kStatusFail;

  // Tracks from the description's control attributes, else from the
  // "trackID=" digits of the answer.
  const DescribedStream described = DescribeTracks(answer, url);
  std::vector<std::string> tracks;
  for (const DescribedTrack& t : described.tracks) {
    if (tracks.size() < 2) tracks.push_back(t.url);
  }
  if (tracks.empty()) {
    char first;
    char second;
    TrackIdCharacters(answer, &first, &second);
    tracks.push_back(url + "/trackID=" + (IsDigit(first) ? std::string(1, first) : std::string("0")));
    if (IsDigit(second)) tracks.push_back(url + "/trackID=" + std::string(1, second));
  }

  int cseq = 3;
  std::optional<uint32_t> session_timeout;
  for (std::size_t i = 0; i < tracks.size(); ++i, ++cseq) {
    std::string transport;
    if (udp) {
      const int port = ports_.base + static_cast<int>(2 * i);
      transport = "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
    } else {
      transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * i) + "-" + std::to_string(2 * i + 1);
    }
    std::string setup = "SETUP " + tracks[i] + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                        "\r\nTransport: " + transport + "\r\n" + authorization + kUserAgent;
    if (i > 0) setup += "Session: " + session_id_ + "\r\n";
    setup += "\r\n";
    cseq_ = cseq + 1;  // the next request's number, also for a TEARDOWN after a failure
    if (Exchange(control_fd_, reader, setup, cseq, &answer) != 0) return kStatusFail;
    if (i == 0) {
      const auto value = HeaderValue(answer, "Session");
      const auto id = value ? SessionIdentifier(*value) : std::nullopt;
      if (!id) return kStatusFail;
      session_id_ = *id;
      session_timeout = SessionTimeout(*value);
      teardown_due_ = true;
    }
  }

  const std::string play_url = described.aggregate.empty() ? url + "/" : described.aggregate;
  session_url_ = play_url;
  authorization_ = authorization;
  const std::string play = "PLAY " + play_url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                           "\r\nSession: " + session_id_ + "\r\nRange: npt=0.000-\r\n" + authorization +
                           kUserAgent + "\r\n";
  cseq_ = cseq + 1;
  if (Exchange(control_fd_, reader, play, cseq, &answer) != 0) return kStatusFail;

  login_.packing = 3;
  info_.video_codec = 4;
  // The sound's law as the description names it; recordings label their
  // sound with it.
  if (!described.audio.kind.empty()) {
    if (const auto code = AudioCodecCode(described.audio.payload_type, described.audio.encoding)) {
      info_.audio_codec = *code;
    }
    if (const auto rate = SampleRateCode(described.audio.clock_rate)) info_.sample_rate = *rate;
  }
  kinds_ = flags;
  if (const int s = StartReceivers(udp, tracks.size() > 1, control_fd_, reader.TakeLeftover()); s != 0) return s;
  // Over UDP nothing else reads the control connection: the keep-alive
  // thread takes the answers off it. A session without keep-alives still
  // streams until the camera lets it expire.
  keep_alive_.Start(control_fd_, KeepAliveInterval(session_timeout),
                    [this] { return SessionRequest(keep_alive_method_); }, udp);
  return 0;
}

std::string StreamSession::SessionRequest(const char* method) {
  return std::string(method) + " " + session_url_ + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_++) +
         "\r\nSession: " + session_id_ + "\r\n" + authorization_ + kUserAgent + "\r\n";
}

void StreamSession::TearDown() {
  teardown_due_ = false;
  if (control_fd_ < 0) return;
  const std::string request = SessionRequest("TEARDOWN");
  if (LiveSendAll(control_fd_, request.data(), request.size()) != 0) return;
  // Nothing follows the request: the camera answers and closes. What it
  // still sends is read off meanwhile, so that the close that follows does
  // not reset the connection under a request the camera has not read.
  shutdown(control_fd_, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTeardownWaitMs);
  std::vector<char> sink(kDrainChunk);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::size_t got = 0;
    if (left.count() <= 0 || LiveRecvOnce(control_fd_, sink.data(), sink.size(), &got, static_cast<int>(left.count())) != 0) {
      return;
    }
  }
}

}  // namespace jwnet::live
