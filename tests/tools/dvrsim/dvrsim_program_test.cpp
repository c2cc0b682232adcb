// The dvrsim program as run by hand: it prints its ports, a device opens on
// it with the given credentials, a channel streams the clip, its options
// shape the device and its configuration replies, and it stops on SIGTERM.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "XJ_VorEvi.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace {

using namespace std::chrono_literals;

std::atomic<long> g_bytes{0};

void Count(QZ_DVR_NET_HANDLE, int, int, const char*, int length, void*) {
  if (length > 0) g_bytes += length;
}

// Starts the program with `args` and reads the ports it prints once it
// serves: after its clip is made (ffmpeg, a few seconds; ten and more on a
// loaded machine).
::testing::AssertionResult StartAndReadPorts(palomer::test::ChildProcess& sim, std::vector<std::string> args,
                                             unsigned* port, unsigned* rpc_port, bool pipe_input = false) {
  args.insert(args.begin(), DVRSIM_PROGRAM);
  if (!sim.Start(args, pipe_input)) return ::testing::AssertionFailure() << "dvrsim did not start";
  const auto line = sim.ReadLine(120s);
  if (!line) return ::testing::AssertionFailure() << "dvrsim printed no ports";
  if (std::sscanf(line->c_str(), "dvrsim: device port %u, text-RPC port %u", port, rpc_port) != 2)
    return ::testing::AssertionFailure() << *line;
  return ::testing::AssertionSuccess();
}

TEST(DvrsimProgram, ServesADeviceUntilStopped) {
  palomer::test::ChildProcess sim;
  unsigned port = 0, rpc_port = 0;
  ASSERT_TRUE(StartAndReadPorts(sim,
                                {"--port", "0", "--rpc-port", "0", "--channels", "4", "--user", "operator",
                                 "--password", "secret", "--video", palomer::test::Fixture("h264_352x288"),
                                 "--audio", palomer::test::Fixture("g711u_8k")},
                                &port, &rpc_port));

  int error = 0;
  EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("127.0.0.1", static_cast<int>(port),
                                      static_cast<int>(rpc_port), "operator", "wrong", nullptr,
                                      nullptr, &error, nullptr, 0),
            nullptr);
  QZ_DVR_NET_HANDLE h =
      QZ_DVR_NET_Open_Device_Ex("127.0.0.1", static_cast<int>(port), static_cast<int>(rpc_port),
                                "operator", "secret", nullptr, nullptr, &error, nullptr, 0);
  ASSERT_NE(h, nullptr) << std::hex << error;
  QZ_DVR_NET_SetRealDataCallBack(h, 3, nullptr, Count);
  ASSERT_EQ(QZ_DVR_NET_StartRealAV(h, 0, 3, 0, 0, 1, 0, "operator", "secret"), 0);
  for (int i = 0; i < 500 && g_bytes < 20000; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(g_bytes.load(), 20000);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 3), 0);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_EQ(sim.Stop(), 0);  // SIGTERM: a clean exit
}

// The options of the configuration side: channels above 16, the model
// number, the record streams' encoding, the login words and the request log
// with its segments in hex.
TEST(DvrsimProgram, ConfigurationOptionsAndRequestLog) {
  const std::string log = "/tmp/dvrsim_rpc_log_" + std::to_string(::getpid()) + ".txt";
  std::remove(log.c_str());
  palomer::test::ChildProcess sim;
  unsigned port = 0, rpc_port = 0;
  ASSERT_TRUE(StartAndReadPorts(sim,
                                {"--port", "0", "--rpc-port", "0", "--channels", "20", "--alarm-inputs", "8",
                                 "--model-number", "0x9000", "--capability", "0x17", "--mask", "0x3", "--rpc-log",
                                 log, "--user", "admin", "--password", "admin", "--record-encoding", "20:2"},
                                &port, &rpc_port));
  int error = 0;
  QZ_DVR_NET_LOGIN_INFO_S login{};
  QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("127.0.0.1", static_cast<int>(port), static_cast<int>(rpc_port),
                                                  "admin", "admin", nullptr, nullptr, &error, &login, 0);
  ASSERT_NE(h, nullptr) << std::hex << error;
  EXPECT_EQ(login.mask, 0x3);
  EXPECT_EQ(login.capability, 0x17);

  QZ_ZOPT_DEVICE_INFO_S info{};
  ASSERT_EQ(QZ_ZOPT_DEV_GetDeviceInfo(h, &info), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.bytes + 96), "36864");
  QZ_ZOPT_DEV_CAPS_S caps{};
  ASSERT_EQ(QZ_ZOPT_DEV_GetDevCaps(h, &caps), 0);
  std::int32_t channels = 0, inputs = 0;
  std::memcpy(&channels, caps.bytes, 4);
  std::memcpy(&inputs, caps.bytes + 20, 4);
  EXPECT_EQ(channels, 20);
  EXPECT_EQ(inputs, 8);
  // The device never sends more records than the caller has room for, and
  // counts all it holds.
  QZ_ZOPT_VIDEO_ATTR_S video[16] = {};
  int count = 16;
  ASSERT_EQ(QZ_ZOPT_MEDIA_GetVideoAttr(h, 1, video, &count), 0);
  EXPECT_EQ(count, 20);
  std::int32_t channel15 = -1;
  std::memcpy(&channel15, video[15].bytes, 4);
  EXPECT_EQ(channel15, 15);
  count = 16;
  ASSERT_EQ(QZ_ZOPT_MEDIA_GetVideoAttr(h, 0, video, &count), 0);
  for (const QZ_ZOPT_VIDEO_ATTR_S& v : video) {
    std::int32_t fps = 0, resolution = 0;
    std::memcpy(&fps, v.bytes + 12, 4);
    std::memcpy(&resolution, v.bytes + 24, 4);
    EXPECT_EQ(fps, 20);
    EXPECT_EQ(resolution, 2);
  }
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_EQ(sim.Stop(), 0);

  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("QZ_ZOPT_DEV_GetDeviceInfo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("QZ_ZOPT_DEV_GetDevCaps\n"), std::string::npos) << text;
  // index 1 and room for 16, little-endian
  EXPECT_NE(text.find("QZ_ZOPT_MEDIA_GetVideoAttr 01000000 10000000\n"), std::string::npos) << text;
  std::remove(log.c_str());
}

// --rpc-trickle holds every configuration reply back: in pieces of 8 bytes
// two seconds apart no reply is whole within the call's 5 s, while pieces
// larger than any reply let it come at once.
TEST(DvrsimProgram, RpcTrickleSendsEveryReplyInPieces) {
  struct Case {
    const char* trickle;
    int result;
  };
  for (const Case& c : {Case{"8:2000", QZ_ZOPT_E_RECEIVE_TIMEOUT}, Case{"65536:2000", 0}}) {
    SCOPED_TRACE(c.trickle);
    palomer::test::ChildProcess sim;
    unsigned port = 0, rpc_port = 0;
    ASSERT_TRUE(StartAndReadPorts(sim,
                                  {"--port", "0", "--rpc-port", "0", "--channels", "4", "--user", "admin",
                                   "--password", "admin", "--rpc-trickle", c.trickle},
                                  &port, &rpc_port));
    int error = 0;
    QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("127.0.0.1", static_cast<int>(port), static_cast<int>(rpc_port),
                                                    "admin", "admin", nullptr, nullptr, &error, nullptr, 0);
    ASSERT_NE(h, nullptr) << std::hex << error;
    QZ_ZOPT_DEV_CAPS_S caps{};
    EXPECT_EQ(QZ_ZOPT_DEV_GetDevCaps(h, &caps), c.result);
    EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
    EXPECT_EQ(sim.Stop(), 0);
  }
}

// Run by hand without a clip: --channels picks a model of that many
// channels with its model number (the 16-channel one records every channel
// at CIF and 25 fps), the channels stream the clip made at start, --alarm-every
// raises motion alarms on channel 1 and lines on standard input raise the
// alarms they name.
std::atomic<std::uint32_t> g_motion{0}, g_sensor{0};  // channels seen in alarm records (bit 0: channel 1)

void OnAlarm(const char*, int, const char* record, int length, void*) {
  // The 88-byte record ends the message: motion of channel c at byte 15 + c,
  // the alarm input at byte 31 + c.
  if (!record || length < 88) return;
  const char* r = record + length - 88;
  for (int c = 0; c < 16; ++c) {
    if (r[16 + c] == 1) g_motion |= 1u << c;
    if (r[32 + c] == 1) g_sensor |= 1u << c;
  }
}

TEST(DvrsimProgram, ChannelsPickTheModelAndAMadeClipStreamsAndAlarmsCome) {
  struct Case {
    int channels;
    std::uint32_t stream_type;  // as the open reports it
    const char* model_number;   // of the device information
  };
  const Case cases[] = {
      {1, 0x05019610, "38416"}, {4, 0x02079602, "38402"}, {8, 0x02079603, "38403"}, {16, 0x02079614, "38420"}};
  for (const Case& c : cases) {
    palomer::test::ChildProcess sim;
    unsigned port = 0, rpc_port = 0;
    ASSERT_TRUE(StartAndReadPorts(sim,
                                  {"--port", "0", "--rpc-port", "0", "--channels", std::to_string(c.channels),
                                   "--user", "admin", "--password", "admin1", "--alarm-every", "1"},
                                  &port, &rpc_port, true))
        << c.channels;
    int error = 0, model = 0, stream_type = 0;
    QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("127.0.0.1", static_cast<int>(port), static_cast<int>(rpc_port),
                                                    "admin", "admin1", &model, &stream_type, &error, nullptr, 0);
    ASSERT_NE(h, nullptr) << std::hex << error;
    EXPECT_EQ(static_cast<std::uint32_t>(stream_type), c.stream_type) << c.channels;
    QZ_ZOPT_DEVICE_INFO_S info{};
    ASSERT_EQ(QZ_ZOPT_DEV_GetDeviceInfo(h, &info), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.bytes + 96), c.model_number);
    if (c.channels == 16) {
      QZ_ZOPT_VIDEO_ATTR_S video[16] = {};
      int count = 16;
      ASSERT_EQ(QZ_ZOPT_MEDIA_GetVideoAttr(h, 0, video, &count), 0);
      ASSERT_EQ(count, 16);
      for (const QZ_ZOPT_VIDEO_ATTR_S& v : video) {
        std::int32_t fps = 0, resolution = 0;
        std::memcpy(&fps, v.bytes + 12, 4);
        std::memcpy(&resolution, v.bytes + 24, 4);
        EXPECT_EQ(fps, 25);
        EXPECT_EQ(resolution, 1);  // CIF
      }
      // The last channel streams pictures of the made clip.
      g_bytes = 0;
      QZ_DVR_NET_SetRealDataCallBack(h, 15, nullptr, Count);
      ASSERT_EQ(QZ_DVR_NET_StartRealAV(h, 15, 15, 0, 0, 1, 0, "admin", "admin1"), 0);
      for (int i = 0; i < 1000 && g_bytes < 20000; ++i) std::this_thread::sleep_for(10ms);
      EXPECT_GE(g_bytes.load(), 20000);
      EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 15), 0);
      // Motion alarms of channel 1 come by themselves; the others on command.
      g_motion = g_sensor = 0;
      ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, OnAlarm, nullptr), 0);
      for (int i = 0; i < 1000 && !(g_motion & 1u); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(g_motion & 1u);
      ASSERT_TRUE(sim.WriteInput("alarm fire 2\nalarm motion 17\nalarm motion 3\nalarm sensor 16\n"));
      for (int i = 0; i < 1000 && !(g_motion & 4u && g_sensor & 0x8000u); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_EQ(g_motion.load() & ~1u, 4u) << "motion of channel 3 only";
      EXPECT_EQ(g_sensor.load(), 0x8000u) << "the input of channel 16 only";
      QZ_DVR_NET_CloseAlarmReport(h);
    }
    EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
    EXPECT_EQ(sim.Stop(), 0);
  }
}

// Both programs say what they take: an unknown option or a bad alarm period
// gives the usage, which names the channel counts and the alarm lines.
TEST(SimulatorPrograms, BadOptionsGiveTheUsage) {
  struct Case {
    std::vector<std::string> argv;
    const char* says;
  };
  const Case cases[] = {
      {{DVRSIM_PROGRAM, "--bogus"}, "--channels 1, 4, 8 or 16 picks a model of that many channels"},
      {{DVRSIM_PROGRAM, "--alarm-every", "x"}, "bad number"},
      {{DVRSIM_PROGRAM, "--alarm-every", "86401"}, "bad number"},
      {{DVRSIM_PROGRAM, "--record-encoding", "25:4"}, "bad --record-encoding"},
      {{DVRSIM_PROGRAM, "--record-encoding", "25"}, "bad --record-encoding"},
      {{DVRSIM_PROGRAM, "--rpc-trickle", "0:500"}, "bad --rpc-trickle"},
      {{DVRSIM_PROGRAM, "--rpc-trickle", "8"}, "bad --rpc-trickle"},
      {{IPCSIM_PROGRAM, "--bogus"}, "\"alarm motion N\""},
      {{IPCSIM_PROGRAM, "--alarm-every", "-1"}, "--alarm-every is 0 to 86400 seconds"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(palomer::test::RunCommand(c.argv, &out), 2) << c.argv[1];
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
