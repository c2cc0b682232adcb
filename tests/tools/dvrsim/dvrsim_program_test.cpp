// The dvrsim program as run by hand: it prints its ports, a device opens on
// it with the given credentials, a channel streams the clip, and it stops on
// SIGTERM.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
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

}  // namespace
