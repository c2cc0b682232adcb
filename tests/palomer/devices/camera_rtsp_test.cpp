// The camera session with its live streams on GStreamer's RTSP server (port
// 554 inside a private network namespace) and its commands on the camera
// simulator: a recording of the main stream is read by ffprobe with video
// and sound, and when the server goes away and comes back the channel
// reconnects by itself.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "devices/camera_session.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "session_test_util.h"
#include "support/fixtures.h"
#include "support/netns.h"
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
  const auto back = std::chrono::steady_clock::now();
  // The worker ends once a stream runs again: within one interval plus the
  // 1 s pause after a failed stop, and a margin for the server's start.
  ASSERT_TRUE(WaitFor([&] { return !session_->Stream(0).IsReconnecting(); }, 15s));
  EXPECT_LT(std::chrono::steady_clock::now() - back, 10s);
  EXPECT_TRUE(session_->Stream(0).IsStreamOpen());
  const int before = sink.pictures();
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= before + 100; }, 60s)) << sink.pictures();
  EXPECT_TRUE(session_->StopRecord(0));
  session_->CloseChannel(0);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_GT(probe.video_packets, 100);  // pictures from before and after the gap
}

}  // namespace
}  // namespace palomer::devices::test
