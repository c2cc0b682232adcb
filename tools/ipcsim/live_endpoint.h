// The camera's HTTP live side: answers "GET http://<address>:<port>/livestream/<n>?action=play&media=..."
// and then streams RTP on the same connection (interleaved) or by UDP.
//
// Camera-side choices the client leaves open:
// - The reply is a header block that carries Cseq, Session and Transport,
//   a body of Content-Length bytes with the media lines
//   ("m=video <pt> H264/90000/<width>/<height>", "m=audio <pt> G711/<rate>/<channels>"),
//   and one empty line that closes the reply.
// - The Authorization header reads "<user> <password>"; a mismatch with the
//   expected account gets "HTTP/1.1 401 Unauthorized".
// - TCP: every RTP packet behind a 4-byte prefix ('$', channel, 16-bit
//   length; video on channel 0, audio on 2, messages on 4), or, when the
//   reply says "tessinterleaved", behind an 8-byte prefix ('$', channel, two
//   zero bytes, 32-bit length). Video frames too large for the 4-byte
//   prefix are skipped.
// - UDP: bare RTP datagrams; video to the client port pair the request
//   named, audio to the pair above it (client port + 2).
// - Each video packet holds one whole Annex-B frame, start codes included,
//   with the marker bit set (payload type 96, 90 kHz clock); each audio
//   packet 40 ms of G.711 at 8 kHz (320 bytes) sent beside every video frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "talk_endpoint.h"

namespace ipcsim {

struct LiveBehaviour {
  // ---- the reply
  std::optional<std::string> raw_reply;  // sent as it stands instead of the reply below
  int status = 200;
  std::string reason = "OK";
  std::optional<std::string> session = std::string("12345678");  // nothing: no Session line
  std::optional<int> cseq;                    // replaces the request's number; 
  bool omit_cseq = false;
  std::optional<std::string> transport;       // replaces the Transport value the camera picks
  bool force_udp = false;                     // pick UDP whatever was asked
  bool packing4 = false;                      // TCP: the 8-byte prefix ("tessinterleaved")
  std::string video_line = "m=video 96 H264/90000/352/288";
  std::string audio_line = "m=audio 0 G711/8000/1";
  std::optional<std::string> expect_authorization;  // "<user> <password>"
  bool close_after_reply = false;             // close at once behind the reply (no stream)
  std::size_t reply_split = 0;                // send the reply in pieces of this size
  int reply_split_delay_ms = 0;

  // ---- the stream
  std::vector<std::vector<uint8_t>> video_frames;  // sent in order, then again from the start
  std::vector<uint8_t> audio;                      // G.711 bytes, 320 per video frame, looped
  int audio_payload_type = 0;
  int fps = 25;                        // 0: as fast as the connection takes them
  int frame_limit = -1;                // video frames to send; -1 without end
  bool close_at_limit = true;          // at the limit: close (else stay open and silent)
  // After this many video frames (counted from the stream's start, in
  // rising order) the stream holds: it sends nothing more until Release()
  // was called once for each hold so far (releases count over all streams),
  // or the client leaves. A test thus knows which frames went out before it
  // acted, wherever the key frames of the clip fall.
  std::vector<int> hold_after;
  bool first_frame_with_reply = true;  // the first packets go out in the reply's segment
  std::size_t split = 0;               // send the stream in pieces of this size (0: whole packets)
  int split_delay_ms = 0;
  bool pair_packets = false;           // two packets per send where possible
  // Message packets sent once after the first video frame: (payload type, bytes).
  std::vector<std::pair<int, std::vector<uint8_t>>> messages;
};

struct LiveLog {
  std::string request;         // as it arrived
  std::string reply;           // as it was sent
  bool udp = false;
  uint16_t client_port = 0;
  int video_sent = 0;          // video packets sent
  int audio_sent = 0;
  bool ended = false;          // the stream is over (client gone, limit, stop)
  std::chrono::steady_clock::time_point began{};     // when the request was taken
  std::chrono::steady_clock::time_point ended_at{};  // when the stream was over
};

class LiveEndpoint {
 public:
  void SetBehaviour(LiveBehaviour behaviour);
  std::vector<LiveLog> Sessions() const;
  // A message packet (payload type, bytes) every stream running now sends
  // with its next video frame.
  void PushMessage(int payload_type, std::vector<uint8_t> bytes);
  // Lets a held stream go on (see LiveBehaviour::hold_after).
  void Release();

  // True for a request this endpoint answers.
  static bool IsLiveRequest(const HttpRequest& request);
  // Serves one play request on `fd` (request already read); returns when
  // the stream is over or the connection was shut down.
  void Serve(int fd, const HttpRequest& request);

 private:
  std::size_t AddLog(LiveLog log);
  void UpdateLog(std::size_t index, const std::function<void(LiveLog&)>& change);
  void EndLog(std::size_t index);

  // The messages pushed so far; a stream sends those pushed after it began.
  std::vector<std::pair<int, std::vector<uint8_t>>> Pushed(std::size_t* seen) const;
  // Waits on `fd` until `holds` releases came; false when the client left first.
  bool WaitForRelease(int fd, int holds) const;

  mutable std::mutex mutex_;
  LiveBehaviour behaviour_;
  std::vector<LiveLog> logs_;
  std::vector<std::pair<int, std::vector<uint8_t>>> pushed_;
  int released_ = 0;
};

}  // namespace ipcsim
