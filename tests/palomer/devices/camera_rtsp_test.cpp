// The camera session with its live streams on GStreamer's RTSP server (port
// 554 inside a private network namespace) and its commands on the camera
// simulator: a recording of the main stream is read by ffprobe with video
// and sound, the sound carries the law the server describes (its tone
// decodes from the file and from what live view plays), and when the server
// goes away and comes back the channel reconnects by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "devices/camera_session.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "session_test_util.h"
#include "support/fixtures.h"
#include "support/child_process.h"
#include "support/netns.h"
#include "support/pcm_signals.h"
#include "support/rtsp_peer.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

int NoNotify(void*, int, void*, const JW_NET_MEDIA_INFO_S*) { return 0; }

class CameraRtspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PALOMER_REQUIRE_PRIVATE_NETNS();
    folder_ = palomer::test::ScratchDir(std::string("camera_rtsp_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    host_ = std::make_unique<FakeSessionHost>(folder_ + "/");
    options_.port = 554;
    options_.camera_mounts = true;
    ASSERT_TRUE(peer_.Start(options_));
    ASSERT_TRUE(sim_.Start());
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
    ASSERT_EQ(JW_NET_Login(&login_, "admin", "admin", "127.0.0.1", sim_.port(), JW_NET_MODE_DIRECT,
                           JW_NET_PROTO_RTSP, 0, 0, 1000, NoNotify, reply, nullptr),
              0);
    session_ = std::make_unique<CDeviceIpcam>(login_, "127.0.0.1", sim_.port(), host_.get());
    session_->SetStreamProtocol(JW_NET_PROTO_RTSP);
    session_->SetLoginRights(reply);
  }

  void TearDown() override {
    session_.reset();
    if (login_) JW_NET_Logout(login_);
  }

  std::string folder_;
  std::unique_ptr<FakeSessionHost> host_;
  palomer::test::RtspPeer peer_;
  palomer::test::RtspPeer::Options options_;
  ipcsim::IpcSim sim_;
  JW_NET_LOGIN login_ = nullptr;
  std::unique_ptr<CDeviceIpcam> session_;
};

TEST_F(CameraRtspTest, RecordingOfTheMainStreamHasVideoAndSound) {
  // The pictures shown mark how much of the stream the session has taken
  // (25 a second), however slowly the server starts on a busy machine.
  MemorySink sink;
  ASSERT_EQ(session_->OpenChannel(sink.window(), 0, 0, "", ""), 0);
  ASSERT_TRUE(session_->StartRecord(0));
  const std::string path = session_->Stream(0).RecordFilePath();
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= 250; }, 60s)) << sink.pictures();
  EXPECT_TRUE(session_->StopRecord(0));
  session_->CloseChannel(0);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_EQ(probe.video_codec, "h264");
  EXPECT_TRUE(probe.has_audio);
  EXPECT_GT(probe.audio_packets, 50);
  EXPECT_GT(probe.duration, 7.0);
}

// The recording's sound decoded by ffmpeg as the file labels it: 16-bit
// samples at 8 kHz.
std::vector<int16_t> DecodedSound(const std::string& avi) {
  const std::string raw = avi + ".pcm";
  std::string log;
  if (palomer::test::RunCommand({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", avi, "-map",
                                 "0:a", "-f", "s16le", "-ac", "1", "-ar", "8000", raw},
                                &log) != 0) {
    ADD_FAILURE() << log;
    return {};
  }
  const auto bytes = palomer::test::ReadFileBytes(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

TEST_F(CameraRtspTest, RecordedSoundKeepsTheLawTheServerDescribes) {
  const struct {
    const char* law;
    const char* codec;  // ffprobe's name of the file's sound format
  } cases[] = {{"pcmu", "pcm_mulaw"}, {"pcma", "pcm_alaw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.law);
    peer_.Stop();
    options_.audio_law = c.law;
    ASSERT_TRUE(peer_.Start(options_));
    MemorySink sink;
    ASSERT_EQ(session_->OpenChannel(sink.window(), 0, 0, "", ""), 0);
    ASSERT_TRUE(session_->StartRecord(0));
    const std::string path = session_->Stream(0).RecordFilePath();
    ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= 100; }, 60s)) << sink.pictures();
    EXPECT_TRUE(session_->StopRecord(0));
    session_->CloseChannel(0);
    EXPECT_EQ(ProbeRecording(path).audio_codec, c.codec);
    // The server's 440 Hz tone, whole in every block: not the noise of the
    // other law's table (about a quarter of the power), nor a tone with
    // samples missing from each packet.
    const auto pcm = DecodedSound(path);
    ASSERT_GE(pcm.size(), 8000u);
    EXPECT_GT(palomer::test::ToneShare(pcm, 440), 0.95);
    EXPECT_LT(palomer::test::ToneShare(pcm, 1000), 0.01);
  }
}

// What the sound device played, through SDL's disk driver into a file of
// the test's own.
std::vector<int16_t> PlayedSound(const std::string& raw) {
  const auto bytes = palomer::test::ReadFileBytes(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

std::size_t Loud(const std::vector<int16_t>& pcm) {
  return static_cast<std::size_t>(std::count_if(pcm.begin(), pcm.end(), [](int16_t v) { return v > 500 || v < -500; }));
}

TEST_F(CameraRtspTest, LiveSoundKeepsTheLawTheServerDescribes) {
  for (const char* law : {"pcmu", "pcma"}) {
    SCOPED_TRACE(law);
    peer_.Stop();
    options_.audio_law = law;
    ASSERT_TRUE(peer_.Start(options_));
    const std::string raw = folder_ + "/played-" + law + ".raw";
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    MemorySink sink;
    ASSERT_EQ(session_->OpenChannel(sink.window(), 0, 0, "", ""), 0);
    ASSERT_EQ(session_->OpenChannelSound(0, true), 0);
    // Two seconds of sound played, however slowly the server starts.
    EXPECT_TRUE(WaitFor([&] { return Loud(PlayedSound(raw)) >= 16000; }, 60s)) << Loud(PlayedSound(raw));
    session_->CloseChannel(0);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const auto pcm = PlayedSound(raw);
    EXPECT_GT(palomer::test::ToneShare(pcm, 440), 0.95);
    EXPECT_LT(palomer::test::ToneShare(pcm, 1000), 0.01);
  }
}

TEST_F(CameraRtspTest, ServerGoneAndBackTheChannelReconnectsByItself) {
  MemorySink sink;
  ASSERT_EQ(session_->OpenChannel(sink.window(), 0, 0, "", ""), 0);
  ASSERT_TRUE(session_->StartRecord(0));
  const std::string path = session_->Stream(0).RecordFilePath();
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= 100; }, 60s)) << sink.pictures();
  peer_.Stop();
  ASSERT_TRUE(WaitFor([&] { return session_->Stream(0).IsReconnecting(); }, 20s));
  std::this_thread::sleep_for(4s);  // at least one attempt fails while the server is away
  ASSERT_TRUE(peer_.Start(options_));
  // The worker ends once a stream runs again.
  ASSERT_TRUE(WaitFor([&] { return !session_->Stream(0).IsReconnecting(); }, 60s));
  EXPECT_TRUE(session_->Stream(0).IsStreamOpen());
  const int before = sink.pictures();
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= before + 100; }, 60s)) << sink.pictures();
  // The recording goes on in a new file from the stream's return.
  const std::string after = session_->Stream(0).RecordFilePath();
  EXPECT_NE(after, path);
  EXPECT_TRUE(session_->StopRecord(0));
  session_->CloseChannel(0);
  for (const std::string& file : {path, after}) {
    const RecordingProbe probe = ProbeRecording(file);
    EXPECT_TRUE(probe.has_video) << file;
    EXPECT_GE(probe.video_packets, 50) << file;
  }
}

}  // namespace
}  // namespace palomer::devices::test
