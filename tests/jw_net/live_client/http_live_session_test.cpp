// Live sessions over the device's HTTP live request against the camera
// simulator: the request on the wire, every reply variant with its status,
// and frames that arrive whole over interleaved TCP (4- and 8-byte
// prefixes) and UDP, however the device splits them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ipc_sim.h"
#include "jw_net/live_client/stream_session.h"
#include "live_recorder.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using jwnet::live::LiveLogin;
using jwnet::live::StreamSession;

// Gives each test its own running simulator and the fixture's access units, which serve both as
// the stream the simulator sends and as the reference for what must arrive. Tests set the
// simulator's behaviour before starting a session.
class HttpLiveSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    frames_ = Frames();
    ASSERT_FALSE(frames_.empty());
  }

  static std::vector<std::vector<uint8_t>> Frames() {
    std::vector<std::vector<uint8_t>> out;
    for (auto& unit : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) out.push_back(std::move(unit.bytes));
    return out;
  }

  // The base behaviour that tests then alter. fps 0 sends without pacing, and close_at_limit false
  // leaves the connection open and silent after frame_limit frames, so a test sees no lost stream
  // unless it asks for one.
  ipcsim::LiveBehaviour Streaming(int frame_limit = -1) const {
    ipcsim::LiveBehaviour b;
    b.video_frames = frames_;
    b.audio = ReadFileBytes(Fixture("g711u_8k"));
    b.fps = 0;
    b.frame_limit = frame_limit;
    b.close_at_limit = false;
    return b;
  }

  // Reads the simulator's port at the time of the call, so it belongs after sim_.Start(), and
  // before sim_.Stop() where a test needs the old port of a stopped device.
  LiveLogin Login(int transport = 0) const {
    LiveLogin l;
    l.address = "127.0.0.1";
    l.port = sim_.port();
    l.user = "admin";
    l.password = "admin";
    l.stream_protocol = jwnet::live::kProtocolHttp;
    l.transport = transport;
    return l;
  }

  ipcsim::IpcSim sim_;
  std::vector<std::vector<uint8_t>> frames_;
};

TEST_F(HttpLiveSession, RequestOnTheWireForTcpAndUdp) {
  sim_.live().SetBehaviour(Streaming(1));
  for (int transport : {0, 1}) {
    SCOPED_TRACE(transport);
    LiveRecorder rec;
    // The second and third arguments, each raised by one, form the two digits of the stream
    // number: 2 and 1 give /livestream/32 below, and 0 and 0 give 11.
    StreamSession s(Login(transport), 2, 1, &rec);
    ASSERT_EQ(s.Start(255, nullptr), 0);
    // Once a frame has come through, the request has surely been received, and the simulator's
    // last session is the one of this pass.
    ASSERT_TRUE(rec.WaitForFrames(1, 1));
    const auto log = sim_.live().Sessions().back();
    std::string body = "Cseq: 1\r\n";
    if (transport == 1) {
      ASSERT_GE(log.client_port, jwnet::live::kFirstUdpPort);
      // The pair begins on an even port, as is the custom for RTP, with the odd port after it for
      // RTCP.
      EXPECT_EQ(log.client_port % 2, 0);
      body += "Transport: RTP/AVP;unicast;client_port=" + std::to_string(log.client_port) + "-" +
              std::to_string(log.client_port + 1) + "\r\n";
    } else {
      body += "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    }
    EXPECT_EQ(log.request, "GET http://127.0.0.1:" + std::to_string(sim_.port()) +
                               "/livestream/32?action=play&media=video_audio_data HTTP/1.1\r\n"
                               "User-Agent: DoVezar/V100R003 VodClient/1.0.0\r\n"
                               "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n"
                               "Authorization: admin admin\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // The session's own copy of the login is updated from the reply: packing 1 for UDP, 3 for
    // interleaved TCP.
    EXPECT_EQ(s.login().transport, transport);
    EXPECT_EQ(s.login().packing, transport == 1 ? 1 : 3);
    EXPECT_EQ(s.session_id(), "12345678");
  }
}

// Here the reply also has to be received before it can be parsed, which adds statuses the parser's
// own test doesn't have: -13 when the connection closes before a whole reply, -15 for an
// unreadable Content-Length and -1 when the length or the reply itself goes past 4096 bytes. A 401
// depends on the protocol word: -49 in an HTTP/1.1 reply, -44 in an HTTP/1.0 one.
TEST_F(HttpLiveSession, ReplyVariantsGiveTheirStatus) {
  const std::string ok_tail = "Cseq: 1\r\nSession: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
  const std::string media = "m=video 96 H264/90000/352/288\r\nm=audio 0 G711/8000/1\r\n";
  struct Case {
    const char* name;
    // Applied to a fresh, working behaviour on every pass, so no case inherits the change of
    // another.
    std::function<void(ipcsim::LiveBehaviour&)> change;
    int status;
  };
  const Case cases[] = {
      {"good", [](auto&) {}, 0},
      {"wrong account", [](auto& b) { b.expect_authorization = "admin other"; }, -49},
      {"401 of HTTP/1.0", [&](auto& b) { b.raw_reply = "HTTP/1.0 401 Unauthorized\r\n" + ok_tail + "\r\n" + media + "\r\n"; },
       -44},
      {"416", [](auto& b) { b.status = 416, b.reason = "Range Not Satisfiable"; }, -45},
      {"503", [](auto& b) { b.status = 503, b.reason = "Busy"; }, -18},
      {"no session", [](auto& b) { b.session.reset(); }, -26},
      {"no cseq", [](auto& b) { b.omit_cseq = true; }, -24},
      {"cseq 2", [](auto& b) { b.cseq = 2; }, -25},
      {"odd transport", [](auto& b) { b.transport = "RAW/RAW/UDP"; }, -29},
      {"video type 100", [](auto& b) { b.video_line = "m=video 100 H264/90000/352/288"; }, -32},
      {"no audio line", [](auto& b) { b.audio_line = "a=x"; }, -33},
      {"audio 11025 Hz", [](auto& b) { b.audio_line = "m=audio 0 G711/11025/1"; }, -36},
      {"bad status line", [](auto& b) { b.raw_reply = "NONSENSE\r\n\r\n\r\n"; }, -23},
      {"unreadable length", [](auto& b) { b.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n"; }, -15},
      {"length above 4096", [](auto& b) { b.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n"; }, -1},
      {"reply past 4096", [](auto& b) { b.raw_reply = "HTTP/1.1 200 OK\r\n" + std::string(5000, 'x'); }, -1},
      {"closed without reply", [](auto& b) { b.raw_reply = "", b.close_after_reply = true; }, -13},
      {"reply cut short", [](auto& b) { b.raw_reply = "HTTP/1.1 200 OK\r\nCseq: 1\r\n", b.close_after_reply = true; },
       -13},
      {"401 spelled by HTTP/1.1", [](auto& b) { b.raw_reply = "HTTP/1.1 401 Unauthorized\r\n\r\n\r\n"; }, -49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Streaming(1);
    // Matches the account of Login(), so authorization passes unless a case replaces it.
    b.expect_authorization = "admin admin";
    c.change(b);
    sim_.live().SetBehaviour(b);
    LiveRecorder rec;
    StreamSession s(Login(), 0, 0, &rec);
    EXPECT_EQ(s.Start(255, nullptr), c.status);
    // Two notices are due by the time Start returns: state 0 for the attempt, then 2 for success
    // or 1 for failure. The simulator keeps the connection open after its single frame, so the
    // good case doesn't add a notice of a lost stream.
    const auto n = rec.Notifies();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].state, 0);
    EXPECT_EQ(n[1].state, c.status == 0 ? 2 : 1);
    EXPECT_TRUE(n[1].for_session);
  }
}

// The empty line right after the status line would normally end the headers, yet Cseq, Session and
// Transport follow it. With no length to go by, the reply has to be read on to the next empty
// line.
TEST_F(HttpLiveSession, RepliesOfOtherShapesAreRead) {
  // No Content-Length: the media lines follow the header block up to an empty line.
  const std::string reply =
      "HTTP/1.1 200 OK\r\n\r\nCseq: 1\r\nSession: abc\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
      "m=video 96 H264/90000/704/576\r\nm=audio 8 G711/8000/1\r\n\r\n";
  auto b = Streaming(3);
  b.raw_reply = reply;
  // Pieces of 5 bytes also cut through line breaks and field names, so the reader must join what
  // it receives before it looks for the end.
  b.reply_split = 5;  // and the reply trickles in
  b.reply_split_delay_ms = 2;
  sim_.live().SetBehaviour(b);
  LiveRecorder rec;
  StreamSession s(Login(), 0, 0, &rec);
  ASSERT_EQ(s.Start(3, nullptr), 0);
  EXPECT_EQ(s.info().width, 704u);
  EXPECT_EQ(s.info().audio_codec, 1u);
  ASSERT_TRUE(rec.WaitForFrames(1, 3));
  EXPECT_EQ(rec.Frames(1)[0].bytes, frames_[0]);
  // The size in a frame's info is the one announced in the reply's video line, 704 here.
  EXPECT_EQ(rec.Frames(1)[0].info.width, 704u);
}

// One way of delivering the same frames. packing4 selects the 8-byte prefix instead of the 4-byte
// one, split is the piece size in bytes with 0 for unsplit sends, and pair puts two packets into
// one send.
struct DeliveryCase {
  const char* name;
  int transport;
  bool packing4;
  std::size_t split;
  bool pair;
};

// Piece sizes of 3 and 7 are shorter than the 4- and 8-byte prefixes they are used with or don't
// line up with them, and 1001 with paired packets lets a piece hold the end of one packet and the
// start of the next. Frames must come out identical in every case.
TEST_F(HttpLiveSession, FramesArriveWholeOverEveryTransport) {
  const DeliveryCase cases[] = {
      {"packing 3", 0, false, 0, false},
      {"packing 3 in 7-byte pieces", 0, false, 7, false},
      {"packing 3, two packets per send, odd pieces", 0, false, 1001, true},
      {"packing 4", 0, true, 0, false},
      {"packing 4 in 3-byte pieces", 0, true, 3, false},
      {"udp", 1, false, 0, false},
  };
  const int count = static_cast<int>(frames_.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Streaming(count);
    b.packing4 = c.packing4;
    b.split = c.split;
    b.pair_packets = c.pair;
    if (c.transport == 1) b.fps = 200;  // loopback UDP keeps up at this pace
    sim_.live().SetBehaviour(b);
    LiveRecorder rec;
    StreamSession s(Login(c.transport), 0, 0, &rec);
    ASSERT_EQ(s.Start(255, nullptr), 0);
    EXPECT_EQ(s.login().packing, c.transport == 1 ? 1 : (c.packing4 ? 4 : 3));
    ASSERT_TRUE(rec.WaitForFrames(1, frames_.size(), std::chrono::seconds(30)));
    // Kind 2 is the audio, of which as many frames are awaited as of video.
    ASSERT_TRUE(rec.WaitForFrames(2, frames_.size(), std::chrono::seconds(10)));
    // Closing first ends the receivers, so the recorder no longer changes while its frames are
    // compared.
    s.Close();
    const auto video = rec.Frames(1);
    ASSERT_EQ(video.size(), frames_.size());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      ASSERT_EQ(video[i].bytes, frames_[i]) << "frame " << i;
      // RTP video runs on a 90000 Hz clock, so a step of 3600 is 40 ms: frame 2 carries 7200. The
      // step is the same unpaced and at 200 frames a second, so it doesn't follow the sending
      // pace.
      EXPECT_EQ(video[i].timestamp, i * 3600u);
    }
    // 320 bytes of G.711 at 8000 samples a second and one byte a sample are 40 ms, the same span
    // as one video frame.
    EXPECT_EQ(rec.Frames(2)[0].bytes.size(), 320u);
    EXPECT_EQ(rec.lost(), 0);
  }
}

// Stream bytes may be read together with the end of the reply. Whatever lies behind the reply must
// be handed on to the stream's receiver; dropped, it would cost the first frame and leave the
// packet reader out of step.
TEST_F(HttpLiveSession, FirstFramesInTheReplySegmentAreKept) {
  auto b = Streaming(1);
  b.first_frame_with_reply = true;
  // Sent as type 105 and expected at the client as message type 4 with its bytes unchanged.
  b.messages = {{105, {'m', 'o', 't', 'i', 'o', 'n'}}};
  sim_.live().SetBehaviour(b);
  LiveRecorder rec;
  StreamSession s(Login(), 0, 0, &rec);
  ASSERT_EQ(s.Start(255, nullptr), 0);
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return !r.Messages().empty(); }));
  EXPECT_EQ(rec.Frames(1)[0].bytes, frames_[0]);
  EXPECT_EQ(rec.Messages()[0].type, 4);
  EXPECT_EQ(rec.Messages()[0].bytes, std::vector<uint8_t>({'m', 'o', 't', 'i', 'o', 'n'}));
}

// A connection the device closes after a good start is reported as state 3, after the 0 and 2 of
// the start, and the five frames sent before it still count.
TEST_F(HttpLiveSession, DeviceClosingLosesTheStream) {
  auto b = Streaming(5);
  b.close_at_limit = true;
  sim_.live().SetBehaviour(b);
  LiveRecorder rec;
  StreamSession s(Login(), 0, 0, &rec);
  ASSERT_EQ(s.Start(255, nullptr), 0);
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.lost() == 1; }));
  s.Close();
  const auto n = rec.Notifies();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[1].state, 2);
  EXPECT_TRUE(n[1].with_info);
  EXPECT_EQ(n[2].state, 3);
  EXPECT_EQ(rec.CountFrames(1), 5u);
}

// A camera that answers whole but then trickles its stream a byte at a time
// brings no whole frame: the stream is lost as a silent one is, over either
// prefix.
TEST_F(HttpLiveSession, TricklingStreamIsLost) {
  for (bool packing4 : {false, true}) {
    SCOPED_TRACE(packing4);
    auto b = Streaming();
    b.first_frame_with_reply = false;
    b.packing4 = packing4;
    b.split = 1;
    // A byte every 20 ms never leaves a gap near the 500 ms timeout set below, so a timeout
    // restarted by each byte would never run out. About 25 bytes arrive in that time.
    b.split_delay_ms = 20;
    sim_.live().SetBehaviour(b);
    LiveRecorder rec;
    LiveLogin login = Login();
    login.receive_timeout_ms = 500;
    StreamSession s(login, 0, 0, &rec);
    // Starting succeeds because the split applies to the stream; the reply isn't slowed, which
    // would take reply_split.
    ASSERT_EQ(s.Start(255, nullptr), 0);
    ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.lost() == 1; }, std::chrono::seconds(60)));
    s.Close();
    const auto n = rec.Notifies();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1].state, 2);
    EXPECT_EQ(n[2].state, 3);
    // The loss must not push out the partly received frame.
    EXPECT_EQ(rec.CountFrames(1), 0u);
  }
}

TEST_F(HttpLiveSession, StopIsPromptAndNotified) {
  sim_.live().SetBehaviour(Streaming(2));  // then silent but open
  for (int transport : {0, 1}) {
    LiveRecorder rec;
    LiveLogin login = Login(transport);
    // With -1 the silence after two frames isn't taken for a lost stream, so it is Close that ends
    // the session, and lost stays 0.
    login.receive_timeout_ms = -1;
    StreamSession s(login, 0, 0, &rec);
    ASSERT_EQ(s.Start(255, nullptr), 0);
    ASSERT_TRUE(rec.WaitForFrames(1, 2));
    s.Close();
    int stopped = 0;
    for (const auto& n : rec.Notifies()) stopped += n.state == 4;
    EXPECT_EQ(stopped, transport == 1 ? 2 : 1);  // one per receiver
    EXPECT_EQ(rec.lost(), 0);
  }
}

TEST_F(HttpLiveSession, UnreachableDeviceAndBadProtocol) {
  // Taken while the simulator still runs, so that it holds a real port on which nobody listens
  // after Stop.
  LiveLogin login = Login();
  sim_.Stop();
  LiveRecorder rec;
  StreamSession s(login, 0, 0, &rec);
  EXPECT_EQ(s.Start(1, nullptr), -12);
  auto n = rec.Notifies();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[1].state, 1);
  // A failed connection is reported with for_session false, whereas the refused protocol below has
  // it true.
  EXPECT_FALSE(n[1].for_session);

  // The port is still dead, so getting -22 and not -12 shows that the protocol is checked before a
  // connection is tried.
  login.stream_protocol = 7;
  LiveRecorder rec2;
  StreamSession bad(login, 0, 0, &rec2);
  EXPECT_EQ(bad.Start(1, nullptr), -22);
  n = rec2.Notifies();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].state, 0);
  EXPECT_EQ(n[1].state, 1);
  EXPECT_TRUE(n[1].for_session);
}

// Flag 4 alone asks for data without video or audio. The session then calls the given function for
// the stream number, uses 57 in the request path instead of the computed 11, and sets its receive
// timeout to -1, as a data stream may be silent for long.
TEST_F(HttpLiveSession, DataOnlyStreamsAskForTheStreamNumber) {
  sim_.live().SetBehaviour(Streaming(1));
  int asked = 0;
  const auto ask = [&asked]() -> std::optional<uint32_t> {
    ++asked;
    return 57;
  };
  LiveLogin login = Login();
  {
    LiveRecorder rec;
    StreamSession s(login, 0, 0, &rec);
    ASSERT_EQ(s.Start(4, ask), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.stream_number(), 57);
    EXPECT_EQ(s.login().receive_timeout_ms, -1);
    EXPECT_NE(sim_.live().Sessions().back().request.find("/livestream/57?action=play&media=_data "),
              std::string::npos);
  }
  {
    LiveRecorder rec;
    // With this timeout the session keeps both the computed number and the timeout it was given,
    // and asked stays at 1 from the block above because the function isn't called again.
    login.receive_timeout_ms = 10001;
    StreamSession s(login, 0, 0, &rec);
    ASSERT_EQ(s.Start(4, ask), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.stream_number(), 11);
    EXPECT_EQ(s.login().receive_timeout_ms, 10001);
  }
}

}  // namespace
}  // namespace palomer::test
