// The dvrsim program as run by hand: it prints its ports, a device opens on
// it with the given credentials, a channel streams the clip, and it stops on
// SIGTERM.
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

#include "XJ_VorEvi.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace {

using namespace std::chrono_literals;

std::atomic<long> g_bytes{0};

void Count(QZ_DVR_NET_HANDLE, int, int, const char*, int length, void*) {
  if (length > 0) g_bytes += length;
}

TEST(DvrsimProgram, ServesADeviceUntilStopped) {
  palomer::test::ChildProcess sim;
  ASSERT_TRUE(sim.Start({DVRSIM_PROGRAM, "--port", "0", "--rpc-port", "0", "--channels", "4",
                         "--user", "operator", "--password", "secret", "--video",
                         palomer::test::Fixture("h264_352x288"), "--audio",
                         palomer::test::Fixture("g711u_8k")}));
  const auto line = sim.ReadLine(10s);
  ASSERT_TRUE(line.has_value());
  unsigned port = 0, rpc_port = 0;
  ASSERT_EQ(std::sscanf(line->c_str(), "dvrsim: device port %u, text-RPC port %u", &port,
                        &rpc_port),
            2)
      << *line;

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
// number, the login words and the request log with its segments in hex.
TEST(DvrsimProgram, ConfigurationOptionsAndRequestLog) {
  const std::string log = "/tmp/dvrsim_rpc_log_" + std::to_string(::getpid()) + ".txt";
  std::remove(log.c_str());
  palomer::test::ChildProcess sim;
  ASSERT_TRUE(sim.Start({DVRSIM_PROGRAM, "--port", "0", "--rpc-port", "0", "--channels", "20",
                         "--alarm-inputs", "8", "--model-number", "0x9000", "--capability", "0x17",
                         "--mask", "0x3", "--rpc-log", log.c_str(), "--user", "admin", "--password",
                         "admin"}));
  const auto line = sim.ReadLine(10s);
  ASSERT_TRUE(line.has_value());
  unsigned port = 0, rpc_port = 0;
  ASSERT_EQ(std::sscanf(line->c_str(), "dvrsim: device port %u, text-RPC port %u", &port, &rpc_port), 2);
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

}  // namespace
