// One live stream of one camera channel on a direct login: the control
// connection, the protocol set-up chosen by the login's stream protocol
// (RTSP-over-HTTP tunnel, RTSP, or the device's HTTP live request), and the
// RTP receivers that deliver the stream until it is stopped. An RTSP session
// is kept alive while it runs and torn down when it stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jw_net/live_client/live_events.h"
#include "jw_net/live_client/media_info.h"
#include "jw_net/live_client/rtp_receiver.h"
#include "jw_net/live_client/rtsp_keepalive.h"
#include "jw_net/live_client/start_gate.h"
#include "jw_net/live_client/udp_ports.h"

namespace jwnet::live {

// What a live stream takes from its login. The set-up writes the transport
// and packing it ends up with back into this copy; the caller stores them
// in the login.
struct LiveLogin {
  std::string address;
  uint16_t port = 0;            // command and HTTP port of the device
  std::string user;
  std::string password;
  int stream_protocol = 2;      // 0 tunnel, 1 RTSP, 2 HTTP live request
  int transport = 0;            // 1 RTP over UDP, anything else RTP on the TCP connection
  int packing = 0;              // 1 bare RTP, 3 or 4: prefix size on a TCP connection
  int receive_timeout_ms = 5000;  // negative: no time-out
  int connect_timeout_ms = 5000;  // how long each connection of the stream waits to be made
};

// Stream protocols and the statuses of the live calls.
constexpr int kProtocolTunnel = 0;
constexpr int kProtocolRtsp = 1;
constexpr int kProtocolHttp = 2;
constexpr uint16_t kRtspPort = 554;

constexpr int kStatusFail = -1;
constexpr int kStatusConnectFailed = -12;
constexpr int kStatusExchangeFailed = -13;
constexpr int kStatusBadLength = -15;
constexpr int kStatusPlayRefused = -18;
constexpr int kStatusBadArgument = -19;
constexpr int kStatusNoMemory = -21;
constexpr int kStatusBadProtocol = -22;
constexpr int kStatusUnauthorized = -49;

// Stream flags: bit 0 video, bit 1 audio, above 3 also the data channel.
constexpr int kFlagVideo = 1;
constexpr int kFlagAudio = 2;

class StreamSession {
 public:
  StreamSession(const LiveLogin& login, int channel, int kind, LiveEvents* events);
  ~StreamSession();  // stops the receivers, then closes the connections
  StreamSession(const StreamSession&) = delete;
  StreamSession& operator=(const StreamSession&) = delete;

  // Channel c, kind k: stream number c * 10 + k + 11.
  static int StreamNumberOf(int channel, int kind);

  // Starts the stream: notifies "connecting", asks the device for the
  // stream number when the flags ask for neither video nor audio (through
  // `ask_stream_number`, get code 0x15487132), opens the control
  // connection and runs the set-up of the login's stream protocol. 0 when
  // the stream runs (notified "started" with its description); otherwise a
  // status, notified "failed", with receivers stopped and connections
  // closed. The login copy then holds the receive time-out, transport and
  // packing to store back in the login. What the receivers report (frames,
  // a loss) comes after "started", or before "failed".
  using StreamNumberQuestion = std::function<std::optional<uint32_t>()>;
  int Start(int flags, const StreamNumberQuestion& ask_stream_number);
  // Stops the receivers (waiting for their threads), ends an RTSP session
  // with TEARDOWN and closes the connections. Safe to call more than once.
  void Close();

  int stream_number() const { return stream_number_; }
  const LiveMediaInfo& info() const { return info_; }
  const LiveLogin& login() const { return login_; }
  const std::string& session_id() const { return session_id_; }
  // Keep-alive requests sent on the RTSP session so far.
  int keep_alives_sent() const { return keep_alive_.sent(); }

 private:
  int Open(int flags);
  // The three protocol set-ups; each returns 0 or a status.
  int SetupTunnel(int flags);
  int SetupRtsp(int flags);
  int SetupHttp(int flags);
  // Starts the receivers of a set-up: on UDP one per flow on the port
  // block (the second only when `second_flow`), else one on `tcp_fd` that
  // first takes `leftover`. 0 or -35.
  int StartReceivers(bool udp, bool second_flow, int tcp_fd, std::vector<uint8_t> leftover);
  RtpReceiver::Options ReceiverOptions(int packing) const;
  // The requests of a running RTSP session, direct or tunnelled; each
  // takes the next CSeq. Sending gives false when the connection fails.
  std::string SessionRequest(const char* method);
  bool SendSessionRequest(const char* method);
  // After PLAY: keep-alives at half the time-out the SETUP answer gave.
  // Over UDP nothing else reads the answers: the keep-alive thread does.
  void StartKeepAlive(bool udp, std::optional<uint32_t> session_timeout);
  // Sends TEARDOWN and waits a moment for the camera to take it.
  void TearDown();

  LiveLogin login_;
  int channel_;
  int kind_;
  int stream_number_;
  LiveEvents* events_;
  // The receivers report through it: nothing of theirs before the start's own report.
  mutable StartGate gate_;
  bool started_ = false;
  int kinds_ = 0;            // stream flags of the kinds set up
  int control_fd_ = -1;      // control connection (the GET connection of the tunnel)
  int post_fd_ = -1;         // the tunnel's POST connection
  bool control_connect_failed_ = false;
  std::string session_id_;
  int cseq_ = 0;
  // RTSP: the session's address, the header lines of its requests after
  // CSeq, and the keep-alive method.
  std::string session_url_;
  std::string session_headers_;
  const char* keep_alive_method_ = "OPTIONS";
  bool teardown_due_ = false;
  RtspKeepAlive keep_alive_;
  LiveMediaInfo info_;
  UdpPortBlock ports_;
  std::unique_ptr<RtpReceiver> video_;
  std::unique_ptr<RtpReceiver> audio_;
};

}  // namespace jwnet::live
