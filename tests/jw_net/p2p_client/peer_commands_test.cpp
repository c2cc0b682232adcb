// Commands of peer-to-peer logins: configuration, PTZ, Wi-Fi and logs as
// I/O controls on the command channel, with the results the exports give
// for refusals, commands without a type and a camera that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "camera_fixture.h"
#include "peer_camera_fixture.h"

namespace palomer::test {
namespace {

using PeerCommandsTest = PeerCameraTest;

TEST_F(PeerCommandsTest, ConfigurationRoundTrips) {
  Connected();
  std::vector<uint8_t> video(JW_NET_VIDEO_CFG_SIZE);
  unsigned int size = static_cast<unsigned int>(video.size());
  ASSERT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_VIDEO_CFG, video.data(), &size), 0);
  EXPECT_EQ(size, JW_NET_VIDEO_CFG_SIZE);
  EXPECT_EQ(video, *sim_.Record(JW_NET_GET_VIDEO_CFG));
  video[20] ^= 0x5A;
  ASSERT_EQ(JW_NET_SetServerConfig(login_, JW_NET_SET_VIDEO_CFG, video.data(), JW_NET_VIDEO_CFG_SIZE), 0);
  EXPECT_EQ(*sim_.Record(JW_NET_GET_VIDEO_CFG), video);
  // The set travelled as type 0xFF002000 + (269 - 256), the get as 0xFF003009.
  ASSERT_EQ(IoctrlsOfType(0xFF00200D).size(), 1u);
  EXPECT_EQ(IoctrlsOfType(0xFF00200D)[0].data, CommandFrame(JW_NET_SET_VIDEO_CFG, "admin", "admin", video));
  EXPECT_EQ(IoctrlsOfType(0xFF003009).size(), 1u);
  // A get through the 0xFF0032xx family.
  std::vector<uint8_t> record(JW_NET_RECORD_CFG_SIZE);
  size = static_cast<unsigned int>(record.size());
  ASSERT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_RECORD_CFG, record.data(), &size), 0);
  EXPECT_EQ(record, *sim_.Record(JW_NET_GET_RECORD_CFG));
  EXPECT_EQ(IoctrlsOfType(0xFF003201).size(), 1u);
  // A reply never passes the size the caller gave.
  std::vector<uint8_t> small(10, 0xEE);
  small[4] = 0;  // the video record of channel 0
  size = 8;
  ASSERT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_VIDEO_CFG, small.data(), &size), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(small[8], 0xEE);
}

TEST_F(PeerCommandsTest, PtzWifiAndLogs) {
  Connected();
  ASSERT_EQ(JW_NET_PTZControl(login_, 2, 4099, 40), 0);
  const auto ptz = IoctrlsOfType(0xFF001003);
  ASSERT_EQ(ptz.size(), 1u);
  EXPECT_EQ(ptz[0].data, CommandFrame(4099, "admin", "admin", Words({16, 2, 40, 40})));
  JW_NET_WIFI_LIST_S wifi{};
  ASSERT_EQ(JW_NET_ScanWifi(login_, &wifi), 0);
  EXPECT_EQ(wifi.count, 2);
  JW_NET_LOG_REQ_S request{};
  std::vector<char> log(JW_NET_LOG_REPLY_MAX, 0);
  ASSERT_EQ(JW_NET_DownLoadLog(login_, request, log.data()), 0);
  EXPECT_NE(std::string(log.data()).find("system start"), std::string::npos);
  EXPECT_EQ(JW_NET_ClearLog(login_, 1, 2), 0);
  EXPECT_EQ(IoctrlsOfType(0xFF00000D).size(), 1u);
}

// Refusals and commands the peer-to-peer path has no type for.
TEST_F(PeerCommandsTest, FailureResultsTable) {
  Connected();
  ipcsim::Script refused;
  refused.result = 1;
  sim_.SetScript(JW_NET_GET_VIDEO_CFG, refused);
  sim_.SetScript(4101, refused);
  sim_.SetScript(JW_NET_CMD_LOG_CLEAR, refused);
  std::vector<uint8_t> record(600, 0x33);
  unsigned int size = 60;
  // A refused get leaves the record as it was.
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_VIDEO_CFG, record.data(), &size), JW_NET_ERR_COMMAND);
  EXPECT_EQ(record, std::vector<uint8_t>(600, 0x33));
  EXPECT_EQ(JW_NET_PTZControl(login_, 0, 4101, 1), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_ClearLog(login_, 0, 0), JW_NET_ERR_FAILED);
  // Codes without a type go out as type 0; the camera does not know it.
  size = 4;
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_STREAM_NUMBER, record.data(), &size), JW_NET_ERR_COMMAND);
  EXPECT_EQ(JW_NET_SetServerConfig(login_, 283, record.data(), 16), JW_NET_ERR_COMMAND);
  EXPECT_EQ(JW_NET_PTZControl(login_, 0, 4116, 1), JW_NET_ERR_FAILED);
  const auto untyped = IoctrlsOfType(0);
  ASSERT_EQ(untyped.size(), 3u);
  EXPECT_EQ(Le32(untyped[1].data, 12), 283u);  // the frame still names its code
  // The calendar of a refused month: -1 and an empty mask.
  sim_.SetScript(JW_NET_CMD_CALENDAR, refused);
  uint32_t mask = 0xFFFFFFFF;
  EXPECT_EQ(JW_NET_GetVideoFileCalendar(login_, JW_NET_CALENDAR_REQ_S{13, 8, {}}, &mask), JW_NET_ERR_FAILED);
  EXPECT_EQ(mask, 0u);
}

TEST_F(PeerCommandsTest, ACameraThatDoesNotAnswerTimesOut) {
  Connected();
  ASSERT_EQ(JW_NET_SetTimeout(login_, 5000, 300), 0);
  ipcsim::Script silent;
  silent.refuse = true;
  silent.times = 1;
  sim_.SetScript(JW_NET_GET_VIDEO_CFG, silent);
  std::vector<uint8_t> record(JW_NET_VIDEO_CFG_SIZE);
  unsigned int size = JW_NET_VIDEO_CFG_SIZE;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_VIDEO_CFG, record.data(), &size), JW_NET_ERR_COMMAND);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(250));
  EXPECT_LT(spent, std::chrono::seconds(10));  // far below the longest wait without a limit
  // A late answer of an earlier command is not taken for the next one's;
  // it comes late enough that a busy machine cannot see it in time.
  ipcsim::Script slow;
  slow.delay_ms = 2500;
  slow.times = 1;
  sim_.SetScript(JW_NET_GET_COLOR_CFG, slow);
  std::vector<uint8_t> color(JW_NET_COLOR_CFG_SIZE);
  size = JW_NET_COLOR_CFG_SIZE;
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_COLOR_CFG, color.data(), &size), JW_NET_ERR_COMMAND);
  ASSERT_EQ(JW_NET_SetTimeout(login_, 5000, 5000), 0);
  size = JW_NET_VIDEO_CFG_SIZE;
  ASSERT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_VIDEO_CFG, record.data(), &size), 0);
  EXPECT_EQ(record, *sim_.Record(JW_NET_GET_VIDEO_CFG));
}

TEST_F(PeerCommandsTest, AnswersThatDoNotCheckOut) {
  Connected();
  struct Case {
    const char* what;
    ipcsim::Script script;
  };
  std::vector<Case> cases;
  {
    ipcsim::Script s;
    s.total = 4096;  // beyond 4095
    cases.push_back({"total 4096", s});
  }
  {
    ipcsim::Script s;
    s.total = 87;
    cases.push_back({"total below the header", s});
  }
  {
    ipcsim::Script s;
    s.total = 200;  // more than came
    cases.push_back({"total beyond what came", s});
  }
  {
    ipcsim::Script s;
    s.raw_reply = std::vector<uint8_t>(60, 0);
    cases.push_back({"shorter than a header", s});
  }
  {
    ipcsim::Script s;
    auto bytes = CommandFrame(JW_NET_GET_COLOR_CFG, "", "", std::vector<uint8_t>(32, 1));
    bytes[0] = 'J';
    s.raw_reply = bytes;
    cases.push_back({"bad magic", s});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script.times = 1;
    sim_.SetScript(JW_NET_GET_COLOR_CFG, c.script);
    std::vector<uint8_t> color(JW_NET_COLOR_CFG_SIZE);
    unsigned int size = JW_NET_COLOR_CFG_SIZE;
    EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_COLOR_CFG, color.data(), &size), JW_NET_ERR_COMMAND);
  }
}

}  // namespace
}  // namespace palomer::test
