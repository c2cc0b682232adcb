// The live client against GStreamer's RTSP server, a real and independent
// peer: RTSP over TCP and over UDP on port 554 (inside a private network
// namespace) gives as many decodable pictures as ffmpeg's RTSP client takes
// from the same address in the same run, and sound; a session outlives the
// server's session time-out by its keep-alives and ends with a TEARDOWN; the
// RTSP-over-HTTP tunnel delivers the stream complete from its very first
// packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "h264_decode.h"
#include "jw_net/live_client/stream_session.h"
#include "live_recorder.h"
#include "mkstream.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/netns.h"
#include "support/rtsp_peer.h"

namespace palomer::test {
namespace {

using jwnet::live::LiveLogin;
using jwnet::live::StreamSession;

constexpr uint32_t kTenSeconds = 10 * 90000;  // in the 90 kHz video clock

LiveLogin Login(int protocol, uint16_t port, int transport) {
  LiveLogin l;
  l.address = "127.0.0.1";
  l.port = port;
  l.user = "admin";
  l.password = "admin";
  l.stream_protocol = protocol;
  l.transport = transport;
  return l;
}

// Decoded pictures ffmpeg's RTSP client takes from `url` in 10 seconds of
// stream time; -1 when it fails.
int FfmpegPictures(const std::string& url, const std::string& transport) {
  std::string out;
  // A time limit of its own: a peer that stops sending cannot hang the test.
  const int rc = RunCommand({"timeout", "60", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-rtsp_transport",
                             transport, "-i", url, "-t", "10", "-map", "0:v", "-f", "null", "-", "-nostats",
                             "-progress", "pipe:1"},
                            &out);
  if (rc != 0) return -1;
  int frames = -1;
  for (std::size_t at = out.find("frame="); at != std::string::npos; at = out.find("frame=", at + 1)) {
    frames = std::atoi(out.c_str() + at + 6);
  }
  return frames;
}

// The video frames of the first 10 seconds of stream time.
std::vector<std::vector<uint8_t>> FirstTenSeconds(const std::vector<RecordedFrame>& frames) {
  std::vector<std::vector<uint8_t>> out;
  if (frames.empty()) return out;
  const uint32_t first = frames.front().timestamp;
  for (const auto& f : frames) {
    if (f.timestamp - first < kTenSeconds) out.push_back(f.bytes);
  }
  return out;
}

bool HasTenSeconds(const LiveRecorder& r) {
  const auto frames = r.Frames(1);
  return !frames.empty() && frames.back().timestamp - frames.front().timestamp >= kTenSeconds;
}

class RtspPeerTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    PALOMER_REQUIRE_PRIVATE_NETNS();
    RtspPeer::Options o;
    o.port = 554;
    o.camera_mounts = true;
    ASSERT_TRUE(peer_.Start(o));
  }
  RtspPeer peer_;
};

// The file address (/12) streams the same pictures to every client at an
// exact 25 frames a second, so both clients see identical streams.
TEST_P(RtspPeerTest, AsManyPicturesAsFfmpeg) {
  const int transport = GetParam();
  const std::string url = "rtsp://127.0.0.1:554/12";
  int ffmpeg = -1;
  std::thread reference([&] { ffmpeg = FfmpegPictures(url, transport == 1 ? "udp" : "tcp"); });

  LiveRecorder rec;
  StreamSession s(Login(1, 554, transport), 0, 1, &rec);
  ASSERT_EQ(s.Start(255, nullptr), 0);
  const bool ten = rec.WaitFor(HasTenSeconds, std::chrono::seconds(40));
  s.Close();
  reference.join();
  ASSERT_TRUE(ten) << "frames: " << rec.CountFrames(1);

  const auto frames = rec.Frames(1);
  DecodedPicture first;
  ASSERT_GE(DecodeH264({frames.front().bytes}, &first), 1) << "the first frame decodes on its own";
  EXPECT_EQ(first.width, 352);
  EXPECT_EQ(first.height, 288);

  const int ours = DecodeH264(FirstTenSeconds(frames));
  std::printf("pictures in 10 s: ours %d, ffmpeg %d\n", ours, ffmpeg);
  ASSERT_GT(ffmpeg, 0);
  EXPECT_LE(std::abs(ours - ffmpeg), ffmpeg / 50) << "ours " << ours << ", ffmpeg " << ffmpeg;
  EXPECT_EQ(rec.lost(), 0);
}

// The live address (/11) carries G.711 sound beside the pictures.
TEST_P(RtspPeerTest, SoundArrivesAsAudioFrames) {
  LiveRecorder rec;
  StreamSession s(Login(1, 554, GetParam()), 0, 0, &rec);
  ASSERT_EQ(s.Start(255, nullptr), 0);
  const bool enough = rec.WaitFor([](const LiveRecorder& r) {
    std::size_t sound = 0;
    for (const auto& a : r.Frames(2)) sound += a.bytes.size();
    return sound >= 16000 && r.CountFrames(1) >= 25;
  }, std::chrono::seconds(20));
  s.Close();
  EXPECT_TRUE(enough) << "video " << rec.CountFrames(1) << ", audio packets " << rec.CountFrames(2);
  for (const auto& a : rec.Frames(2)) EXPECT_FALSE(a.bytes.empty());
}

// Over UDP the server hears from the client only through its requests: with
// a 2-second session time-out the stream lives on by the keep-alives for
// three time-outs and more, and the server handles the TEARDOWN of the stop.
// RTSP asks the server's OPTIONS and keeps alive with GET_PARAMETER; the
// tunnel sends no OPTIONS and keeps alive with OPTIONS.
class RtspPeerSession : public ::testing::TestWithParam<int> {};

TEST_P(RtspPeerSession, KeepAlivesOutliveTheSessionTimeoutAndTeardownEndsIt) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  const int protocol = GetParam();
  constexpr int kTimeoutSeconds = 2;
  RtspPeer peer;
  RtspPeer::Options o;
  o.port = 554;
  o.camera_mounts = true;
  o.session_timeout = kTimeoutSeconds;
  o.log_requests = true;
  ASSERT_TRUE(peer.Start(o));
  LiveRecorder rec;
  StreamSession s(Login(protocol, 554, 1), 0, 0, &rec);
  ASSERT_EQ(s.Start(protocol == 1 ? 255 : 1, nullptr), 0);
  const uint32_t span = (3 * kTimeoutSeconds + 1) * 90000;
  const bool outlived = rec.WaitFor([&](const LiveRecorder& r) {
    const auto frames = r.Frames(1);
    return !frames.empty() && frames.back().timestamp - frames.front().timestamp >= span;
  }, std::chrono::seconds(60));
  EXPECT_TRUE(outlived) << "video frames: " << rec.CountFrames(1);
  EXPECT_EQ(rec.lost(), 0);
  EXPECT_GE(s.keep_alives_sent(), 1);
  s.Close();
  EXPECT_TRUE(peer.WaitForLog("REQUEST TEARDOWN", std::chrono::seconds(10)));
  const auto& log = peer.Log();
  const std::string keep_alive = protocol == 1 ? "REQUEST GET_PARAMETER" : "REQUEST OPTIONS";
  EXPECT_NE(std::find(log.begin(), log.end(), keep_alive), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "EXPIRED"), log.end());
}

INSTANTIATE_TEST_SUITE_P(Protocols, RtspPeerSession, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? std::string("Rtsp") : std::string("Tunnel"); });

INSTANTIATE_TEST_SUITE_P(Transports, RtspPeerTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? std::string("Udp") : std::string("Tcp"); });

TEST(RtspPeerTunnel, CompleteFromTheFirstPacket) {
  // The tunnel reaches the camera on its own port: no namespace needed.
  RtspPeer peer;
  RtspPeer::Options o;
  o.camera_mounts = true;
  ASSERT_TRUE(peer.Start(o));
  const auto units = mkstream::ReadAccessUnits(Fixture("h264_352x288"));
  ASSERT_FALSE(units.empty());
  std::vector<std::vector<uint8_t>> fixture;
  for (const auto& u : units) fixture.push_back(u.bytes);
  DecodedPicture expected;
  ASSERT_GE(DecodeH264({fixture.front()}, &expected), 1);

  for (int transport : {0, 1}) {
    SCOPED_TRACE(transport);
    LiveRecorder rec;
    StreamSession s(Login(0, static_cast<uint16_t>(peer.port()), transport), 0, 0, &rec);
    ASSERT_EQ(s.Start(1, nullptr), 0);
    ASSERT_TRUE(rec.WaitForFrames(1, 50, std::chrono::seconds(20)));
    s.Close();
    const auto frames = rec.Frames(1);
    // The stream starts at the file's start: its first picture is ours.
    DecodedPicture got;
    ASSERT_GE(DecodeH264({frames.front().bytes}, &got), 1);
    EXPECT_EQ(got.luma, expected.luma);
    std::vector<std::vector<uint8_t>> fifty;
    for (std::size_t i = 0; i < 50; ++i) fifty.push_back(frames[i].bytes);
    EXPECT_EQ(DecodeH264(fifty), 50);
    EXPECT_EQ(rec.lost(), 0);
  }
}

}  // namespace
}  // namespace palomer::test
