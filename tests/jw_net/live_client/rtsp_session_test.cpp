// The RTSP set-up and the RTSP-over-HTTP tunnel against hand-served
// cameras: the requests on the wire, the tracks and session taken from the
// answers, refused answers, stream bytes that arrive in the same segment as
// the last answer, and the keep-alives and TEARDOWN of a running session. RTSP speaks to port 554, so these tests run
// in a private network namespace.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "jw_net/live_client/stream_session.h"
#include "live_recorder.h"
#include "support/netns.h"

namespace palomer::test {
namespace {

using jwnet::live::LiveLogin;
using jwnet::live::StreamSession;

const std::string kCredential = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";  // admin:admin
const std::string kAgent = "User-Agent: VZPlayer-1.00.00.081112\r\n";

LiveLogin Login(int protocol, uint16_t port, int transport = 0) {
  LiveLogin l;
  l.address = "127.0.0.1";
  l.port = port;
  l.user = "admin";
  l.password = "admin";
  l.stream_protocol = protocol;
  l.transport = transport;
  return l;
}

std::string Answer(int cseq, const std::string& status = "200 OK", const std::string& headers = "",
                   const std::string& body = "") {
  std::string a = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
  if (!body.empty()) a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return a + "\r\n" + body;
}

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A camera whose RTSP answers a test writes: `answer` gets each request and
// gives the bytes to send back (nothing: close the connection).
class RtspCamera {
 public:
  static constexpr int kRequestWaitMs = 60000;
  using Answerer = std::function<std::optional<std::string>(const std::string& request, int index)>;
  explicit RtspCamera(Answerer answer) : answer_(std::move(answer)) {}
  ~RtspCamera() { server_.Stop(); }
  bool Start(uint16_t port = 554) {
    return server_.Start(
        [this](int fd, int) {
          for (int i = 0;; ++i) {
            // A camera waits for the next request longer than the client
            // waits for an answer it does not get (5 s), so a left-out
            // answer never races the camera's own give-up.
            const std::string request = ReadRequest(fd, kRequestWaitMs);
            if (request.empty()) return;
            {
              std::lock_guard lock(mutex_);
              requests_.push_back(request);
            }
            changed_.notify_all();
            const auto reply = answer_(request, i);
            if (!reply || !SendText(fd, *reply)) return;
          }
        },
        port);
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until the requests received so far satisfy `ready`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready(requests_); });
  }

 private:
  Answerer answer_;
  HandServer server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> requests_;
};

class RtspSession : public ::testing::Test {
 protected:
  void SetUp() override { PALOMER_REQUIRE_PRIVATE_NETNS(); }
};

TEST_F(RtspSession, DescriptionWithoutTracksSetsUpTrackZero) {
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 0x88};
  RtspCamera camera([&](const std::string& r, int i) -> std::optional<std::string> {
    if (i == 0) return Answer(1, "200 OK", "Public: DESCRIBE, SETUP, PLAY\r\n");
    if (i == 1) return Answer(2, "200 OK", "Content-Type: application/sdp\r\n", "v=0\r\nm=video 0 RTP/AVP 96\r\n");
    if (i == 2) return Answer(3, "200 OK", "Session: 12345678;timeout=60\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n");
    if (r.rfind("PLAY", 0) == 0) {
      std::string out = Answer(4);
      const auto rtp = Frame(MakeRtp(96, true, 1, 90, frame), 3);
      return out + std::string(rtp.begin(), rtp.end());  // the first packet in the answer's segment
    }
    return std::nullopt;
  });
  ASSERT_TRUE(camera.Start());
  LiveRecorder rec;
  StreamSession s(Login(1, 8000), 0, 0, &rec);
  ASSERT_EQ(s.Start(255, nullptr), 0);
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  EXPECT_EQ(rec.Frames(1)[0].bytes, frame);
  EXPECT_EQ(s.session_id(), "12345678");
  EXPECT_EQ(s.login().packing, 3);
  EXPECT_EQ(s.info().video_codec, 4u);

  const auto r = camera.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], "OPTIONS rtsp://127.0.0.1:554/11 RTSP/1.0\r\nCSeq: 1\r\n" + kAgent + "\r\n");
  EXPECT_EQ(r[1], "DESCRIBE rtsp://127.0.0.1:554/11 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n" +
                      kCredential + kAgent + "\r\n");
  EXPECT_EQ(r[2], "SETUP rtsp://127.0.0.1:554/11/trackID=0 RTSP/1.0\r\nCSeq: 3\r\n"
                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + kCredential + kAgent + "\r\n");
  EXPECT_EQ(r[3], "PLAY rtsp://127.0.0.1:554/11/ RTSP/1.0\r\nCSeq: 4\r\nSession: 12345678\r\n"
                  "Range: npt=0.000-\r\n" + kCredential + kAgent + "\r\n");
}

TEST_F(RtspSession, TwoTracksOverTcpAndUdp) {
  const std::string sdp =
      "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n";
  for (int transport : {0, 1}) {
    SCOPED_TRACE(transport);
    RtspCamera camera([&](const std::string&, int i) -> std::optional<std::string> {
      switch (i) {
        case 0: return Answer(1);
        case 1: return Answer(2, "200 OK", "Content-Base: rtsp://127.0.0.1:554/41/\r\n", sdp);
        case 2: return Answer(3, "200 OK", "Session: a5hT+8qQ.dOreBf6\r\n");
        case 3: return Answer(4, "200 OK", "Session: a5hT+8qQ.dOreBf6\r\n");
        case 4: return Answer(5);
        default: return std::nullopt;
      }
    });
    ASSERT_TRUE(camera.Start());
    LiveRecorder rec;
    StreamSession s(Login(1, 8000, transport), 3, 0, &rec);
    ASSERT_EQ(s.Start(3, nullptr), 0);
    const auto r = camera.requests();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2].substr(0, r[2].find("\r\n")), "SETUP rtsp://127.0.0.1:554/41/trackID=1 RTSP/1.0");
    EXPECT_EQ(r[3].substr(0, r[3].find("\r\n")), "SETUP rtsp://127.0.0.1:554/41/trackID=2 RTSP/1.0");
    EXPECT_NE(r[3].find("CSeq: 4\r\n"), std::string::npos);
    EXPECT_NE(r[3].find("Session: a5hT+8qQ.dOreBf6\r\n"), std::string::npos);
    EXPECT_EQ(r[4].substr(0, r[4].find("\r\n")), "PLAY rtsp://127.0.0.1:554/41/ RTSP/1.0");
    EXPECT_NE(r[4].find("CSeq: 5\r\n"), std::string::npos);
    if (transport == 0) {
      EXPECT_NE(r[2].find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"), std::string::npos);
      EXPECT_NE(r[3].find("Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"), std::string::npos);
      continue;
    }
    // The receivers listen where SETUP asked the camera to send.
    const auto at = r[2].find("client_port=");
    ASSERT_NE(at, std::string::npos);
    const int port = std::atoi(r[2].c_str() + at + 12);
    EXPECT_NE(r[2].find("client_port=" + std::to_string(port) + "-" + std::to_string(port + 1)), std::string::npos);
    EXPECT_NE(r[3].find("client_port=" + std::to_string(port + 2) + "-" + std::to_string(port + 3)),
              std::string::npos);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (int p : {port, port + 2}) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(p));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const auto rtp = MakeRtp(p == port ? 96 : 0, true, 1, 1, {0, 0, 0, 1, 0x41});
      sendto(fd, rtp.data(), rtp.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    EXPECT_TRUE(rec.WaitForFrames(1, 1));
    EXPECT_TRUE(rec.WaitForFrames(2, 1));
  }
}

TEST_F(RtspSession, RefusedAnswersFailTheSetUp) {
  const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n";
  const struct {
    const char* name;
    int refuse_at;
    std::string answer;
  } cases[] = {
      {"describe 404", 1, Answer(2, "404 Not Found")},
      {"describe 401", 1, Answer(2, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"x\"\r\n")},
      {"setup without session", 2, Answer(3)},
      {"setup 461", 2, Answer(3, "461 Unsupported Transport")},
      {"play 454", 3, Answer(4, "454 Session Not Found")},
      {"play not answered", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RtspCamera camera([&](const std::string&, int i) -> std::optional<std::string> {
      if (i == c.refuse_at) {
        if (c.answer.empty()) return std::nullopt;
        return c.answer;
      }
      switch (i) {
        case 0: return Answer(1);
        case 1: return Answer(2, "200 OK", "", sdp);
        case 2: return Answer(3, "200 OK", "Session: 1\r\n");
        case 3: return Answer(4);
        default: return std::nullopt;
      }
    });
    ASSERT_TRUE(camera.Start());
    LiveRecorder rec;
    StreamSession s(Login(1, 8000), 0, 0, &rec);
    EXPECT_EQ(s.Start(255, nullptr), -1);
    const auto n = rec.Notifies();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back().state, 1);
  }
}

int CSeqOf(const std::string& request) {
  const auto at = request.find("CSeq: ");
  return at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 6);
}

std::string Method(const std::string& request) { return request.substr(0, request.find(' ')); }

// Keep-alives go out at half the session's time-out: GET_PARAMETER when the
// camera's OPTIONS answer offers it, else OPTIONS, with the session's
// identifier however long it is. Over TCP their answers travel between the
// packets and the stream goes on behind them; the stop ends the session with
// TEARDOWN.
TEST_F(RtspSession, KeepAlivesWhileTheStreamRunsAndTeardownAtTheStop) {
  const std::string id = std::string(300, 'k') + "$-_.+0123456789";
  const struct {
    const char* name;
    std::string offered;  // Public header of the OPTIONS answer
    int transport;
    std::string method;
  } cases[] = {
      {"offered, tcp", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN\r\n", 0, "GET_PARAMETER"},
      {"not offered, tcp", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n", 0, "OPTIONS"},
      {"offered, udp", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN\r\n", 1, "GET_PARAMETER"},
      {"no options answer, udp", "", 1, "OPTIONS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t sequence = 1;
    std::mutex frame_lock;
    const auto next_frame = [&] {
      std::lock_guard lock(frame_lock);
      const auto rtp = Frame(MakeRtp(96, true, sequence, 90u * sequence, {0, 0, 0, 1, 0x65, 0x01}), 3);
      ++sequence;
      return Text(rtp);
    };
    RtspCamera camera([&](const std::string& r, int i) -> std::optional<std::string> {
      const int cseq = CSeqOf(r);
      if (i == 0) return c.offered.empty() ? std::string() : Answer(cseq, "200 OK", c.offered);
      if (i == 1) return Answer(cseq, "200 OK", "", "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n");
      if (i == 2) return Answer(cseq, "200 OK", "Session: " + id + ";timeout=1\r\n");
      if (Method(r) == "TEARDOWN") return std::nullopt;
      // PLAY and every keep-alive: the answer, then a packet of the stream.
      return Answer(cseq, "200 OK", "Session: " + id + "\r\n") + (c.transport == 0 ? next_frame() : "");
    });
    ASSERT_TRUE(camera.Start());
    LiveRecorder rec;
    {
      StreamSession s(Login(1, 8000, c.transport), 0, 0, &rec);
      ASSERT_EQ(s.Start(255, nullptr), 0);
      EXPECT_EQ(s.session_id(), id);
      const auto three_keep_alives = [&](const std::vector<std::string>& requests) {
        int n = 0;
        for (const auto& r : requests) n += Method(r) == c.method && r.find("Session: ") != std::string::npos;
        return n >= 3;
      };
      ASSERT_TRUE(camera.WaitFor(three_keep_alives, std::chrono::seconds(20)));
      if (c.transport == 0) {
        // A packet behind each answer: the PLAY's and those of at least two keep-alives.
        EXPECT_TRUE(rec.WaitForFrames(1, 3));
        EXPECT_EQ(rec.lost(), 0);
      }
    }
    const auto r = camera.requests();
    ASSERT_GE(r.size(), 7u);
    EXPECT_EQ(r[4], c.method + " rtsp://127.0.0.1:554/11/ RTSP/1.0\r\nCSeq: 5\r\nSession: " + id + "\r\n" +
                        kCredential + kAgent + "\r\n");
    EXPECT_EQ(r.back(), "TEARDOWN rtsp://127.0.0.1:554/11/ RTSP/1.0\r\nCSeq: " + std::to_string(r.size()) +
                            "\r\nSession: " + id + "\r\n" + kCredential + kAgent + "\r\n");
  }
}

// ---- the tunnel ----

// Decodes the Base64 the tunnel's POST connection carries, quantum by
// quantum (each request is encoded on its own, padding included).
std::string DecodeQuanta(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
    unsigned char bytes[4];
    if (EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(text.data() + at), 4) != 3) return out + "<bad>";
    int keep = 3 - (text[at + 3] == '=') - (text[at + 2] == '=');
    out.append(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(keep));
  }
  return out;
}

// A camera answering the tunnel: probes, the GET connection that carries
// the answers and the stream, and the POST connection with the requests.
class TunnelCamera {
 public:
  // `probe_status(n)` answers the n-th probe; `answer(request, i)` the i-th
  // RTSP request (nothing: close).
  using Answerer = std::function<std::optional<std::string>(const std::string& request, int index)>;
  TunnelCamera(std::function<int(int)> probe_status, Answerer answer)
      : probe_status_(std::move(probe_status)), answer_(std::move(answer)) {}
  ~TunnelCamera() { server_.Stop(); }
  bool Start() {
    return server_.Start([this](int fd, int) { Serve(fd); });
  }
  uint16_t port() const { return server_.port(); }
  std::vector<std::string> http() const {
    std::lock_guard lock(mutex_);
    return http_;
  }
  std::vector<std::string> rtsp() const {
    std::lock_guard lock(mutex_);
    return rtsp_;
  }
  // Waits until `n` RTSP requests have come.
  bool WaitForRtsp(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return rtsp_.size() >= n; });
  }

 private:
  void Serve(int fd) {
    const std::string request = ReadRequest(fd, 5000, false);
    if (request.empty()) return;
    int probe = 0;
    {
      std::lock_guard lock(mutex_);
      http_.push_back(request);
      probe = probes_;
    }
    const bool has_cookie = request.find("x-sessioncookie: ") != std::string::npos;
    if (request.rfind("GET", 0) == 0 && !has_cookie) {
      {
        std::lock_guard lock(mutex_);
        ++probes_;
      }
      const int status = probe_status_(probe);
      SendText(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    if (request.rfind("GET", 0) == 0) {
      {
        std::lock_guard lock(mutex_);
        get_fd_ = fd;
      }
      SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n");
      // The answers go out from the POST side; hold the connection open.
      pollfd p{fd, POLLIN, 0};
      while (poll(&p, 1, 100) >= 0) {
        char c;
        if ((p.revents & POLLIN) != 0 && recv(fd, &c, 1, 0) <= 0) break;
      }
      return;
    }
    // POST: gather Base64 until whole requests appear.
    std::string encoded;
    int index = 0;
    for (;;) {
      const std::string more = ReadBytes(fd, 1, 5000);
      if (more.empty()) return;
      encoded += more;
      std::string decoded = DecodeQuanta(encoded.substr(0, encoded.size() / 4 * 4));
      const auto end = decoded.find("\r\n\r\n");
      if (end == std::string::npos || encoded.size() % 4 != 0) continue;
      encoded.clear();
      int get_fd;
      {
        std::lock_guard lock(mutex_);
        rtsp_.push_back(decoded);
        get_fd = get_fd_;
      }
      changed_.notify_all();
      const auto reply = answer_(decoded, index++);
      if (!reply) return;
      SendText(get_fd, *reply);
    }
  }

  std::function<int(int)> probe_status_;
  Answerer answer_;
  HandServer server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int probes_ = 0;
  int get_fd_ = -1;
  std::vector<std::string> http_;
  std::vector<std::string> rtsp_;
};

std::optional<std::string> GoodTunnelAnswer(const std::string&, int i, const std::string& play_extra = "") {
  switch (i) {
    case 0:
      return Answer(1, "200 OK", "Content-Base: rtsp://127.0.0.1/axis-media/media.amp/\r\n",
                    "v=0\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\na=control:stream=0\r\n");
    case 1: return Answer(2, "200 OK", "Session: 77;timeout=60\r\n");
    case 2: return Answer(3) + play_extra;
    default: return std::nullopt;
  }
}

TEST(RtspTunnel, CameraThatNeedsNoAccountGetsNone) {
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 0x11, 0x22};
  const auto rtp = Frame(MakeRtp(96, true, 1, 9, frame), 3);
  TunnelCamera camera([](int) { return 200; },
                      [&](const std::string& r, int i) { return GoodTunnelAnswer(r, i, Text(rtp)); });
  ASSERT_TRUE(camera.Start());
  LiveRecorder rec;
  StreamSession s(Login(0, camera.port()), 0, 0, &rec);
  ASSERT_EQ(s.Start(1, nullptr), 0);
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  EXPECT_EQ(rec.Frames(1)[0].bytes, frame);  // sent in the PLAY answer's segment

  const auto http = camera.http();
  ASSERT_EQ(http.size(), 3u);
  for (const auto& h : http) EXPECT_EQ(h.find("Authorization"), std::string::npos) << h;
  EXPECT_EQ(http[0], "GET /axis-media/media.amp?videocodec=h264 HTTP/1.1\r\nUser-Agent: HttpClient\r\n"
                     "Host: 127.0.0.1\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n");
  const auto cookie_at = http[1].find("x-sessioncookie: ");
  ASSERT_NE(cookie_at, std::string::npos);
  const std::string cookie = http[1].substr(cookie_at + 17, http[1].find("\r\n", cookie_at) - cookie_at - 17);
  EXPECT_EQ(cookie.size(), 16u);
  EXPECT_EQ(http[1], "GET /axis-media/media.amp?videocodec=h264 HTTP/1.1\r\nx-sessioncookie: " + cookie +
                         "\r\nUser-Agent: Axis AMC\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
                         "Cache-Control: no-cache\r\n\r\n");
  EXPECT_EQ(http[2], "POST /axis-media/media.amp?videocodec=h264 HTTP/1.1\r\n"
                     "Content-Type: application/x-rtsp-tunnelled\r\nx-sessioncookie: " + cookie +
                         "\r\nContent-Length: 32767\r\nUser-Agent: Axis AMC\r\nHost: 127.0.0.1\r\n"
                         "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n");
  const auto rtsp = camera.rtsp();
  ASSERT_EQ(rtsp.size(), 3u);
  EXPECT_EQ(rtsp[0], "DESCRIBE rtsp://127.0.0.1/axis-media/media.amp?videocodec=h264 RTSP/1.0\r\nCSeq: 1\r\n"
                     "User-Agent: Axis AMC\r\nAccept: application/sdp\r\n\r\n");
  EXPECT_EQ(rtsp[1], "SETUP rtsp://127.0.0.1/axis-media/media.amp/stream=0 RTSP/1.0\r\nCSeq: 2\r\n"
                     "User-Agent: Axis AMC\r\nBlocksize: 65535\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
  EXPECT_EQ(rtsp[2], "PLAY rtsp://127.0.0.1/axis-media/media.amp/ RTSP/1.0\r\nCSeq: 3\r\n"
                     "User-Agent: Axis AMC\r\nSession: 77\r\n\r\n");
}

// The tunnel's keep-alives (OPTIONS: it asks no OPTIONS of its own) and
// its TEARDOWN travel Base64-encoded on the POST connection like its other
// requests.
TEST(RtspTunnel, KeepAlivesAndTeardownGoThroughThePostConnection) {
  TunnelCamera camera([](int) { return 200; }, [](const std::string& r, int i) -> std::optional<std::string> {
    if (i == 1) return Answer(2, "200 OK", "Session: 77;timeout=1\r\n");
    if (i < 3) return GoodTunnelAnswer(r, i);
    return Answer(CSeqOf(r));
  });
  ASSERT_TRUE(camera.Start());
  LiveRecorder rec;
  {
    StreamSession s(Login(0, camera.port()), 0, 0, &rec);
    ASSERT_EQ(s.Start(1, nullptr), 0);
    ASSERT_TRUE(camera.WaitForRtsp(5, std::chrono::seconds(20)));
  }
  const auto rtsp = camera.rtsp();
  ASSERT_GE(rtsp.size(), 6u);
  for (std::size_t i = 3; i + 1 < rtsp.size(); ++i) {
    EXPECT_EQ(rtsp[i], "OPTIONS rtsp://127.0.0.1/axis-media/media.amp/ RTSP/1.0\r\nCSeq: " + std::to_string(i + 1) +
                           "\r\nUser-Agent: Axis AMC\r\nSession: 77\r\n\r\n");
  }
  EXPECT_EQ(rtsp.back(), "TEARDOWN rtsp://127.0.0.1/axis-media/media.amp/ RTSP/1.0\r\nCSeq: " +
                             std::to_string(rtsp.size()) + "\r\nUser-Agent: Axis AMC\r\nSession: 77\r\n\r\n");
}

TEST(RtspTunnel, AnAccountIsSentOnceTheCameraAsks) {
  TunnelCamera camera([](int n) { return n == 0 ? 401 : 200; },
                      [](const std::string& r, int i) { return GoodTunnelAnswer(r, i); });
  ASSERT_TRUE(camera.Start());
  LiveRecorder rec;
  StreamSession s(Login(0, camera.port()), 0, 0, &rec);
  ASSERT_EQ(s.Start(1, nullptr), 0);
  const auto http = camera.http();
  ASSERT_EQ(http.size(), 4u);
  EXPECT_EQ(http[0].find("Authorization"), std::string::npos);
  for (std::size_t i = 1; i < http.size(); ++i) EXPECT_NE(http[i].find(kCredential), std::string::npos) << http[i];
  for (const auto& r : camera.rtsp()) EXPECT_NE(r.find(kCredential), std::string::npos) << r;
}

TEST(RtspTunnel, RefusalsFailTheSetUp) {
  const struct {
    const char* name;
    std::function<int(int)> probe;
    int refuse_at;  // RTSP request answered 454 (-1: none)
    int status;
  } cases[] = {
      {"second probe 403", [](int n) { return n == 0 ? 401 : 403; }, -1, -1},
      {"setup 454", [](int) { return 200; }, 1, -1},
      {"play 454", [](int) { return 200; }, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TunnelCamera camera(c.probe, [&](const std::string& r, int i) -> std::optional<std::string> {
      if (i == c.refuse_at) return Answer(i + 1, "454 Session Not Found");
      return GoodTunnelAnswer(r, i);
    });
    ASSERT_TRUE(camera.Start());
    LiveRecorder rec;
    StreamSession s(Login(0, camera.port()), 0, 0, &rec);
    EXPECT_EQ(s.Start(1, nullptr), c.status);
  }
  // Nobody listening.
  HandServer closed;
  ASSERT_TRUE(closed.Start([](int, int) {}));
  const uint16_t port = closed.port();
  closed.Stop();
  LiveRecorder rec;
  StreamSession s(Login(0, port), 0, 0, &rec);
  EXPECT_EQ(s.Start(1, nullptr), -12);
}

}  // namespace
}  // namespace palomer::test
