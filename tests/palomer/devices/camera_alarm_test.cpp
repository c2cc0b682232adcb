// Alarm messages of the camera session against the camera simulator: a
// device sends each alarm on every running stream of its channels, and the
// host hears it once, for the channel its text names; a camera that went
// away and came back on the same port brings its alarms again on its
// restarted stream. Stray bytes in a stream's messages are no alarm.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dropped_alarm_texts.h"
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

// Messages of both alarm types that are not whole alarm texts: random
// bytes, random texts of the alarm texts' own characters, and the camera's
// texts cut, with one byte changed or two in one message. None is
// an alarm; all are counted, in one log line while the (test's) clock
// stands still. A whole text after them is heard, alone.
TEST_F(CameraAlarmTest, StrayMessageBytesAreNoAlarm) {
  struct Line {
    std::string event, object;
  };
  std::mutex lines_lock;
  std::vector<Line> lines;
  host_.alarm_text_drops = std::make_unique<DroppedAlarmTexts>(
      [] { return std::chrono::steady_clock::time_point{}; },
      [&](const std::string& event, const std::string& object) {
        std::lock_guard<std::mutex> lock(lines_lock);
        lines.push_back({event, object});
      });
  const DroppedAlarmTexts& drops = *host_.alarm_text_drops;
  // The session ends before the lines its count writes to.
  struct EndSession {
    std::unique_ptr<CDeviceIpcam>& session;
    ~EndSession() { session.reset(); }
  } end_session{session_};

  StartSim({});
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(WaitFor([&] { return RunningStreams() == 1; }, 30s));

  std::mt19937 random(20240517);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string whole[] = {"1-MOTION|on", "1-INPUT|on"};
  const std::string characters = "0123456789-|MOTIONINPUTon x";
  constexpr int kMessages = 3000;
  // What a camera's whole alarm text looks like, written here on its own:
  // a generated text that happens to read whole is made again.
  const std::regex whole_text("[0-9]{1,3}-[A-Za-z0-9_]{1,32}\\|[A-Za-z0-9_]{1,16}\\x00*");
  for (int i = 0; i < kMessages; ++i) {
    const std::size_t kind = below(2);  // 0 motion (payload 105), 1 alarm input (106)
    std::string text;
    do switch (i % 5) {
      case 0:  // random bytes
        for (std::size_t n = 1 + below(64); n > 0; --n) text += static_cast<char>(random());
        break;
      case 1:  // random texts of the alarm texts' characters
        for (std::size_t n = 1 + below(24); n > 0; --n) text += characters[below(characters.size())];
        break;
      case 2:  // cut
        text = whole[kind].substr(0, 1 + below(whole[kind].size() - 1));
        break;
      case 3: {  // one byte changed; the channel's digit into no digit
        text = whole[kind];
        const std::size_t at = below(text.size());
        char other;
        do other = static_cast<char>(random());
        while (other == text[at] || (at == 0 && other >= '0' && other <= '9'));
        text[at] = other;
        break;
      }
      default:  // two texts in one message
        text = whole[kind] + whole[1 - kind];
        break;
    }
    while (std::regex_match(text, whole_text));
    Push(kind == 0 ? 105 : 106, text);
  }
  Push(105, "1-MOTION|on");
  ASSERT_TRUE(host_.WaitForAlarms(1, 60s));
  EXPECT_EQ(Heard(), (std::vector<std::pair<int, int>>{{kMotion, 1}}));
  std::lock_guard<std::mutex> lock(lines_lock);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].object, "127.0.0.1: 1");
  EXPECT_EQ(drops.Pending(), static_cast<std::uint64_t>(kMessages - 1));
  s.CloseChannel(0);
}

}  // namespace
}  // namespace palomer::devices::test
