#include <gtest/gtest.h>

#include "base_services/system_monitor.h"
#include "support/netns.h"

namespace palomer {
namespace {

TEST(EchoProbe, AnsweringSilentAndUnresolvableHosts) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  EchoProbe probe;
  EXPECT_EQ(probe.Ping("127.0.0.1", 1, 300), 1);
  EXPECT_EQ(probe.Ping("127.0.0.1", 3, 300), 3);
  EXPECT_EQ(probe.Ping("127.0.0.1", 0, 300), 0);
  if (getenv("PALOMER_NETNS_VETH")) {
    EXPECT_EQ(probe.Ping("10.99.0.77", 1, 300), 0);  // nobody there
  }
  EXPECT_EQ(probe.Ping("192.0.2.1", 2, 300), 0);                                     // no route
  EXPECT_EQ(probe.Ping("", 1, 300), -1);
  EXPECT_EQ(probe.Ping("no-such-host.invalid", 1, 300), -1);  // the namespace has no way out
  EXPECT_EQ(probe.Ping("256.1.1.1", 1, 300), -1);             // numeric, never resolved by name
}

}  // namespace
}  // namespace palomer
