// Alarm messages of the camera session against the camera simulator: a
// device sends each alarm on every running stream of its channels, and the
// host hears it once, for the channel its text names; a camera that went
// away and came back on the same port brings its alarms again on its
// restarted stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "mkstream.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

constexpr int kMotion = 4, kSensor = 8;

class CameraAlarmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& u : mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288")))
      behaviour_.video_frames.push_back(u.bytes);
    behaviour_.fps = 25;
    behaviour_.close_at_limit = false;
    ASSERT_FALSE(behaviour_.video_frames.empty());
  }
  void StartSim(ipcsim::Options options, std::uint16_t port = 0) {
    sim_ = std::make_unique<ipcsim::IpcSim>(options);
    sim_->live().SetBehaviour(behaviour_);
    ASSERT_TRUE(sim_->Start(port));
  }
  // The session ends its login when it is deleted.
  CDeviceIpcam& Connect() {
    DeviceConnector connector(&host_);
    session_.reset(connector.LoginCamera("127.0.0.1", sim_->port(), "admin", "admin"));
    EXPECT_TRUE(session_);
    return *session_;
  }
  int RunningStreams() const {
    int n = 0;
    for (const auto& s : sim_->live().Sessions()) n += s.ended || s.video_sent == 0 ? 0 : 1;
    return n;
  }
  void Push(int payload_type, const std::string& text) {
    sim_->live().PushMessage(payload_type, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // The alarms heard as (kind, channel), sorted.
  std::vector<std::pair<int, int>> Heard() const {
    std::vector<std::pair<int, int>> out;
    for (const CameraAlarm& a : host_.Alarms()) out.emplace_back(a.kind, a.channel_number);
    std::sort(out.begin(), out.end());
    return out;
  }

  FakeSessionHost host_;
  ipcsim::LiveBehaviour behaviour_;
  std::unique_ptr<ipcsim::IpcSim> sim_;
  std::unique_ptr<CDeviceIpcam> session_;
};

// Each stream's marker alarm names its own channel and comes after the
// sensor alarm on that stream: once the four are heard, every stream has
// handled the sensor alarm, so no copy of it can follow.
TEST_F(CameraAlarmTest, AnNvrAlarmIsHeardOnceForTheChannelItNames) {
  StartSim({.nvr = true, .channels = 4});
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.GetChannelCount(), 4);
  for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(s.OpenChannel(nullptr, ch, 0, "", ""), 0) << ch;
  ASSERT_TRUE(WaitFor([&] { return RunningStreams() == 4; }, 30s));
  Push(106, "3-INPUT|on");
  for (const char* marker : {"1-MOTION|on", "2-MOTION|on", "4-MOTION|on"}) Push(105, marker);
  ASSERT_TRUE(host_.WaitForAlarms(4, 30s)) << host_.Alarms().size();
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{kMotion, 1}, {kMotion, 2}, {kMotion, 4}, {kSensor, 3}}));
  for (const CameraAlarm& a : host_.Alarms()) {
    EXPECT_EQ(a.session, &s);
    EXPECT_EQ(a.address, "127.0.0.1");
  }

  // Channel 3 not shown: the first running stream passes its alarm on, for
  // channel 3 still. The marker follows on that stream.
  for (int ch = 1; ch < 4; ++ch) EXPECT_TRUE(s.CloseChannel(ch));
  ASSERT_TRUE(WaitFor([&] { return RunningStreams() == 1; }, 30s));
  Push(106, "3-INPUT|on");
  Push(105, "1-MOTION|on");
  ASSERT_TRUE(host_.WaitForAlarms(6, 30s));
  const auto alarms = host_.Alarms();
  ASSERT_EQ(alarms.size(), 6u);
  EXPECT_EQ(alarms[4].kind, kSensor);
  EXPECT_EQ(alarms[4].channel_number, 3);
  EXPECT_EQ(alarms[5].channel_number, 1);
  // A text that names no channel of the device stays with the stream's own.
  Push(105, "9-MOTION|on");
  ASSERT_TRUE(host_.WaitForAlarms(7, 30s));
  EXPECT_EQ(host_.Alarms()[6].channel_number, 1);
  s.CloseChannel(0);
}

TEST_F(CameraAlarmTest, ACameraThatCameBackBringsItsAlarmsAgain) {
  StartSim({});
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(WaitFor([&] { return RunningStreams() == 1; }, 30s));
  Push(105, "1-MOTION|on");
  ASSERT_TRUE(host_.WaitForAlarms(1, 30s));

  // Gone: its connections close and its port refuses; then back on that port.
  const std::uint16_t port = sim_->port();
  sim_->Stop();
  ASSERT_TRUE(WaitFor([&] { return s.HasLostStream(); }, 30s));
  StartSim({}, port);
  ASSERT_TRUE(WaitFor([&] { return !s.HasLostStream() && RunningStreams() == 1; }, 30s));
  Push(105, "1-MOTION|on");
  Push(106, "1-INPUT|on");
  ASSERT_TRUE(host_.WaitForAlarms(3, 30s)) << host_.Alarms().size();
  const auto alarms = host_.Alarms();
  EXPECT_EQ(alarms[1].kind, kMotion);
  EXPECT_EQ(alarms[2].kind, kSensor);
  for (const CameraAlarm& a : alarms) {
    EXPECT_EQ(a.channel_number, 1);
    EXPECT_EQ(a.session, &s);
  }
  s.CloseChannel(0);
}

}  // namespace
}  // namespace palomer::devices::test
