// The set-up of stream protocol 1: RTSP on port 554 of the camera. OPTIONS,
// DESCRIBE, one SETUP per track (at most two), PLAY; the RTP data then
// arrives interleaved on the control connection or on UDP ports. While the
// stream runs the session is kept alive at half its time-out (GET_PARAMETER
// when the camera offers it, else OPTIONS); TEARDOWN ends it.
#include <cctype>

#include "jw_net/live_client/base64.h"
#include "jw_net/live_client/stream_session.h"
#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/rtsp_answer.h"
#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

constexpr const char* kUserAgent = "User-Agent: VZPlayer-1.00.00.081112\r\n";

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
  session_headers_ = "Session: " + session_id_ + "\r\n" + authorization + kUserAgent;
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
  StartKeepAlive(udp, session_timeout);
  return 0;
}

}  // namespace jwnet::live
