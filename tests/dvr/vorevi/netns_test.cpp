// Inside a private network namespace: host names that need a name server
// (none is reachable there, so nothing leaves the machine), and a directory
// server on the default port 8888.
#include <gtest/gtest.h>

#include <cstdlib>

#include "XJ_VorEvi.h"
#include "dvr_sim.h"
#include "support/netns.h"

namespace {

TEST(VoreviNetns, NamesThatDoNotResolve) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  // Not dotted addresses, so looked up as names.
  for (const char* name : {"1.2.3.4.5", "1.2.3.256", "dvr.invalid"}) {
    SCOPED_TRACE(name);
    char out[16] = "";
    EXPECT_EQ(QZ_DVR_NET_GetHostByName(name, out), QZ_DVR_NET_E_RESOLVE);
  }
  int error = 0;
  EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("dvr.invalid", 5000, 8000, "admin", "admin", nullptr,
                                      nullptr, &error, nullptr, 0),
            nullptr);
  EXPECT_EQ(error, QZ_DVR_NET_E_RESOLVE);
}

TEST(VoreviNetns, DirectoryServerOnTheDefaultPort) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  dvrsim::DvrSimConfig config;
  config.directory = true;
  config.directory_port = 8888;
  dvrsim::DvrSim sim(config);
  ASSERT_TRUE(sim.Start());
  dvrsim::DirectoryEntry entry;
  entry.ip = {10, 99, 0, 2};
  entry.media_port = 5000;
  entry.command_port = 8000;
  sim.AddDirectoryEntry("NVR-42", entry);
  // A name that does not resolve is skipped; a server without a port uses 8888.
  ::setenv("XJ_VOREVI_DIRECTORY_SERVERS", "dir.invalid,localhost", 1);
  QZ_DVR_NET_DVR_ADDR_S reply{};
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("NVR-42", &reply), 1);
  EXPECT_EQ(reply.ip[3], 2);
  ::unsetenv("XJ_VOREVI_DIRECTORY_SERVERS");
}

}  // namespace
