#include <arpa/inet.h>

#include <fstream>
#include <gtest/gtest.h>

#include "icmp/echo_socket.h"
#include "support/netns.h"

namespace platform::icmp {
namespace {

TEST(EchoRequest, LayoutAndChecksum) {
  const std::string p = BuildEchoRequest(0x1234, 0x0102, 32);
  ASSERT_EQ(p.size(), 40u);
  const auto* b = reinterpret_cast<const unsigned char*>(p.data());
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[4], 0x12);
  EXPECT_EQ(b[5], 0x34);
  EXPECT_EQ(b[6], 0x01);
  EXPECT_EQ(b[7], 0x02);
  for (std::size_t i = 8; i < p.size(); ++i) EXPECT_EQ(b[i], 0);
  // A packet with its checksum in place sums to zero.
  EXPECT_EQ(InternetChecksum(b, p.size()), 0);
  // Known value: the RFC 1071 example bytes.
  const unsigned char rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(InternetChecksum(rfc, sizeof(rfc)), static_cast<std::uint16_t>(~0xddf2 & 0xFFFF));
}

TEST(Resolve, NumericTextNeverResolvedByName) {
  EXPECT_EQ(ResolveIpv4("127.0.0.1")->s_addr, htonl(0x7F000001));
  EXPECT_FALSE(ResolveIpv4(""));
  EXPECT_FALSE(ResolveIpv4("300.1.1.1"));
  EXPECT_FALSE(ResolveIpv4("1.2.3"));
  EXPECT_EQ(ResolveIpv4("localhost")->s_addr, htonl(0x7F000001));
}

// Allows unprivileged ICMP sockets inside this private namespace (the
// setting belongs to the namespace, so nothing outside changes).
void AllowDatagramSockets() {
  std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647\n";
}

class EchoKinds : public ::testing::TestWithParam<SocketKind> {};

TEST_P(EchoKinds, LoopbackAnswersSilentAddressDoesNot) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (GetParam() == SocketKind::kDatagram) AllowDatagramSockets();
  EchoSocket s;
  if (!s.Open(GetParam())) GTEST_SKIP() << "this kind of ICMP socket is not allowed here";
  EXPECT_EQ(s.kind(), GetParam());
  const in_addr lo = *ResolveIpv4("127.0.0.1");
  EXPECT_TRUE(s.Echo(lo, 2000));
  EXPECT_TRUE(s.Echo(lo, 2000));  // sequence moves on, replies still match
  if (!getenv("PALOMER_NETNS_VETH")) GTEST_SKIP() << "no veth pair for a silent neighbour";
  // On the veth subnet but held by nobody: no reply within the time-out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.Echo(*ResolveIpv4("10.99.0.77"), 300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // No route at all: the send fails at once.
  EXPECT_FALSE(s.Echo(*ResolveIpv4("192.0.2.1"), 300));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EchoKinds, ::testing::Values(SocketKind::kDatagram, SocketKind::kRaw),
                         [](const ::testing::TestParamInfo<SocketKind>& i) {
                           return std::string(i.param == SocketKind::kDatagram ? "Datagram" : "Raw");
                         });

}  // namespace
}  // namespace platform::icmp
